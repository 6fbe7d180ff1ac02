// The presets dialog of math traces on a temporary MathPreset.xml, driven as a user would: its
// modal loops run while timers of the test press its items and answer its editor.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "TestSupport/WhenModal.h"
#include "DiagramKit/MathPresetFile.h"
#include "DiagramKit/RelationDialogs.h"
#include "DiagramKit/TraceMath.h"
#include "DiagramKit/TraceMathPresets.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

namespace {

using Items = std::vector<std::string>;

// Owns a folder holding a preset file with two entries, and removes it with everything in it at
// the end of the test. Its path joins the process id and the test name, so tests running side by
// side do not share a file.
class PresetsFolder {
public:
    PresetsFolder()
    {
        // current_test_info() is null outside a running test, so the object can be made only
        // inside one.
        m_Folder = std::filesystem::temp_directory_path() /
                   ("dk_presets_dialog_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        // The stream closes when the constructor ends, so the text is on disk before a dialog
        // reads it. Binary mode keeps the line ends as written.
        std::ofstream out(m_Folder / "MathPreset.xml", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<presetList>\n"
               "\t<preset expression=\"A-B\" description=\"diff\"/>\n"
               "\t<preset expression=\"A+B\" description=\"sum\"/>\n</presetList>\n";
    }
    ~PresetsFolder() { std::filesystem::remove_all(m_Folder); }
    std::string Path() const { return m_Folder.string(); }
    // Reads the file anew on each call, so it tells what was saved and not what a dialog shows.
    Items List() const
    {
        Items items;
        int selected = -1;
        EXPECT_TRUE(MathPresetFile(Path()).List("", items, selected));
        return items;
    }

private:
    std::filesystem::path m_Folder;
};

Items ListOf(const QComboBox* box)
{
    Items items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

using qtsupport::WhenModal;

// Answers the preset editor that the next action opens.
void AnswerEditor(const QString& name, const QString& expression, QString* shownName = nullptr)
{
    // The step runs after this function has returned, so name and expression are captured by copy.
    // shownName is copied as a pointer, and its target must live until the editor has been
    // answered.
    WhenModal([=](QWidget* modal) {
        auto* editor = dynamic_cast<TExpressionEditForm*>(modal);
        ASSERT_NE(editor, nullptr);
        // The math traces' form of the editor: no format part.
        EXPECT_FALSE(editor->GroupBoxFormat()->isVisible());
        EXPECT_EQ(editor->width(), 223);
        EXPECT_EQ(editor->BOk()->x(), 23);
        EXPECT_EQ(editor->findChild<QPushButton*>("Button2")->x(), 123);
        if (shownName)
            *shownName = editor->EName()->text();
        // Both fields are emptied first because an edited preset opens with its old values, and
        // the typed text would join them.
        editor->EName()->clear();
        QTest::keyClicks(editor->EName(), name);
        editor->EExpression()->clear();
        QTest::keyClicks(editor->EExpression(), expression);
        // The click ends the editor's modal loop, which lets the trigger() that opened it return.
        QTest::mouseClick(editor->BOk(), Qt::LeftButton);
    });
}

} // namespace

TEST(TraceMathPresets, AddEditAndDeleteThroughTheDialogChangeTheFile)
{
    QtTestApp();
    ScriptedUi ui;
    PresetsFolder folder;
    TTraceMathPresets dialog;
    QString editedName;
    // A failed ASSERT inside the step leaves only the lambda. The flag is set near its end and
    // shows afterwards that all the checks were reached.
    bool stepsRan = false;
    // The step is set up before ShowModalEx, since that call blocks until the dialog is closed.
    WhenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &dialog);
        EXPECT_EQ(ListOf(dialog.PresetList()), (Items{"diff", "sum"}));
        EXPECT_EQ(dialog.PresetList()->currentIndex(), 1); // "A+B" is "sum"
        EXPECT_EQ(dialog.EditExpression()->text(), "A+B");

        // The answer must be waiting before the action is triggered, because trigger() does not
        // return while the editor is open.
        AnswerEditor("half", "A/2");
        dialog.AddItem()->trigger();
        EXPECT_EQ(ListOf(dialog.PresetList()), (Items{"diff", "sum", "half"}));
        EXPECT_EQ(dialog.PresetList()->currentIndex(), 2);
        EXPECT_EQ(dialog.EditExpression()->text(), "A/2");

        // The old name is stored on the way, to show later that the editor opened with the
        // selected preset "half".
        AnswerEditor("halfA", "A*0.5", &editedName);
        dialog.EditItem()->trigger();
        EXPECT_EQ(ListOf(dialog.PresetList()), (Items{"diff", "sum", "halfA"}));
        EXPECT_EQ(dialog.EditExpression()->text(), "A*0.5");

        // The first entry goes; the new first one is selected.
        dialog.PresetList()->setCurrentIndex(0);
        // The reply is queued before the question is asked. After No the list stays whole; after
        // Yes "diff" goes and index 0 now means "sum", so the expression becomes "A+B".
        ui.dialogs.pushAnswer(Platform::MsgResult::No);
        dialog.DeleteItem()->trigger();
        EXPECT_EQ(ListOf(dialog.PresetList()), (Items{"diff", "sum", "halfA"}));
        ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
        dialog.DeleteItem()->trigger();
        EXPECT_EQ(ListOf(dialog.PresetList()), (Items{"sum", "halfA"}));
        EXPECT_EQ(dialog.PresetList()->currentIndex(), 0);
        EXPECT_EQ(dialog.EditExpression()->text(), "A+B");
        stepsRan = true;
        dialog.findChild<QPushButton*>("BOk")->click();
    });
    // The result is 1 for the OK button, 2 for Cancel and 0 when the presets cannot be read, as
    // the next test shows.
    EXPECT_EQ(dialog.ShowModalEx("A+B", folder.Path()), 1);
    EXPECT_TRUE(stepsRan);
    EXPECT_EQ(editedName, "half");
    EXPECT_EQ(folder.List(), (Items{"sum", "halfA"}));
    EXPECT_EQ(MathPresetFile(folder.Path()).ExpressionOf("halfA"), "A*0.5");
    EXPECT_EQ(ui.Texts().size(), 2u); // the two questions
}

