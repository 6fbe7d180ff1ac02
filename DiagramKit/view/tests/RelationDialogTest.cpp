// The relation properties dialog and the expression editor on a real diagram's relation marker
// and a temporary presets file, driven as a user would: typed keys, clicks and double clicks
// from timers while the dialogs' modal loops run.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "TestSupport/WhenModal.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Marker.h"
#include "DiagramKit/RelationDialogs.h"
#include "DiagramKit/RelationPresetFile.h"
#include "ViewFixture.h"

using namespace DiagramKit;
using DiagramKitViewTest::AreaFixture;

namespace RelationDialogTests {

using Names = std::vector<std::string>;

// Holds two presets on disk for one test. The folder name joins the process id and the running
// test's name, so parallel runs and neighbouring tests do not meet in one file. An object has to
// be made while a test runs, because current_test_info() is null outside one.
class PresetsFile {
public:
    PresetsFile()
    {
        m_Folder = std::filesystem::temp_directory_path() /
                   ("dk_relation_dialog_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
        // Binary mode keeps the written \r\n as they are on platforms that translate line ends.
        // The stream closes at the end of the constructor, so the text is on disk before a dialog
        // or List() opens the file.
        std::ofstream out(Path(), std::ios::binary);
        // The Cyrillic is written as windows-1251 bytes, one per letter, while the tests compare
        // with UTF-8 text, so a reader has to convert: \xcc\xc3\xf6 comes back as "МГц". A hex
        // escape swallows every hex digit after it, so a new text must not put a digit or a letter
        // a to f straight behind one.
        out << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<relationList>\r\n"
               "\t<relation>\r\n\t\t<description value=\"\xcf\xee\xeb\xee\xf1\xe0, \xcc\xc3\xf6\"/>\r\n"
               "\t\t<expression value=\"abs(\xe0.\xe0\xf0\xe3-\xe1.\xe0\xf0\xe3)/10^6\"/>\r\n"
               "\t\t<print value=\"%\xe7\xed \xcc\xc3\xf6\"/>\r\n\t</relation>\r\n"
               "\t<relation>\r\n\t\t<description value=\"two\"/>\r\n"
               "\t\t<expression value=\"2\"/>\r\n\t\t<print value=\"%\xe7\xed x\"/>\r\n"
               "\t</relation>\r\n</relationList>\r\n";
    }
    // Takes the whole folder away, with whatever the dialogs wrote to it.
    ~PresetsFile() { std::filesystem::remove_all(m_Folder); }
    std::string Path() const { return (m_Folder / "RelationPreset.xml").string(); }
    // Reads the file afresh on each call, so it tells what was saved, independently of what a
    // dialog's combo box shows. A failed read is reported, and the names gathered so far are still
    // returned.
    Names List() const
    {
        Names names;
        EXPECT_TRUE(RelationPresetFile(Path()).Names(names));
        return names;
    }

private:
    std::filesystem::path m_Folder;
};

// Keeps the box's order and its duplicates, so position i here is index i in the box.
Names ListOf(const QComboBox* box)
{
    Names items;
    for (int i = 0; i < box->count(); ++i)
        items.push_back(box->itemText(i).toStdString());
    return items;
}

using qtsupport::WhenModal;

// Key presses carrying each character (QTest's key clicks take ASCII only).
void Keys(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // Key code 0 names no key: the line edit inserts the character from the event's text,
        // which is what lets Cyrillic through.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// Selects all and types the text over it.
void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    // Delete clears the field even when the new text is empty. Keys() then sends nothing, and
    // without this key the old text would stay, merely selected.
    QTest::keyClick(edit, Qt::Key_Delete);
    Keys(edit, text);
}

// Answers the expression editor that the next action opens.
void AnswerEditor(const QString& name, const QString& expression, const QString& format,
                  bool ok = true, std::vector<QString>* shown = nullptr)
{
    // Must be called before the action that opens the editor, since that action blocks until the
    // editor closes. The hook runs after this function has returned, so the texts are captured by
    // copy. The pointer is copied too, so the vector it points to has to live until then.
    WhenModal([=](QWidget* modal) {
        auto* editor = dynamic_cast<TExpressionEditForm*>(modal);
        ASSERT_NE(editor, nullptr);
        // Taken before anything is typed: the window title, then the name, expression and format
        // the editor opened with.
        if (shown)
            *shown = {editor->windowTitle(), editor->EName()->text(),
                      editor->EExpression()->text(), editor->EExpressionFormat()->text()};
        Type(editor->EName(), name);
        Type(editor->EExpression(), expression);
        Type(editor->EExpressionFormat(), format);
        // With ok false the click goes to Button2, which closes the editor without adding a
        // preset.
        QTest::mouseClick(ok ? editor->BOk() : editor->findChild<QPushButton*>("Button2"),
                          Qt::LeftButton);
    });
}

// Each test gets a new diagram and a new presets file, so a relation changed by one test does not
// reach the next. The marker belongs to the diagram in `f` and is only borrowed here.
class RelationDialogTest : public ::testing::Test {
protected:
    AreaFixture f;
    PresetsFile file;
    CRelationMarker* relation = nullptr;

