// The editor frame on its own (offscreen): the matrix view, scaling and rounding, row actions,
// typing rules and the cells checked before OK, save and the centre action.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <sys/stat.h>

#include "MatrixEditorFrame.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"
#include "Platform/UiDispatcher.h"
#include "TestSupport/Drawn.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/TempFolder.h"

namespace {

using MatrixKeeper::TFrameEditMatrix;

// Drives a TFrameEditMatrix as a user and its host would, without a real dialog or screen. Fill
// puts values in through the matrix view, SetCell plants text straight in the grid, and EditCell
// opens a live editor that takes keys; the results are read back as grid text, matrix values,
// scripted message boxes and the kinds collected in `events`. The dispatcher, dialog backend and
// number format are global to the process, so they are set before the frame is built and put back
// after it is gone. Scripted answers have to be pushed before the action that asks.
class EditorFrame : public ::testing::Test {
public:
    // The order counts: Qt's application has to exist before the first widget, and the global
    // services are in place before the frame is built. The fixed decimal comma makes expected
    // texts such as "1234,568" the same whatever the machine's locale.
    void SetUp() override
    {
        QtTestApp();
        Platform::UiDispatcher::install(&ui);
        Platform::Dialogs::setBackend(&dialogs);
        Platform::SetNumberFormat({",", ""});
        owner = std::make_unique<QWidget>();
        frame = new TFrameEditMatrix(owner.get());
        frame->OnMatrixEvent = [this](TFrameEditMatrix*, int kind) { events.push_back(kind); };
        frame->SetViewFlags(MatrixKeeper::vfEditable | MatrixKeeper::vfCenter);
    }
    // Deleting `owner` deletes the frame, its child, while the dispatcher and the dialog backend
    // still stand; only then are the globals put back. `frame` points at nothing from here on.
    void TearDown() override
    {
        owner.reset();
        Platform::ResetNumberFormat();
        Platform::Dialogs::setBackend(nullptr);
        Platform::UiDispatcher::install(nullptr);
    }

    // Fills the frame with `columns` through the matrix view.
    void Fill(const std::vector<std::vector<double>>& columns)
    {
        // The outer list holds columns, so {{1, 2, 3}, {4, 5, 6}} is two columns of three rows.
        // The row count is taken from the first column: the list may not be empty, and the columns
        // have to be of one length.
        frame->Matrix()->SetSize(static_cast<std::uint32_t>(columns.size()),
                                 static_cast<std::uint32_t>(columns[0].size()));
        for (std::uint32_t c = 0; c < columns.size(); ++c)
            for (std::uint32_t r = 0; r < columns[c].size(); ++r)
                frame->Matrix()->SetValue(c, r, columns[c][r]);
    }
    // A grid position without an item reads as an empty string, so a comparison with "" holds for
    // a missing item as well as for an empty one.
    QString Cell(int row, int col) const
    {
        const QTableWidgetItem* item = frame->StringGrid->item(row, col);
        return item ? item->text() : QString();
    }
    // Sets the item's text without an editor, past the typing rules. This is how the tests get
    // texts such as "x" or "1,2.3" into a cell.
    void SetCell(int row, int col, const QString& text)
    {
        if (!frame->StringGrid->item(row, col))
            frame->StringGrid->setItem(row, col, new QTableWidgetItem);
        frame->StringGrid->item(row, col)->setText(text);
    }
    // Opens the cell editor on (row, col) and gives it.
    QLineEdit* EditCell(int row, int col)
    {
        // A closed editor is deleted later by Qt and keeps the name CellEditor until then. Without
        // this flush the search below could return the old editor instead of the one just opened.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // closed editors
        frame->StringGrid->setCurrentCell(row, col);
        frame->StringGrid->edit(frame->StringGrid->currentIndex());
        // Null when no editor opened, hence the ASSERT_TRUE after most calls.
        return frame->StringGrid->findChild<QLineEdit*>(QStringLiteral("CellEditor"));
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : dialogs.shown())
            texts.push_back(box.text);
        return texts;
    }

