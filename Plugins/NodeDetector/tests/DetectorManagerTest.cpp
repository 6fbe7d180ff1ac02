// The detector manager window offscreen, by its controls' names, with the file dialog and the
// boxes scripted: add, the conflicts, delete, assign after a sort, and the close question.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "DetectorFixture.h"
#include "DetectorManagerForm.h"
#include "FlowCore/CommonLib.h"
#include "OrbelanComponents/OrbListView.h"
#include "Platform/Dialogs.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempHome.h"

namespace {

using namespace NodeDetector;
namespace fs = std::filesystem;
using Platform::MsgResult;

// Each test works a real TDetectorManager over a temporary detectors folder that starts with two
// files, zz.det (serial 300) and aa.det (serial 100). A test calls Fill, queues the answers for
// the file dialog and the boxes, and only then clicks, because a click runs its handler at once.
// The results are read from three places: the files on disk, the list with its labels, and `told`,
// which records the OnSetDetector calls as a file name and an input index.
class DetectorManagerForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before a widget is built, and the form is built below.
        QtTestApp();
        // The three variables are set before the detectors folder is asked for, so that a path
        // derived from them falls in the temporary home and not in the user's own.
        env.set("HOME", home.path().c_str());
        env.set("XDG_CONFIG_HOME", (home.path() + "/config").c_str());
        env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
        dir = FlowCore::GetPLDir(FlowCore::dirDetectors);
        fs::create_directories(dir);
        DetectorFixture::WriteVersion0(dir + "/zz.det", "#MODEL Д4-18-11Р\r\n#SERIAL 300\r\n");
        DetectorFixture::WriteVersion0(dir + "/aa.det", "#MODEL ДК2-40\r\n#SERIAL 100\r\n");
        // The script is in place before the form exists, so a dialog raised from its construction
        // on goes there.
        Platform::Dialogs::setBackend(&dialogs);
        form = std::make_unique<TDetectorManager>(nullptr);
        form->OnSetDetector = [this](const std::string& n, int i) { told.emplace_back(n, i); };
    }
    void TearDown() override
    {
        // The callback captures this fixture, and `told` would be destroyed ahead of `form` by
        // member order, so the form is dropped here while `told` is still alive. The backend
        // pointer is cleared afterwards because `dialogs` dies with the fixture.
        form.reset();
        Platform::Dialogs::setBackend(nullptr);
    }

    // The search goes through the form's whole child tree. The result is null when no child has
    // both this object name and type T; List and Label do not check for that.
    template <typename T>
    T* Control(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // A click on a disabled button does nothing in Qt, so the enabled check turns a silent no-op
    // into a failure. The ASSERTs return from this helper only; the calling test goes on.
    void Click(const char* name)
    {
        auto* button = Control<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }
    OrbComp::TOrbListView* List() const { return Control<OrbComp::TOrbListView>("DetList"); }
    // Selects the row whose model column reads `model`.
    void SelectModel(const QString& model)
    {
        // Rows are compared in their present order and the first match wins, so this works after a
        // sort too.
        for (int row = 0; row < List()->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = List()->topLevelItem(row);
            if (item->text(1) == model) {
                List()->setCurrentItem(item);
                return;
            }
        }
        FAIL() << model.toStdString();
    }
    QString Label(const char* name) const { return Control<QLabel>(name)->text(); }
    // The texts pile up in the order shown until dialogs.clear(), so back() is the latest box and
    // a comparison with a whole vector also proves that no other box came before.
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : dialogs.shown())
            texts.push_back(box.text);
        return texts;
    }
    // The file lies outside the detectors folder, so adding it needs a copy. Its rows differ from
    // the default rows of the files made in SetUp.
    std::string Outside(const std::string& name, const std::string& header)
    {
        const std::string path = outside.path() + "/" + name;
        DetectorFixture::WriteVersion0(path, header, "5\t6\r\n7\t8\r\n");
        return path;
    }

    TempFolder home;
    TempFolder outside;
    ScopedEnv env;
    std::string dir;
    Platform::ScriptedBackend dialogs;
    std::unique_ptr<TDetectorManager> form;
    // File name and input index (0 for A, 1 for B) in call order; an empty name means the input
    // was cleared.
    std::vector<std::pair<std::string, int>> told;
};

TEST_F(DetectorManagerForm, ControlsAndFill)
{
    // The arguments go to inputs A, B and R in that order; the empty one shows as not set.
    form->Fill("zz.det", "", "aa.det");
    for (const char* name : {"SetAButton", "SetBButton", "SetRButton", "SetAllButton",
                             "CloseBitBtn", "AddBtn", "DelBtn"})
        EXPECT_NE(Control<QPushButton>(name), nullptr) << name;
    EXPECT_EQ(form->size(), QSize(750, 350));
    EXPECT_EQ(form->minimumSize(), QSize(620, 290));
    ASSERT_EQ(List()->topLevelItemCount(), 2);
    EXPECT_EQ(Label("DetALabel"), QString("Д4-18-11Р 300"));
    EXPECT_EQ(Label("DetBLabel"), QString("Не задано"));
    EXPECT_EQ(Label("DetRLabel"), QString("ДК2-40 100"));
    EXPECT_TRUE(Control<QPushButton>("DelBtn")->isEnabled());   // the first row is selected
    List()->clearSelection();
    EXPECT_FALSE(Control<QPushButton>("DelBtn")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("SetAButton")->isEnabled());
}