TEST(TraceMathPresets, TypingClearsTheSelectionAndAMissingFileShowsNoDialog)
{
    QtTestApp();
    ScriptedUi ui;
    PresetsFolder folder;
    TTraceMathPresets dialog;
    WhenModal([&](QWidget*) {
        EXPECT_EQ(dialog.PresetList()->currentIndex(), 0);
        EXPECT_TRUE(dialog.EditItem()->isEnabled());
        // The keys go behind the shown "A-B" and make "A-B*2", which no preset has, so nothing is
        // left to edit or delete.
        QTest::keyClicks(dialog.EditExpression(), "*2");
        EXPECT_EQ(dialog.PresetList()->currentIndex(), -1);
        EXPECT_FALSE(dialog.EditItem()->isEnabled());
        EXPECT_FALSE(dialog.DeleteItem()->isEnabled());
        dialog.findChild<QPushButton*>("BCancel")->click();
    });
    // Cancel changes the result only: the typed text can still be read from the dialog.
    EXPECT_EQ(dialog.ShowModalEx("A-B", folder.Path()), 2);
    EXPECT_EQ(dialog.EditExpression()->text(), "A-B*2");

    // No file: 0 and no dialog (a modal step would fail the test).
    EXPECT_EQ(dialog.ShowModalEx("A-B", folder.Path() + "/missing"), 0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(TraceMathPresets, ARejectedExpressionOpensTheDialogAgainWithIt)
{
    PresetsFolder folder;
    AreaFixture f;
    // The trace opens the dialog by itself, so the folder has to be given through the area before
    // the mode is selected.
    f.Area->SetDiagramString("ConfigDir", folder.Path());
    CDiagram& diagram = f.Diagram(0);
    ASSERT_TRUE(f.AddDataTraces(0, 2));
    ASSERT_TRUE(diagram.AddMathTrace());
    // The two data traces take indexes 0 and 1, so the math trace is at 2.
    auto* math = dynamic_cast<CTraceMath*>(diagram.GetTrace(2));
    ASSERT_NE(math, nullptr);
    std::vector<QString> shown;
    // First an unknown word, which the interpreter refuses; then a good expression.
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TTraceMathPresets*>(modal);
        ASSERT_NE(dialog, nullptr);
        shown.push_back(dialog->EditExpression()->text());
        dialog->EditExpression()->setText("A+unknownword");
        // The second step is set up before OK is pressed in the first dialog, because the next one
        // opens within the same SelectMode call and would otherwise find nobody to answer it.
        WhenModal([&](QWidget* again) {
            auto* second = dynamic_cast<TTraceMathPresets*>(again);
            ASSERT_NE(second, nullptr);
            shown.push_back(second->EditExpression()->text());
            second->EditExpression()->setText("(A+B)/2");
            second->findChild<QPushButton*>("BOk")->click();
        });
        dialog->findChild<QPushButton*>("BOk")->click();
    });
    // Blocks through both dialogs and returns once an expression is accepted, so the results can
    // be checked right after it.
    math->SelectMode(-1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "A+unknownword");
    EXPECT_EQ(math->GetExpression(), "(A+B)/2");
    EXPECT_EQ(f.Ui.Messages().size(), 1u); // the warning about the refused text
}