    Platform::HeadlessDispatcher ui;
    Platform::ScriptedBackend dialogs;
    std::unique_ptr<QWidget> owner;
    // Owned by `owner` through Qt's parent link, so it is not deleted by itself.
    TFrameEditMatrix* frame = nullptr;
    std::vector<int> events;
};

TEST_F(EditorFrame, ControlsCarryTheirNames)
{
    for (const char* name : {"StringGrid", "LabelInfo", "ButtonOK", "ButtonCancel", "TBXToolbar1",
                             "PanelMain", "PanelBottom", "TBDock1"})
        EXPECT_TRUE(frame->findChild<QWidget*>(QString::fromLatin1(name))) << name;
    const std::pair<const char*, const char*> actions[] = {
        {"ActionSave", "Ctrl+S"},     {"ActionOpen", "Ctrl+O"},   {"ActionMoveUp", "Ctrl+Up"},
        {"ActionMoveDown", "Ctrl+Down"}, {"ActionInsert", "Ctrl+Ins"}, {"ActionDelete", "Ctrl+Del"},
        {"ActionClear", "Ctrl+R"},    {"ActionFrequency", "Ctrl+F"}};
    for (const auto& [name, keys] : actions) {
        auto* action = frame->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(action) << name;
        EXPECT_EQ(action->shortcut().toString().toStdString(), keys) << name;
    }
    EXPECT_EQ(frame->ButtonOK->text().toStdString(), "ОК");
    EXPECT_EQ(frame->minimumWidth(), 210);
    EXPECT_EQ(frame->minimumHeight(), 180);
}

TEST_F(EditorFrame, TwoByThreeMatrixGivesFiveGridRowsAndThreeColumns)
{
    Fill({{1, 2, 3}, {4, 5, 6}});
    // Three data rows, the heading and the typing row make five; the number column and two data
    // columns make three. Rows() and Cols() count data only. Cell() counts from the first data
    // row, so the typing row is row 3 there.
    EXPECT_EQ(frame->GridRowCount(), 5);
    EXPECT_EQ(frame->GridColCount(), 3);
    EXPECT_EQ(frame->Rows(), 3u);
    EXPECT_EQ(frame->Cols(), 2u);
    EXPECT_EQ(frame->Matrix()->GetValue(1, 2), 6.0);
    EXPECT_EQ(Cell(3, 0), "");   // the typing row
}

TEST_F(EditorFrame, BelowTheLastRowTheNumberColumnShowsTheCellsGround)
{
    Fill({{1, 2, 3}, {4, 5, 6}});
    owner->resize(400, 400);
    owner->show();
    QTableWidget* grid = frame->StringGrid;
    ASSERT_EQ(frame->GridRowCount(), 5);
    const QImage image = grid->grab().toImage();
    const QRgb ground = grid->palette().color(QPalette::Base).rgb();
    const QRect cells = grid->viewport()->geometry();
    // The end of the rows in the picture's coordinates: the top of the cell area plus the height
    // of all rows together. The assertion below makes sure there is ground left to look at.
    const int rowsEnd = cells.top() + grid->verticalHeader()->length();
    ASSERT_LT(rowsEnd + 4, cells.bottom()) << "the grid is taller than its rows";
    EXPECT_FALSE(DrawnIn(image, QRect(QPoint(cells.left() - grid->verticalHeader()->width(),
                                             rowsEnd + 1),
                                      cells.bottomRight()),
                         ground));
    // The counter-check: beside a data row the number column has a colour of its own, so the test
    // does not pass on a grid drawn all in the ground colour.
    EXPECT_NE(image.pixel(cells.left() - grid->verticalHeader()->width() + 2, cells.top() + 5),
              ground);
}

TEST_F(EditorFrame, FactorAndPrecisionScaleAndRound)
{
    frame->SetDispMults({1e-6, 1.0, 1.0});
    frame->SetPrecisions({-3, 0});
    // 1234567890 by 1e-6 is 1234.56789, and precision -3 keeps three decimals; 2.6 at precision 0
    // rounds to 3. The third column has a factor but no precision, as only two were given.
    Fill({{1234567890}, {2.6}, {1.23456789012345}});
    EXPECT_EQ(Cell(0, 0), "1234,568");
    EXPECT_EQ(Cell(0, 1), "3");
    EXPECT_EQ(Cell(0, 2), "1,23456789012");   // no precision: 12 significant digits
    // Typed text goes the other way through the factor: 2000 / 1e-6 is 2e9. The comparison allows
    // a few last bits, since 1e-6 has no exact binary form.
    SetCell(0, 0, "2000");
    EXPECT_DOUBLE_EQ(frame->Matrix()->GetValue(0, 0), 2e9);
}