TEST_F(DetectorManagerForm, AddAndTheConflicts)
{
    form->Fill("", "", "");
    // A fixed clock makes the name of a renamed copy predictable: aa.det, being taken, becomes
    // aa_555.det below.
    form->Catalogue().Clock = [] { return 555; };
    const std::string fresh = Outside("fresh.det", "#SERIAL 700\r\n");
    dialogs.pushFileAnswer(fresh);
    Click("AddBtn");
    EXPECT_TRUE(fs::exists(dir + "/fresh.det"));
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    // Rows are numbered from 1, so the third entry reads 3, and it is the current row straight
    // after the add.
    EXPECT_EQ(List()->currentItem()->text(0), QString("3"));
    ASSERT_EQ(dialogs.fileDialogs().size(), 1u);
    EXPECT_EQ(dialogs.fileDialogs()[0].filter,
              "Детектор/Датчик КСВН(К4Т)(*.det)|*.det|Все файлы(*.*)|*.*");

    // Picking the folder's own file brings up a box and adds no row.
    dialogs.pushFileAnswer(dir + "/fresh.det");
    Click("AddBtn");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Детекторная характеристика уже в списке"});

    // Only the file name is taken here; serial 701 is new, so the file is kept beside the old one
    // under another name.
    dialogs.pushFileAnswer(Outside("aa.det", "#SERIAL 701\r\n"));
    Click("AddBtn");
    EXPECT_TRUE(fs::exists(dir + "/aa_555.det"));
    EXPECT_EQ(List()->topLevelItemCount(), 4);

    // The header has no model, yet serial 300 is enough to match zz.det, whatever the file name.
    // No leaves the folder alone; Yes puts other.det in place of zz.det, so the list stays at 4
    // rows.
    const std::string same = Outside("other.det", "#SERIAL 300\r\n");
    dialogs.pushFileAnswer(same);
    dialogs.pushAnswer(MsgResult::No);
    Click("AddBtn");
    EXPECT_TRUE(fs::exists(dir + "/zz.det"));
    EXPECT_FALSE(fs::exists(dir + "/other.det"));
    dialogs.pushFileAnswer(same);
    dialogs.pushAnswer(MsgResult::Yes);
    Click("AddBtn");
    EXPECT_FALSE(fs::exists(dir + "/zz.det"));
    EXPECT_TRUE(fs::exists(dir + "/other.det"));
    EXPECT_EQ(List()->topLevelItemCount(), 4);
    EXPECT_EQ(BoxTexts().back(), "Подобная детекторная характеристика уже существует. Заменить?");
}

TEST_F(DetectorManagerForm, ReplaceWhoseCopyFailsKeepsTheOldFile)
{
    form->Fill("zz.det", "zz.det", "zz.det");
    form->Catalogue().Copy = [](const std::string&, const std::string&) { return EIO; };
    const std::string before = ReadFile(dir + "/zz.det");
    dialogs.pushFileAnswer(Outside("other.det", "#SERIAL 300\r\n"));
    dialogs.pushAnswer(MsgResult::Yes);
    Click("AddBtn");
    EXPECT_EQ(BoxTexts().back(), "Не удалось скопировать файл");
    // With the copy failed, the old file keeps its bytes, its row and its place as input B, and no
    // input is reassigned.
    EXPECT_EQ(ReadFile(dir + "/zz.det"), before);
    EXPECT_EQ(List()->topLevelItemCount(), 2);
    EXPECT_EQ(Label("DetBLabel"), QString("Д4-18-11Р 300"));
    EXPECT_TRUE(told.empty());
}

TEST_F(DetectorManagerForm, DeleteTheEntryOfInputB)
{
    form->Fill("aa.det", "zz.det", "aa.det");
    SelectModel("Д4-18-11Р");
    dialogs.pushAnswer(MsgResult::Yes);
    Click("DelBtn");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Выбранная детекторная характеристика используется. Вы уверены что "
                              "хотите ее удалить?"});
    EXPECT_FALSE(fs::exists(dir + "/zz.det"));
    EXPECT_EQ(Label("DetBLabel"), QString("Не задано"));
    EXPECT_EQ(Label("DetALabel"), QString("ДК2-40 100"));
    // zz.det serves input B alone, so exactly one call comes, clearing index 1; A and R use aa.det
    // and are not told.
    EXPECT_EQ(told, (std::vector<std::pair<std::string, int>>{{"", 1}}));
}