    void SetUp() override
    {
        auto* markers = dynamic_cast<CMarkersManager*>(f.Diagram(0).Markers());
        // A fatal failure in SetUp makes the test body be skipped, so the tests can use `relation`
        // without a check of their own.
        ASSERT_NE(markers, nullptr);
        relation = markers->Relation(0);
    }
    // Shows the dialog, runs `steps` in it and gives its result.
    int Show(TRelationMarkerProperties& dialog, std::function<void()> steps,
             const std::string& path = {})
    {
        // Proves that the steps ran: without it a dialog that never opened would pass with all its
        // checks unvisited. An ASSERT that fails inside `steps` leaves just that function, so the
        // flag is still set then.
        bool ran = false;
        // Capturing by reference works here because the hook runs inside ShowLinkModal below,
        // while this frame is alive. The steps have to close the dialog themselves, as the call
        // returns once the modal loop ends.
        WhenModal([&](QWidget* modal) {
            ASSERT_EQ(modal, &dialog);
            steps();
            ran = true;
        });
        // An empty path stands for the fixture's own presets file.
        const int result = dialog.ShowLinkModal(relation, path.empty() ? file.Path() : path);
        EXPECT_TRUE(ran);
        return result;
    }
};

TEST(SplitExpressionTest, ExpressionAndFormat)
{
    // The first bar divides the text, and the blanks around both parts go, tabs and line ends
    // included. So "  x \t|\t y | z \r\n" gives "x" and "y | z", the second bar staying in the
    // format. Without a bar the whole text is the expression and the format is empty.
    const struct {
        const char* text;
        const char* expression;
        const char* format;
    } cases[] = {
        {"abs(а.арг-б.арг)/10^6 | %зн МГц", "abs(а.арг-б.арг)/10^6", "%зн МГц"},
        {"а.арг", "а.арг", ""},
        {"  x \t|\t y | z \r\n", "x", "y | z"},
        {"|%зн", "", "%зн"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = SplitExpression(c.text);
        EXPECT_EQ(parts.first, c.expression) << c.text;
        EXPECT_EQ(parts.second, c.format) << c.text;
    }
}

TEST_F(RelationDialogTest, ShowsTheRelationAndTypingLeavesThePreset)
{
    TRelationMarkerProperties dialog;
    EXPECT_EQ(Show(dialog, [&] {
                  // The edit joins the relation's expression and format with " | ". Both equal
                  // those of the first preset, which is why index 0 is selected below.
                  EXPECT_EQ(dialog.EditExpression()->text(), "abs(а.арг-б.арг)/10^6 | %зн МГц");
                  EXPECT_EQ(ListOf(dialog.CBPreset()), (Names{"Полоса, МГц", "two"}));
                  EXPECT_EQ(dialog.CBPreset()->currentIndex(), 0);
                  EXPECT_EQ(dialog.MSETrunc()->value(), 3);
                  EXPECT_TRUE(dialog.TBXItemDel()->isEnabled());
                  // One typed character is enough to make the text differ from the preset, and the
                  // box then shows no choice.
                  QTest::keyClicks(dialog.EditExpression(), "x");
                  EXPECT_EQ(dialog.CBPreset()->currentIndex(), -1);
                  Type(dialog.EditExpression(), "abs(а.арг-б.арг) | %зн Гц");
                  dialog.MSETrunc()->setValue(1);
                  QTest::mouseClick(dialog.findChild<QPushButton*>("BOk"), Qt::LeftButton);
              }),
              QDialog::Accepted);
    // OK has split the edit again at the bar: the left part is the expression, the right part the
    // format.
    const SConnParams p = relation->GetParams();
    EXPECT_EQ(p.szExpression, "abs(а.арг-б.арг)");
    EXPECT_EQ(p.szPrint, "%зн Гц");
    EXPECT_EQ(p.szDescription, "Полоса, МГц"); // typed: the description stays
    EXPECT_EQ(p.nTruncSize, 1u);

    // An empty format shows the expression alone; a preset chosen gives its texts and name.
    SConnParams q = p;
    // Changes the format alone in a copy of the current parameters, so the expression typed above
    // stays. SetParams answers 0 when it takes them.
    q.szPrint = "";
    ASSERT_EQ(relation->SetParams(&q), 0);
    EXPECT_EQ(Show(dialog, [&] {
                  EXPECT_EQ(dialog.EditExpression()->text(), "abs(а.арг-б.арг)");
                  // Setting the index from code does not send the signal that a user's choice
                  // sends, so the test calls the click handler itself.
                  dialog.CBPreset()->setCurrentIndex(1);
                  dialog.PresetListClick();
                  EXPECT_EQ(dialog.EditExpression()->text(), "2 | %зн x");
                  // Choosing a preset fills the edit only. The relation keeps its old expression
                  // until OK is clicked.
                  EXPECT_EQ(relation->GetParams().szExpression, "abs(а.арг-б.арг)");
                  QTest::mouseClick(dialog.findChild<QPushButton*>("BOk"), Qt::LeftButton);
              }),
              QDialog::Accepted);
    EXPECT_EQ(relation->GetParams().szExpression, "2");
    EXPECT_EQ(relation->GetParams().szPrint, "%зн x");
    EXPECT_EQ(relation->GetParams().szDescription, "two");
}

TEST_F(RelationDialogTest, ARefusedExpressionKeepsTheDialogOpenAndCancelRestores)
{
    // A text the interpreter cannot parse, and no expression at all (a format alone, nothing).
    for (const char* typed : {"abs( | %зн", " | %зн МГц", ""}) {
        // Drops the message of the previous round, so that the comparison below sees exactly one
        // text per typed case.
        f.Ui.dialogs.clear();
        TRelationMarkerProperties dialog;
        // A copy made before the dialog opens, compared field by field after Cancel.
        const SConnParams before = relation->GetParams();
        int tries = 0;
        EXPECT_EQ(Show(dialog, [&] {
                      // For the empty case this comes down to the Delete key, which leaves the
                      // edit blank.
                      Type(dialog.EditExpression(), typed);
                      EXPECT_EQ(dialog.CBPreset()->currentIndex(), -1) << typed;
                      QTest::mouseClick(dialog.findChild<QPushButton*>("BOk"), Qt::LeftButton);
                      ++tries;
                      // Still open, the message shown on it.
                      EXPECT_TRUE(dialog.isVisible()) << typed;
                      ASSERT_EQ(f.Ui.Texts(),
                                (Names{"Ошибка при синтаксическом разборе выражения"}))
                          << typed;
                      EXPECT_EQ(f.Ui.dialogs.shown()[0].caption, "Ошибка");
                      EXPECT_EQ(f.Ui.dialogs.shown()[0].icon, Platform::MsgIcon::Warning);
                      // Changes a second field after the refused OK. If Cancel let any of the
                      // dialog's values through, the truncation compared below would give it away.
                      dialog.MSETrunc()->setValue(7);
                      QTest::mouseClick(dialog.findChild<QPushButton*>("BCancel"),
                                        Qt::LeftButton);
                  }),
                  QDialog::Rejected)
            << typed;
        // The steps ran a single time: the refused OK neither closed the dialog nor started it
        // again.
        EXPECT_EQ(tries, 1) << typed;
        const SConnParams after = relation->GetParams();
        EXPECT_EQ(after.szExpression, before.szExpression) << typed;
        EXPECT_EQ(after.szPrint, before.szPrint) << typed;
        EXPECT_EQ(after.szDescription, before.szDescription) << typed;
        EXPECT_EQ(after.nTruncSize, before.nTruncSize) << typed;
        EXPECT_EQ(after.bActive, before.bActive) << typed;
    }
}

TEST_F(RelationDialogTest, EditorTakesNoPresetWithoutANameOrAnExpression)
{
    TRelationMarkerProperties dialog;
    // What the file holds before any case. The four invalid cases have to leave exactly this list
    // behind.
    const Names before = file.List();
    struct Case {
        const char* why;
        QString name;
        QString expression;
        bool ok;
    } cases[] = {
        {"empty name", "", "а.арг", false},
        {"blank name", "   ", "а.арг", false},
        {"empty expression", "Полоса", "", false},
        {"blank expression", "Полоса", "  ", false},
        {"both", "Полоса", "а.арг", true},
    };
    for (const Case& c : cases) {
        // Starts with the wrong answer, so the check after the dialog fails if the editor never
        // opened and the value was never read.
        bool enabled = !c.ok;
        EXPECT_EQ(Show(dialog, [&] {
                      // A hook inside a hook: the outer one runs in the properties dialog and sets
                      // this one for the editor. trigger() blocks until the editor is closed, so
                      // the captured references stay valid, and only then is the outer dialog
                      // rejected.
                      WhenModal([&](QWidget* modal) {
                          auto* editor = dynamic_cast<TExpressionEditForm*>(modal);
                          ASSERT_NE(editor, nullptr);
                          Type(editor->EName(), c.name);
                          Type(editor->EExpression(), c.expression);
                          enabled = editor->BOk()->isEnabled();
                          // A click on a disabled OK does nothing.
                          QTest::mouseClick(editor->BOk(), Qt::LeftButton);
                          // In the invalid cases the disabled OK leaves the editor open, and it
                          // has to be closed here or trigger() would not return. In the valid case
                          // the click has closed it already.
                          if (editor->isVisible())
                              editor->reject();
                      });
                      dialog.TBXItemAdd()->trigger();
                      dialog.reject();
                  }),
                  0)
            << c.why;
        EXPECT_EQ(enabled, c.ok) << c.why;
        Names expected = before;
        if (c.ok)
            expected.push_back(c.name.toStdString());
        EXPECT_EQ(file.List(), expected) << c.why;
        // The valid case has written to the file, so `before` no longer describes it. A case added
        // after this one would need a fresh list.
        if (c.ok)
            break;
    }
}

TEST_F(RelationDialogTest, AddEditDeleteThroughTheEditorChangeTheFile)
{
    // All the steps share one showing of the dialog, and each builds on the list left by the one
    // before, so their order matters.
    TRelationMarkerProperties dialog;
    std::vector<QString> shown;
    EXPECT_EQ(Show(dialog, [&] {
                  // Add: the editor starts with the two parts of the edit.
                  AnswerEditor("Затухание", "а.S21-б.S21", "%зн дБ", true, &shown);
                  dialog.TBXItemAdd()->trigger();
                  EXPECT_EQ(shown, (std::vector<QString>{"Новое выражение", "",
                                                         "abs(а.арг-б.арг)/10^6", "%зн МГц"}));
                  EXPECT_EQ(ListOf(dialog.CBPreset()),
                            (Names{"Полоса, МГц", "two", "Затухание"}));
                  // The new preset goes to the end of the list, is selected at once, and its two
                  // parts appear joined in the edit.
                  EXPECT_EQ(dialog.CBPreset()->currentIndex(), 2);
                  EXPECT_EQ(dialog.EditExpression()->text(), "а.S21-б.S21 | %зн дБ");
                  // A name already there: a second entry; the first is found.
                  AnswerEditor("two", "3", "");
                  dialog.TBXItemAdd()->trigger();
                  EXPECT_EQ(ListOf(dialog.CBPreset()),
                            (Names{"Полоса, МГц", "two", "Затухание", "two"}));
                  EXPECT_EQ(dialog.EditExpression()->text(), "2 | %зн x");
                  // Edit the third.
                  dialog.CBPreset()->setCurrentIndex(2);
                  dialog.PresetListClick();
                  AnswerEditor("Затухание, дБ", "б.S21-а.S21", "%зн дБ", true, &shown);
                  dialog.TBXItemEdit()->trigger();
                  EXPECT_EQ(shown[0], "Редактирование выражения");
                  EXPECT_EQ(shown[1], "Затухание");
                  EXPECT_EQ(ListOf(dialog.CBPreset()),
                            (Names{"Полоса, МГц", "two", "Затухание, дБ", "two"}));
                  // Renaming rewrites the entry where it stands: it keeps index 2 instead of
                  // moving to the end.
                  EXPECT_EQ(dialog.CBPreset()->currentIndex(), 2);
                  EXPECT_EQ(dialog.EditExpression()->text(), "б.S21-а.S21 | %зн дБ");
                  // An editor cancelled changes nothing.
                  AnswerEditor("x", "1", "", false);
                  dialog.TBXItemAdd()->trigger();
                  EXPECT_EQ(dialog.CBPreset()->count(), 4);
                  // Delete: No keeps it; Yes on the first selects the new first.
                  dialog.CBPreset()->setCurrentIndex(0);
                  // The answer is queued before the action, because the question is asked and
                  // answered inside trigger().
                  f.Ui.dialogs.pushAnswer(Platform::MsgResult::No);
                  dialog.TBXItemDel()->trigger();
                  EXPECT_EQ(dialog.CBPreset()->count(), 4);
                  f.Ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
                  dialog.TBXItemDel()->trigger();
                  // The first entry is gone, so "two" moves from index 1 to 0 and the edit takes
                  // its text. The duplicate at the end is untouched.
                  EXPECT_EQ(ListOf(dialog.CBPreset()), (Names{"two", "Затухание, дБ", "two"}));
                  EXPECT_EQ(dialog.CBPreset()->currentIndex(), 0);
                  EXPECT_EQ(dialog.EditExpression()->text(), "2 | %зн x");
                  QTest::mouseClick(dialog.findChild<QPushButton*>("BCancel"), Qt::LeftButton);
              }),
              QDialog::Rejected);
    // The list's changes stay after Cancel; the question was task-modal without an owner.
    EXPECT_EQ(file.List(), (Names{"two", "Затухание, дБ", "two"}));
    EXPECT_EQ(RelationPresetFile(file.Path()).Find("Затухание, дБ")->szExpression, "б.S21-а.S21");
    // One question for the No and one for the Yes. Adding and editing asked nothing.
    ASSERT_EQ(f.Ui.dialogs.shown().size(), 2u);
    EXPECT_EQ(f.Ui.dialogs.shown()[0].text, "Удалить выражение из списка?");
    EXPECT_EQ(f.Ui.dialogs.shown()[0].caption, "Подтвердите удаление");
    EXPECT_EQ(f.Ui.dialogs.shown()[0].owner, nullptr);
    // Presets are saved as they are changed, but the relation waits for OK, and this dialog ended
    // with Cancel.
    EXPECT_EQ(relation->GetParams().szExpression, "abs(а.арг-б.арг)/10^6");
}

TEST_F(RelationDialogTest, DeletingTheOnlyPresetLeavesAnEmptyList)
{
    // Leaves just the first preset, the one that matches the relation and so is selected when the
    // dialog opens.
    ASSERT_TRUE(RelationPresetFile(file.Path()).Delete("two"));
    TRelationMarkerProperties dialog;
    EXPECT_EQ(Show(dialog, [&] {
                  f.Ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
                  dialog.TBXItemDel()->trigger();
                  EXPECT_EQ(dialog.CBPreset()->count(), 0);
                  EXPECT_EQ(dialog.CBPreset()->currentIndex(), -1);
                  // With nothing selected there is nothing to delete, so the action is switched
                  // off.
                  EXPECT_FALSE(dialog.TBXItemDel()->isEnabled());
                  // An empty list does not block OK. Acceptance also shows that the edit still had
                  // an expression, since the dialog refuses a blank one.
                  QTest::mouseClick(dialog.findChild<QPushButton*>("BOk"), Qt::LeftButton);
              }),
              QDialog::Accepted);
    EXPECT_TRUE(file.List().empty());
}

TEST_F(RelationDialogTest, AMissingFileShowsTheDocumentsMessageAndNoDialog)
{
    TRelationMarkerProperties dialog;
    // Calls the dialog directly rather than through Show(), whose hook expects a modal window that
    // does not come here. The result 0 is the same number as QDialog::Rejected.
    EXPECT_EQ(dialog.ShowLinkModal(relation, file.Path() + ".missing"), 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(f.Ui.Texts().size(), 1u);
}

TEST_F(RelationDialogTest, TheManagersPropertiesItemOpensTheDialogOnTheDiagramsFile)
{
    // The diagram's own setting names the file. No path is passed by the test, so the two presets
    // counted below show that the menu item looked the setting up.
    f.Area->SetDiagramString("MarkersRelFile", file.Path());
    bool ran = false;
    WhenModal([&](QWidget* modal) {
        auto* dialog = dynamic_cast<TRelationMarkerProperties*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->CBPreset()->count(), 2);
        ran = true;
        QTest::mouseClick(dialog->findChild<QPushButton*>("BCancel"), Qt::LeftButton);
    });
    // The hook has to be in place by now, because the click does not return until the dialog is
    // closed.
    relation->MenuClick(CRelationMarker::kTagProperties);
    EXPECT_TRUE(ran);
}

// ---------------------------------------------------------------- the editor

void DoubleClick(QListWidget* list, const QString& text)
{
    // The text must match one item exactly, or the check below stops the helper before it clicks.
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << text.toStdString();
    const QPoint at = list->visualItemRect(items[0]).center();
    // The mouse events go to the viewport, which is where an item view handles them and whose
    // coordinates visualItemRect uses. The single click makes the item current before the double
    // click acts on it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

TEST(ExpressionEditFormTest, ListsHintsAndInsertions)
{
    AreaFixture f;
    TExpressionEditForm form;
    form.show();
    // The item rectangles used for the clicks below are reliable once the form is on screen and
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.ListBoxOperand()->count(), 10);
    EXPECT_EQ(form.ListBoxFormat()->count(), 7);
    // The first operand is current from the start, so its hint is already there without a click.
    EXPECT_EQ(form.ListBoxOperand()->currentRow(), 0);
    EXPECT_TRUE(form.LabelHintExpression()->font().italic());
    EXPECT_EQ(form.LabelHintExpression()->text().toStdString(),
              "Возвращает результат возведения числа в степень. В выражении A^B, A - это "
              "основание, B - степень.");
    // Making another row current is enough to change the hint; no click is needed.
    form.ListBoxFormat()->setCurrentRow(2);
    EXPECT_EQ(form.LabelHintFormat()->text().toStdString(), "Среднеквадратическое отклонение (СКО)");

    // An item ending in "()" wraps the selection: "1+x" with x selected becomes "1+abs(x)". With
    // nothing selected it goes in at the caret with empty brackets. "^" does not replace a
    // selection but follows it, so "a+b" with a selected becomes "a^+b".
    const struct {
        const char* start;
        int selectFrom, selectLength; // -1: the caret at the end, nothing selected
        const char* item;
        const char* result;
    } operands[] = {
        {"x", 0, 1, "sqrt()", "sqrt(x)"},
        {"1+x", 2, 1, "abs()", "1+abs(x)"},
        {"1+", -1, 0, "ln()", "1+ln()"},
        {"x", -1, 0, "^", "x^"},
        {"a+b", 0, 1, "^", "a^+b"},
    };
    for (const auto& c : operands) {
        form.EExpression()->setText(c.start);
        if (c.selectFrom >= 0)
            form.EExpression()->setSelection(c.selectFrom, c.selectLength);
        else
            form.EExpression()->end(false);
        DoubleClick(form.ListBoxOperand(), c.item);
        EXPECT_EQ(form.EExpression()->text().toStdString(), c.result) << c.start << " " << c.item;
    }
    // A format is added behind a space when the field has text, and without one when the field is
    // empty.
    const struct {
        const char* start;
        const char* item;
        const char* result;
    } formats[] = {{"%зн", "%ско", "%зн %ско"}, {"", "%ср", "%ср"}};
    for (const auto& c : formats) {
        form.EExpressionFormat()->setText(c.start);
        form.EExpressionFormat()->end(false);
        DoubleClick(form.ListBoxFormat(), c.item);
        EXPECT_EQ(form.EExpressionFormat()->text().toStdString(), c.result) << c.item;
    }
}

} // namespace RelationDialogTests