// Fault: OK stored the rounded text of cells nobody edited (0.125 of a column of precision -2
// came back as 0.13). A cell keeps its value until its text is committed from the editor.
TEST_F(EditorFrame, CellsNobodyEditedKeepTheirValuesExactly)
{
    frame->SetPrecisions({-2, -2});
    Fill({{0.125, 1.0 / 3}, {2.5, 4.0}});
    EXPECT_EQ(Cell(0, 0), "0,13");
    // Another cell typed and committed.
    QLineEdit* editor = EditCell(1, 1);
    ASSERT_TRUE(editor);
    editor->selectAll();
    SendKey(editor, Qt::Key_7, "7");
    SendKey(editor, Qt::Key_Return, "\r");
    // GetValue takes column then row, while EditCell and Cell take row then column. Here both are
    // 1, but below GetValue(0, 1) is the 1/3 in row 1 of the first column. The values are compared
    // exactly, as a rounded store is just what is looked for.
    EXPECT_EQ(frame->Matrix()->GetValue(1, 1), 7.0);
    EXPECT_EQ(frame->Matrix()->GetValue(0, 0), 0.125);
    EXPECT_EQ(frame->Matrix()->GetValue(0, 1), 1.0 / 3);
    EXPECT_EQ(frame->Matrix()->GetValue(1, 0), 2.5);

    // A typed value is taken as typed; given back to the frame it is shown rounded and kept.
    editor = EditCell(0, 0);
    ASSERT_TRUE(editor);
    editor->selectAll();
    // The key code is the same for every character; the text beside it is what goes into the
    // editor.
    for (const char* key : {"0", ",", "0", "6", "2", "5"})
        SendKey(editor, Qt::Key_0, key);
    SendKey(editor, Qt::Key_Return, "\r");
    const double typed = frame->Matrix()->GetValue(0, 0);
    // 0.0625 is 1/16 and has an exact binary form, so plain equality is right.
    EXPECT_EQ(typed, 0.0625);
    frame->Matrix()->SetValue(0, 0, typed);
    EXPECT_EQ(Cell(0, 0), "0,06");
    EXPECT_EQ(frame->Matrix()->GetValue(0, 0), 0.0625);

    // The shown text typed again is the user's value.
    editor = EditCell(1, 0);
    ASSERT_TRUE(editor);
    editor->selectAll();
    for (const char* key : {"0", ",", "3", "3"})
        SendKey(editor, Qt::Key_0, key);
    SendKey(editor, Qt::Key_Return, "\r");
    EXPECT_EQ(Cell(1, 0), "0,33");
    // The cell read "0,33" for 1/3 before the edit too, so the text alone can't show that the
    // commit took place; the value changes from 1/3 to 0.33.
    EXPECT_EQ(frame->Matrix()->GetValue(0, 1), 0.33);
}

// Fault: the current column's heading, which the header draws in bold, reached the section's
// edge and was clipped ("Частота, МГц"). The bold heading leaves 3 clear pixels before the edge.
TEST_F(EditorFrame, TheBoldHeadingOfTheCurrentColumnKeepsClearOfItsEdge)
{
    frame->SetColumnTitles("Частота, МГц\rОслабление, дБ");
    frame->SetDispMults({1e-6, 1.0});
    Fill({{1e7, 1e8}, {-0.12, -0.35}});
    owner->resize(600, 300);
    owner->show();
    frame->resize(600, 300);
    QHeaderView* header = frame->StringGrid->horizontalHeader();
    for (int column = 0; column < 2; ++column) {
        // The bold face follows the current cell, so each column is made current in turn, and the
        // events are run to have the header drawn that way before it is grabbed.
        frame->StringGrid->setCurrentCell(0, column);
        QApplication::processEvents();
        const QImage picture = header->grab().toImage();
        const int left = header->sectionViewportPosition(column);
        const int right = left + header->sectionSize(column) - 1;   // the section's edge line
        int ink = 0;
        // Looks at the three pixel columns right - 3 to right - 1 and leaves out `right`, the edge
        // line itself. Three rows at the top and bottom are skipped as well, so that border lines
        // are not taken for letters. A grey below 128 counts as ink.
        for (int x = right - 3; x < right; ++x)
            for (int y = 3; y < picture.height() - 3; ++y)
                ink += qGray(picture.pixel(x, y)) < 128 ? 1 : 0;
        EXPECT_EQ(ink, 0) << "column " << column << " of width " << header->sectionSize(column);
    }
}