// After a sort the rows no longer follow the folder order: delete and assign must act on the
// entry of the selected row.
TEST_F(DetectorManagerForm, AfterASortDeleteAndAssignActOnTheSelectedEntry)
{
    form->Fill("", "", "");
    DetectorFixture::WriteVersion0(dir + "/mm.det", "#MODEL Д1-4\r\n#SERIAL 200\r\n");
    // The second Fill must reread the folder and replace the two rows already listed; appending
    // would give five.
    form->Fill("", "", "");
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    List()->ColClick(2);   // by serial: 100, 200, 300
    List()->ColClick(2);   // reversed: 300, 200, 100
    ASSERT_EQ(List()->topLevelItem(0)->text(2), QString("300"));
    // The first column is numbered by position, so serial 300 reads 1 once it is on top.
    ASSERT_EQ(List()->topLevelItem(0)->text(0), QString("1"));

    for (int row = 0; row < 3; ++row) {
        List()->setCurrentItem(List()->topLevelItem(row));
        const QString serial = List()->topLevelItem(row)->text(2);
        Click("SetAButton");
        EXPECT_EQ(Label("DetALabel").right(3), serial);
        ASSERT_FALSE(told.empty());
        // By name the folder runs aa, mm, zz while the rows now run 300, 200, 100. Looking up row
        // 0 by folder position would assign aa.det instead of zz.det.
        const std::string expected = serial == "100" ? "aa.det" : serial == "200" ? "mm.det" : "zz.det";
        EXPECT_EQ(told.back(), (std::pair<std::string, int>{expected, 0}));
    }
    // This entry is in row 2, the place of zz.det in name order, so a mixed-up index would delete
    // the wrong file. The loop left it assigned to input A.
    SelectModel("ДК2-40");
    dialogs.pushAnswer(MsgResult::Yes);
    Click("DelBtn");
    EXPECT_FALSE(fs::exists(dir + "/aa.det"));
    EXPECT_TRUE(fs::exists(dir + "/zz.det"));
    EXPECT_TRUE(fs::exists(dir + "/mm.det"));
}

// Fault: at the designed 750 px the digest column was pushed off the right edge by columns
// grown to their texts. The design's widths hold whatever the texts, and the last column is in
// view at least its minimum wide.
TEST_F(DetectorManagerForm, AtItsDesignedWidthTheDigestColumnIsInView)
{
    DetectorFixture::WriteVersion0(dir + "/long.det",
                                   "#MODEL Д4-18-11Р-3Р\r\n#SERIAL 12345678901234567890\r\n");
    form->Fill("", "", "");
    form->show();
    // A few turns of the event loop let the show and resize events take effect before widths are
    // measured.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(form->width(), 750);
    // The first five columns take 1 + 110 + 80 + 100 + 140 = 431 px, and column 5 has to fit into
    // what the viewport has left.
    const int widths[] = {1, 110, 80, 100, 140};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(List()->columnWidth(c), widths[c]) << c;
    QHeaderView* header = List()->header();
    EXPECT_GE(header->sectionSize(5), 50) << header->sectionSize(5) << " of "
                                          << List()->viewport()->width();
    // The right edge of the last column must not pass the viewport's width.
    EXPECT_LE(header->sectionViewportPosition(5) + header->sectionSize(5),
              List()->viewport()->width());
    // A column dragged narrower than its minimum springs back.
    header->resizeSection(1, 10);
    // The width goes up to the column's minimum of 70, not back to the design's 110.
    EXPECT_EQ(List()->columnWidth(1), 70);
}

// Fault: after a header sort an added row was appended below the others, out of order.
TEST_F(DetectorManagerForm, AnAddedRowKeepsTheSort)
{
    form->Fill("", "", "");
    List()->ColClick(2);   // by serial: 100, 300
    List()->ColClick(2);   // reversed: 300, 100
    // Serial 200 belongs between the two rows present, so neither appending nor prepending gives
    // the expected order.
    dialogs.pushFileAnswer(Outside("mid.det", "#MODEL Д1-4\r\n#SERIAL 200\r\n"));
    Click("AddBtn");
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    QStringList serials, numbers;
    for (int row = 0; row < 3; ++row) {
        serials << List()->topLevelItem(row)->text(2);
        numbers << List()->topLevelItem(row)->text(0);
    }
    EXPECT_EQ(serials, (QStringList{"300", "200", "100"}));
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3"}));
    // The new row is the selected one, and the buttons act on its entry.
    ASSERT_TRUE(List()->currentItem());
    EXPECT_EQ(List()->currentItem()->text(2), QString("200"));
    Click("SetAButton");
    EXPECT_EQ(told.back(), (std::pair<std::string, int>{"mid.det", 0}));
}

TEST_F(DetectorManagerForm, CloseButtonAsksTitleBarDoesNot)
{
    // Input R stays empty, which is what makes the close button ask.
    form->Fill("aa.det", "aa.det", "");
    form->show();
    dialogs.pushAnswer(MsgResult::Cancel);
    Click("CloseBitBtn");
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Не для всех входов заданы детекторные характеристики. Продолжить?"});
    dialogs.pushAnswer(MsgResult::Ok);
    Click("CloseBitBtn");
    EXPECT_FALSE(form->isVisible());

    // The record is emptied so that the last check sees only what close() raises. Input R is again
    // unset, so a question would be due if the title bar asked one.
    dialogs.clear();
    form->Fill("aa.det", "aa.det", "");
    form->show();
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(dialogs.shown().empty());
}

} // namespace