TEST_F(EditorFrame, MoveUpOnFirstAndDownOnLastDoNothing)
{
    Fill({{1, 2, 3}});
    frame->StringGrid->setCurrentCell(0, 0);
    frame->ActionMoveUp->trigger();
    frame->StringGrid->setCurrentCell(2, 0);
    frame->ActionMoveDown->trigger();
    frame->StringGrid->setCurrentCell(3, 0);   // the typing row does not move either
    frame->ActionMoveUp->trigger();
    EXPECT_EQ((std::vector<QString>{Cell(0, 0), Cell(1, 0), Cell(2, 0), Cell(3, 0)}),
              (std::vector<QString>{"1", "2", "3", ""}));
    // The selection goes with the moved row, which is what makes the two moves down below act on
    // one row: 1 2 3 becomes 2 1 3, then 1 2 3 again, then 1 3 2.
    frame->StringGrid->setCurrentCell(1, 0);
    frame->ActionMoveUp->trigger();
    EXPECT_EQ(Cell(0, 0), "2");
    EXPECT_EQ(frame->SelectedRow(), 0);
    frame->ActionMoveDown->trigger();
    frame->ActionMoveDown->trigger();
    EXPECT_EQ((std::vector<QString>{Cell(0, 0), Cell(1, 0), Cell(2, 0)}),
              (std::vector<QString>{"1", "3", "2"}));
}

TEST_F(EditorFrame, InsertDeleteAndClear)
{
    Fill({{1, 2}, {3, 4}});
    frame->StringGrid->setCurrentCell(1, 0);
    // The new row goes in above the current one and becomes current: 1, 2 turns into 1, empty, 2.
    // The delete that follows therefore takes the empty row and brings the table back.
    frame->ActionInsert->trigger();
    EXPECT_EQ(frame->Rows(), 3u);
    EXPECT_EQ(Cell(1, 0), "");
    EXPECT_EQ(Cell(2, 0), "2");
    EXPECT_EQ(frame->SelectedRow(), 1);
    frame->ActionDelete->trigger();
    EXPECT_EQ(frame->Rows(), 2u);
    EXPECT_EQ(Cell(1, 0), "2");
    frame->StringGrid->setCurrentCell(2, 0);   // the typing row is not deleted
    frame->ActionDelete->trigger();
    EXPECT_EQ(frame->Rows(), 2u);

    // The answer is queued before the action, since the box is answered from the script while
    // trigger() runs. No leaves both rows in place.
    dialogs.pushAnswer(Platform::MsgResult::No);
    frame->ActionClear->trigger();
    EXPECT_EQ(frame->Rows(), 2u);
    dialogs.pushAnswer(Platform::MsgResult::Yes);
    frame->ActionClear->trigger();
    // A cleared list is one row of zeros, not a table without rows. That last row can't be
    // deleted, so the delete action goes off.
    EXPECT_EQ(frame->Rows(), 1u);
    EXPECT_EQ(Cell(0, 0), "0");
    EXPECT_EQ(Cell(0, 1), "0");
    ASSERT_EQ(dialogs.shown().size(), 2u);
    EXPECT_EQ(dialogs.shown()[1].text, "Очистить весь список?");
    EXPECT_EQ(dialogs.shown()[1].caption, "Подтвердите операцию");
    EXPECT_EQ(dialogs.shown()[1].buttons, Platform::MsgButtons::YesNo);
    EXPECT_FALSE(frame->ActionDelete->isEnabled());   // one data row
}

TEST_F(EditorFrame, ALetterNeverReachesACell)
{
    Fill({{1}, {2}});
    QLineEdit* editor = EditCell(0, 0);
    ASSERT_TRUE(editor);
    editor->selectAll();
    SendKey(editor, Qt::Key_A, "a");
    // The second letter is the Cyrillic one that the F key gives on the Russian layout. The text
    // "1" is still selected at this point: a refused letter must not replace the selection, while
    // the 5 below does.
    SendKey(editor, Qt::Key_F, "а");
    EXPECT_EQ(editor->text(), "1");
    SendKey(editor, Qt::Key_5, "5");
    SendKey(editor, Qt::Key_Comma, ",");
    SendKey(editor, Qt::Key_E, "e");
    // An "e" is let through, as it can begin an exponent. The typing rules check characters, so a
    // text that is not a number yet, such as "5,e", can stand in the editor.
    EXPECT_EQ(editor->text(), "5,e");
}

TEST_F(EditorFrame, EnterOnALoneMinusInTheLastColumnShowsTheMessage)
{
    Fill({{1}, {2}});
    QLineEdit* editor = EditCell(0, 1);
    ASSERT_TRUE(editor);
    editor->clear();
    // A minus may begin a number, so it is accepted while typing and judged at Enter. The cell is
    // left empty and not with its old 2.
    SendKey(editor, Qt::Key_Minus, "-");
    EXPECT_EQ(editor->text(), "-");
    SendKey(editor, Qt::Key_Return, "\r");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"В ячейке некорректное значение!"});
    EXPECT_EQ(Cell(0, 1), "");
}

TEST_F(EditorFrame, EnterMovesToTheNextColumnThenTheNextRow)
{
    Fill({{1, 2}, {3, 4}});
    QLineEdit* editor = EditCell(0, 0);
    ASSERT_TRUE(editor);
    SendKey(editor, Qt::Key_Return, "\r");
    EXPECT_EQ(frame->StringGrid->currentColumn(), 1);
    // The first editor closed with its Enter, so the next cell needs one of its own. The path is
    // (0, 0), (0, 1), (1, 0).
    editor = EditCell(0, 1);
    SendKey(editor, Qt::Key_Return, "\r");
    EXPECT_EQ(frame->StringGrid->currentRow(), 1);
    EXPECT_EQ(frame->StringGrid->currentColumn(), 0);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(EditorFrame, TypingInTheLastRowAddsARowAndEmptyingTheRowAboveRemovesIt)
{
    Fill({{1}, {2}});
    // With one data row, grid row 1 is the typing row. The row is added at the first character,
    // before any commit: two data rows, and four grid rows with the heading and a new typing row.
    // Backspace empties it again and the count falls back to one.
    QLineEdit* editor = EditCell(1, 0);
    ASSERT_TRUE(editor);
    SendKey(editor, Qt::Key_7, "7");
    EXPECT_EQ(frame->Rows(), 2u);
    EXPECT_EQ(frame->GridRowCount(), 4);
    SendKey(editor, Qt::Key_Backspace, "\b");
    EXPECT_EQ(editor->text(), "");
    EXPECT_EQ(frame->Rows(), 1u);
}

// Fault: a cell that is not a number made OK, save and the centre action throw.
TEST_F(EditorFrame, BadCellsAreReportedAndFocusedBeforeOK)
{
    Fill({{1, 2}, {3, 4}});
    SetCell(1, 1, "");
    frame->ButtonOK->click();
    // The check comes before the event, so the host hears nothing of a refused OK. After the
    // correction a single meOK arrives.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"В ячейке некорректное значение!"});
    EXPECT_EQ(frame->StringGrid->currentRow(), 1);
    EXPECT_EQ(frame->StringGrid->currentColumn(), 1);
    SetCell(1, 1, "4");
    frame->ButtonOK->click();
    EXPECT_EQ(events, std::vector<int>{MatrixKeeper::meOK});
}

TEST_F(EditorFrame, BadCellsStopTheSaveBeforeItsDialog)
{
    Fill({{1, 2}, {3, 4}});
    SetCell(0, 0, "1,2.3");   // pasted text
    frame->ActionSave->trigger();
    // No file dialog was opened: the user is not asked for a name for a table that can't be
    // written.
    EXPECT_TRUE(dialogs.fileDialogs().empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"В ячейке некорректное значение!"});
    EXPECT_EQ(frame->StringGrid->currentRow(), 0);
}

TEST_F(EditorFrame, CentreActionNeedsANumberInTheFirstColumn)
{
    Fill({{1, 2}, {3, 4}});
    frame->StringGrid->setCurrentCell(0, 1);
    EXPECT_TRUE(frame->ActionFrequency->isEnabled());
    SetCell(1, 0, "");
    // The current cell is in the second column and holds 4, but the first column of the row
    // decides, and that one is empty.
    frame->StringGrid->setCurrentCell(1, 1);
    EXPECT_FALSE(frame->ActionFrequency->isEnabled());
    // Called directly, past the disabled action, to show that the method makes the check itself.
    frame->ActionFrequencyExecute();
    EXPECT_TRUE(events.empty());
    frame->StringGrid->setCurrentCell(0, 0);
    frame->ActionFrequency->trigger();
    EXPECT_EQ(events, std::vector<int>{MatrixKeeper::meCenter});
}

// A save onto a named pipe is refused and the pipe stays; the message names the file.
TEST_F(EditorFrame, ASaveOntoANamedPipeIsRefusedByName)
{
    Fill({{1}, {2}});
    TempFolder folder;
    const std::string pipe = folder.path() + "/pipe.txt";
    // Opening a pipe for writing normally waits for a reader, and there is none here. A save that
    // simply opened the file would hang the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    dialogs.pushFileAnswer(pipe);
    frame->ActionSave->trigger();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Ошибка при создании файла\n" + pipe});
    struct stat st{};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // A refused name is not kept as the frame's file name.
    EXPECT_EQ(frame->GetFileName(), "");
}

// Fault: the error and "Clear" boxes had no owner and stood in the middle of the screen. Both
// belong to the editor's window.
TEST_F(EditorFrame, BoxesStandOverTheEditorsWindow)
{
    Fill({{1}, {2}});
    SetCell(0, 1, "x");
    frame->ButtonOK->click();
    dialogs.pushAnswer(Platform::MsgResult::No);
    frame->ActionClear->trigger();
    const auto shown = dialogs.shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown)
        EXPECT_EQ(box.owner, static_cast<void*>(frame->window())) << box.text;
    // The frame is a child widget, so its window is the owner; a box given the frame itself would
    // fail the comparison above.
    EXPECT_EQ(frame->window(), owner.get());
}

TEST_F(EditorFrame, FailedSaveAsksAgainUntilCancelled)
{
    Fill({{1}, {2}});
    TempFolder folder;
    // Two answers for one save: the first names a folder that does not exist, and after the
    // message the dialog comes back and takes the second. The frame keeps the name that worked.
    dialogs.pushFileAnswer(folder.path() + "/no/such/folder/t.txt");
    dialogs.pushFileAnswer(folder.path() + "/t.txt");
    frame->SetInfo("строка");
    frame->ActionSave->trigger();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Ошибка при создании файла\n" + folder.path() +
                                                   "/no/such/folder/t.txt"});
    EXPECT_EQ(frame->GetFileName(), folder.path() + "/t.txt");
    EXPECT_EQ(dialogs.fileDialogs().size(), 2u);
    EXPECT_TRUE(dialogs.fileDialogs()[0].save);
    EXPECT_TRUE(dialogs.fileDialogs()[0].confirmOverwrite);
}

TEST_F(EditorFrame, TitlesAreTrimmedAndMissingOnesNumbered)
{
    // Titles are parted by a carriage return, and spaces and tabs around them are dropped. The
    // third column has no title and gets its number counted from one.
    frame->SetColumnTitles(" F, Гц \r\tS21 ");
    Fill({{1}, {2}, {3}});
    auto heading = [&](int c) { return frame->StringGrid->horizontalHeaderItem(c)->text(); };
    EXPECT_EQ(heading(0), "F, Гц");
    EXPECT_EQ(heading(1), "S21");
    EXPECT_EQ(heading(2), "3");
}

} // namespace
