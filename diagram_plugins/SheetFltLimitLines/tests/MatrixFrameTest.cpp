// The limit-line editor frame on its own (offscreen): its form, the grid and its matrix, the
// ".lim" files (also as numpy reads and writes them), the typing rules with keys typed into
// the cells, and the commands.
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include "MatrixFrame.h"
#include "Platform/Numbers.h"
#include "TestSupport/Drawn.h"
#include "TestSupport/QtTestApp.h"
#include "TestSupport/ScriptedUi.h"
#include "TestSupport/TempFolder.h"

namespace {

using SheetFltLimitLines::TFrameMatrix;
using Rows = std::vector<std::vector<double>>;

// Shared setup for the editor tests: a shown, active window holding one four-column frame, with
// scripted dialogs and a temporary folder around it. Tests act through typed keys, actions or
// direct cell texts, then compare two separate stores: the grid's cell texts, read by Cell, and
// the frame's numeric matrix, read by Data. The two may differ until the frame converts the grid,
// and many tests check just when that happens. OnChange calls are counted, so a test can also tell
// whether the owner was told.
class MatrixFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected texts, such as "-4.5" and "3.25", need a point as the decimal sign whatever
        // the machine's locale, so the format is set before the frame exists.
        Platform::SetNumberFormat({".", ""});
        owner = std::make_unique<QWidget>();
        frame = new TFrameMatrix(owner.get());
        frame->SetColumnCount(4);
        frame->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, frame);
            ++changes;
        };
        owner->resize(290, 205);
        owner->show();
        // Typing and the leave rules depend on keyboard focus, which Qt gives to widgets of the
        // active window; hence the activation and the wait for it.
        owner->activateWindow();
        (void)QTest::qWaitForWindowActive(owner.get());
    }
    void TearDown() override
    {
        // The frame is a child of this window and dies with it, so `frame` dangles from here on.
        // The number format is put back last, so that later tests in the process don't inherit it.
        owner.reset();
        Platform::ResetNumberFormat();
    }

    // The matrix as rows.
    Rows Data() const
    {
        // Reads the stored matrix, not the cells, and converts nothing: a value just typed is
        // absent until the frame has taken the grid. GetValue wants the column first, then the
        // row.
        Rows rows;
        for (int r = 0; r < frame->RowCount(); ++r) {
            rows.emplace_back();
            for (int c = 0; c < frame->ColCount(); ++c)
                rows.back().push_back(frame->Matrix().GetValue(c, r));
        }
        return rows;
    }
    void Set(const Rows& rows)
    {
        // Each row must hold at least four values, as the inner loop doesn't check. The table is a
        // local that is gone on return, so what tests read later has to be the frame's own data.
        PLCore::CSimpleMatrix table;
        table.SetSize(4, static_cast<std::uint32_t>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < 4; ++c)
                table.SetValue(c, r, rows[r][c]);
        frame->SetMatrix(&table, static_cast<int>(rows.size()));
    }
    QString Cell(int row, int col) const
    {
        // A grid position may have no item at all; that reads as empty text, so "" stands for both
        // a missing item and a blank one.
        const QTableWidgetItem* item = frame->SGTable->item(row, col);
        return item ? item->text() : QString();
    }
    int GridRows() const { return frame->SGTable->rowCount(); }
    // Opens the cell's editor as a click would.
    QLineEdit* EditCell(int row, int col)
    {
        // A closed editor lingers until its deferred deletion runs. Flushing those first keeps
        // OpenEditor from returning the old one for this cell.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frame->SGTable->setFocus();
        // Signals are on here, unlike in Select, so moving the current cell runs the frame's rules
        // for leaving the previous one: it may show a message, empty that cell or call OnChange.
        frame->SGTable->setCurrentCell(row, col);
        frame->SGTable->edit(frame->SGTable->currentIndex());
        QLineEdit* editor = OpenEditor();
        if (editor)
            editor->setFocus();
        return editor;
    }
    // The row made current without the grid's selection rules (they may tell the owner).
    void Select(int row)
    {
        // With the grid's signals blocked the frame doesn't notice the move, so neither the matrix
        // nor the count of changes is touched before the command under test.
        const QSignalBlocker block(frame->SGTable);
        frame->SGTable->setCurrentCell(row, 0);
    }
    // The editor of the current cell (closed ones wait for their deletion meanwhile).
    QLineEdit* OpenEditor() const
    {
        // Null when the current cell has no editor open, or when its widget isn't a line edit;
        // callers must check before sending keys.
        return qobject_cast<QLineEdit*>(
            frame->SGTable->indexWidget(frame->SGTable->currentIndex()));
    }
    // Types the text into the cell, replacing what it held; Enter when asked.
    void Type(int row, int col, const QString& text, bool enter = false)
    {
        QLineEdit* editor = EditCell(row, col);
        // A failed ASSERT returns from this helper only; the calling test runs on with the failure
        // recorded.
        ASSERT_TRUE(editor) << row << "," << col;
        editor->selectAll();
        if (!editor->text().isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        // Characters go in one at a time as key presses, so the frame's key filter sees each of
        // them. Without Enter the editor stays open and the text is not yet committed.
        QTest::keyClicks(editor, text);
        if (enter)
            QTest::keyClick(editor, Qt::Key_Return);
    }
    // Types a whole row, Enter after each cell.
    void TypeRow(int row, const std::vector<QString>& cells)
    {
        // Given four cells, the Enter after the last one leaves a complete row, which puts it into
        // the matrix and calls OnChange; a shorter list leaves the row unfinished.
        for (int c = 0; c < static_cast<int>(cells.size()); ++c)
            Type(row, c, cells[c], true);
    }
    std::string Path(const std::string& name) const { return folder.path() + "/" + name; }
    // Runs python3 with numpy on the script; its standard output.
    static std::string Python(const std::string& script)
    {
        QProcess python;
        python.start("/usr/bin/python3", {"-c", QString::fromStdString(script)});
        // A failure comes back as text instead of stopping the test, so the caller's comparison
        // fails and prints Python's own error. A script that succeeds and prints nothing gives "".
        if (!python.waitForFinished(120000) || python.exitCode() != 0)
            return "python failed: " + python.readAllStandardError().toStdString();
        return python.readAllStandardOutput().trimmed().toStdString();
    }

    // The application first: its start-up installs the Qt dialogs, which ui then replaces.
    bool m_app = (QtTestApp(), true);
    ScriptedUi ui;
    TempFolder folder;
    std::unique_ptr<QWidget> owner;
    // Owned by `owner` as its child widget; must not be deleted here.
    TFrameMatrix* frame = nullptr;
    // Calls of OnChange since SetUp. Nothing resets it, so a test compares with a running total or
    // with a value saved earlier.
    int changes = 0;
};

TEST_F(MatrixFrame, FormHasTheSevenCommandsAndTheGrid)
{
    struct Command {
        QAction* action;
        const char* name;
        const char* caption;
        const char* keys;
    };
    const Command commands[] = {
        {frame->ActionOpen, "ActionOpen", "Открыть данные из файла", "Ctrl+O"},
        {frame->ActionSave, "ActionSave", "Сохранить данные в файл", "Ctrl+S"},
        {frame->ActionInsert, "ActionInsert", "Вставить строку", "Ctrl+Ins"},
        {frame->ActionDelete, "ActionDelete", "Удалить строку", "Ctrl+Del"},
        {frame->ActionMoveUp, "ActionMoveUp", "Сдвинуть строку вверх", "Ctrl+Up"},
        {frame->ActionMoveDown, "ActionMoveDown", "Сдвинуть строку вниз", "Ctrl+Down"},
        {frame->ActionClear, "ActionClear", "Очистить список", "Ctrl+R"},
    };
    std::vector<QAction*> expectedOrder;
    for (const Command& c : commands) {
        ASSERT_TRUE(c.action) << c.name;
        EXPECT_EQ(c.action->objectName().toStdString(), c.name);
        EXPECT_EQ(c.action->text().toStdString(), c.caption);
        EXPECT_EQ(c.action->toolTip().toStdString(), c.caption);
        // toString gives the portable form by default, so "Ctrl+Ins" doesn't depend on the
        // system's language.
        EXPECT_EQ(c.action->shortcut().toString().toStdString(), c.keys) << c.name;
        EXPECT_FALSE(c.action->icon().isNull()) << c.name;
        expectedOrder.push_back(c.action);
    }
    std::vector<QAction*> order;
    int separators = 0;
    // Separators are counted apart, so the order check covers the commands alone: the toolbar must
    // hold these seven, in the table's order, plus three separators.
    for (QAction* a : frame->TBXToolbar1->actions())
        if (a->isSeparator())
            ++separators;
        else
            order.push_back(a);
    EXPECT_EQ(order, expectedOrder);
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(frame->width(), 290);
    EXPECT_EQ(frame->height(), 205);
    EXPECT_EQ(frame->DockTop->height(), 26);
    EXPECT_EQ(frame->SGTable->verticalHeader()->width(), 27);
    EXPECT_EQ(frame->SGTable->verticalHeader()->defaultSectionSize(), 20);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(frame->SGTable->columnWidth(c), 64);
    // An empty frame: the trailing row alone, numbered 1.
    EXPECT_EQ(GridRows(), 1);
    EXPECT_EQ(frame->SGTable->verticalHeaderItem(0)->text(), "1");
    frame->SetSorting(true);
    EXPECT_FALSE(frame->ActionMoveUp->isVisible());
    EXPECT_FALSE(frame->ActionMoveDown->isVisible());
    frame->SetSorting(false);
    EXPECT_TRUE(frame->ActionMoveUp->isVisible());
    // Title 0 belongs to the number column, which is a separate label and not a grid column. The
    // others are therefore shifted by one: title 2 lands on horizontal header item 1.
    frame->SetTitles(0, "  №");
    frame->SetTitles(2, "  X2 [МГц]");
    EXPECT_EQ(frame->SGTable->horizontalHeaderItem(1)->text(), "  X2 [МГц]");
    EXPECT_EQ(frame->findChild<QLabel*>("NumberTitle")->text(), "  №");
}

TEST_F(MatrixFrame, BelowTheLastRowTheNumberColumnShowsTheCellsGround)
{
    Set({{1, 2, -3, -4}, {2, 3, -4, -5}});
    ASSERT_EQ(GridRows(), 3);
    QTableWidget* grid = frame->SGTable;
    const QImage image = grid->grab().toImage();
    const QRgb ground = grid->palette().color(QPalette::Base).rgb();
    const QRect cells = grid->viewport()->geometry();
    // The header's length is the sum of its row heights: three rows of 20 give 60 pixels below the
    // top of the cells.
    const int rowsEnd = cells.top() + grid->verticalHeader()->length();
    // Without a few free pixels under the last row the area compared next would be empty or tiny
    // and the check would prove nothing.
    ASSERT_LT(rowsEnd + 4, cells.bottom()) << "the grid is taller than its rows";
    // Under the numbers as under the cells, down to the grid's bottom edge.
    EXPECT_FALSE(DrawnIn(image, QRect(QPoint(0, rowsEnd + 1), cells.bottomRight()), ground));
    // The rows' numbers keep their header face (beside the digit, in the first row).
    EXPECT_NE(image.pixel(2, cells.top() + 10), ground);
}

TEST_F(MatrixFrame, SetMatrixShowsRowsAndTheTrailingRowWithoutOnChange)
{
    // Two matrix rows give three grid rows, the last one blank for typing. Loading must leave
    // `changes` at 0: the owner supplied this data and needs no call back.
    Set({{1, 2, -3, -4.5}, {2, 3.25, 1e-7, 0}});
    EXPECT_EQ(GridRows(), 3);
    EXPECT_EQ(Cell(0, 1), "2");
    EXPECT_EQ(Cell(0, 3), "-4.5");
    EXPECT_EQ(Cell(1, 2), "1E-7");
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(frame->SGTable->verticalHeaderItem(2)->text(), "3");
    EXPECT_EQ(changes, 0);
    PLCore::CSimpleMatrix out;
    int cols = 0, rows = 0;
    // GetMatrix converts the grid first, so the small value makes the whole trip: 1e-7 to the cell
    // text "1E-7" and back to the same number.
    frame->GetMatrix(&out, cols, rows);
    EXPECT_EQ(cols, 4);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(out.GetValue(1, 1), 3.25);
    EXPECT_EQ(out.GetValue(2, 1), 1e-7);
}

// One file and what opening it must do. `rows` counts only when `result` is 0; after a refusal the
// matrix must be what it was before.
struct FileCase {
    const char* name;
    const char* file;  // written as is; null: no file at all
    int result;
    const char* message; // the one box shown, or empty
    Rows rows;           // the matrix afterwards
};

class MatrixFrameFiles : public MatrixFrame, public ::testing::WithParamInterface<FileCase> {};

TEST_P(MatrixFrameFiles, OpenReadsOrRefuses)
{
    const FileCase& c = GetParam();
    // No case file holds these numbers, so a refused file that still altered the matrix would show
    // up.
    const Rows before = {{7, 8, 9, 10}};
    Set(before);
    const std::string path = Path("line.lim");
    if (c.file)
        WriteFile(path, c.file);
    ui.dialogs.pushFileAnswer(path);
    frame->ActionOpenExecute();
    std::vector<std::string> expected;
    if (*c.message)
        expected.push_back(c.message);
    EXPECT_EQ(ui.Texts(), expected);
    // The file is loaded a second time, now without the command around it, to see the bare result
    // code. The messages were compared beforehand, and the matrix check below also shows that
    // loading replaces rows instead of appending them.
    EXPECT_EQ(frame->LoadFromFileToMatrix(path), c.result);
    EXPECT_EQ(Data(), c.result == 0 ? c.rows : before);
    // The grid shows the matrix.
    EXPECT_EQ(GridRows(), frame->RowCount() + 1);
    // Indexing row 0 is valid since each case leaves at least one row, either from the file or
    // from `before`.
    EXPECT_EQ(Cell(0, 0).toDouble(), Data()[0][0]);
}

// Two columns are points, joined into rows of start x, end x, start y, end y: (0,-3), (1,-3),
// (2,-10) become {0,1,-3,-3} and {1,2,-3,-10}. A single point makes no segment and is refused, as
// are three columns and a file with nothing but "!" and "#" lines. Wrong content gives -6, a file
// that can't be opened -1, each with its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixFrameFiles,
    ::testing::Values(
        FileCase{"PointsBecomeSegments", "0\t-3\r\n1\t-3\r\n2\t-10\r\n", 0, "",
                 {{0, 1, -3, -3}, {1, 2, -3, -10}}},
        FileCase{"FourColumnsAreSegments", "! a header\r\n1\t2\t3\t4\r\n2\t5\t4\t6\r\n", 0, "",
                 {{1, 2, 3, 4}, {2, 5, 4, 6}}},
        FileCase{"OnePoint", "0\t-3\r\n", -6, "Несовместимый формат файла!", {}},
        FileCase{"ThreeColumns", "1\t2\t3\r\n4\t5\t6\r\n", -6, "Несовместимый формат файла!", {}},
        FileCase{"NoRows", "! only a header\r\n# and a comment\r\n", -6,
                 "Несовместимый формат файла!", {}},
        FileCase{"Missing", nullptr, -1, "Ошибка доступа к файлу!", {}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(MatrixFrame, FilesNumpyWroteAreRead)
{
    struct Case {
        const char* name;
        const char* save; // numpy's savetxt arguments after the name and the data
        Rows data;
        Rows rows;
    };
    // The cases vary what surrounds the numbers: a two-line "!" header, a "#" header, commas under
    // an upper-case extension, and a "#" footer. The first has two columns, so its three points
    // must arrive as two segments.
    const Case cases[] = {
        {"headers.lim", "delimiter='\\t', header='made by numpy\\nsecond', comments='! '",
         {{0, -3}, {1e9, -3}, {2e9, -10}},
         {{0, 1e9, -3, -3}, {1e9, 2e9, -3, -10}}},
        {"hash.lim", "delimiter='\\t', header='note', comments='#'",
         {{1, 2, 3, 4}}, {{1, 2, 3, 4}}},
        {"comma.CSV", "delimiter=','", {{1.5, 2.5, -1, -2}, {2.5, 3, -2, -4}},
         {{1.5, 2.5, -1, -2}, {2.5, 3, -2, -4}}},
        {"crc.lim", "delimiter='\\t', footer='CRC 0123ABCD', comments='#'",
         {{5, 6, 7, 8}}, {{5, 6, 7, 8}}},
    };
    for (const Case& c : cases) {
        // Builds a Python list of lists; the trailing commas are legal there. to_string writes six
        // decimals, which is enough for these values.
        std::string rows = "[";
        for (const auto& row : c.data) {
            rows += "[";
            for (double v : row)
                rows += std::to_string(v) + ",";
            rows += "],";
        }
        rows += "]";
        const std::string path = Path(c.name);
        ASSERT_EQ(Python("import numpy as np; np.savetxt('" + path + "', np.array(" + rows +
                         "), " + c.save + ")"),
                  "")
            << c.name;
        EXPECT_EQ(frame->LoadFromFileToMatrix(path), 0) << c.name << "\n" << ReadFile(path);
        EXPECT_EQ(Data(), c.rows) << c.name;
    }
    EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(MatrixFrame, SaveSortsByX1StablyAndNumpyReadsTheFile)
{
    // X1 is 5, 1, 5, so the file must start with the second row, and the two rows with 5 must keep
    // their typed order: X2 of 6 before 7.
    TypeRow(0, {"5", "6", "1", "2"});
    TypeRow(1, {"1", "5", "3", "4"});
    TypeRow(2, {"5", "7", "0.1234567890123456", "-8"});
    const std::string path = Path("saved.lim");
    ui.dialogs.pushFileAnswer(path);
    frame->ActionSaveExecute();
    EXPECT_TRUE(ui.Texts().empty());
    const std::string text = ReadFile(path);
    EXPECT_EQ(text.find('!'), std::string::npos) << text;
    EXPECT_EQ(text.find('#'), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n"), std::string::npos) << text;
    // loadtxt is told of no comment sign but its default "#", so the file has to be bare numbers.
    // The long value was typed with 16 decimals and returns with 13; "%.15g" would show two more
    // if they had been kept.
    EXPECT_EQ(Python("import numpy as np; a = np.loadtxt('" + path +
                     "', delimiter='\\t'); print(a.shape, ' '.join('%.15g' % v for v in "
                     "a.flatten()))"),
              "(3, 4) 1 5 3 4 5 6 1 2 5 7 0.1234567890123 -8");
    // The first row in the file is the grid's second.
    const std::string firstLine = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(std::count(firstLine.begin(), firstLine.end(), '\t'), 3) << firstLine;
}

TEST_F(MatrixFrame, EmptyCellsCountAsZero)
{
    TypeRow(0, {"1", "2", "3", "4"});
    // The second row gets three cells and its fourth stays blank, so the zero expected later can
    // come only from the conversion.
    Type(1, 0, "2", true);
    Type(1, 1, "3", true);
    Type(1, 2, "-5", true);
    // Leaving the grid, deleting a row and saving each write the grid into the matrix.
    frame->SGTableExit();
    PLCore::CSimpleMatrix out;
    int cols = 0, rows = 0;
    frame->GetMatrix(&out, cols, rows);
    EXPECT_EQ(Data(), (Rows{{1, 2, 3, 4}, {2, 3, -5, 0}}));
    frame->SGTable->setCurrentCell(0, 0);
    frame->ActionDeleteExecute();
    EXPECT_EQ(Data(), (Rows{{2, 3, -5, 0}}));
    ui.dialogs.pushFileAnswer(Path("zero.lim"));
    frame->ActionSaveExecute();
    // loadtxt turns a single row into a flat array, hence one list and not a list of lists.
    EXPECT_EQ(Python("import numpy as np; print(np.loadtxt('" + Path("zero.lim") +
                     "', delimiter='\\t').tolist())"),
              "[2.0, 3.0, -5.0, 0.0]");
}

TEST_F(MatrixFrame, TrailingRowFollowsTyping)
{
    // No Enter: the editor is still open, so the new trailing row must follow the keystroke
    // itself, not the commit. Emptying the cell again takes the extra row away.
    Type(0, 0, "1");
    EXPECT_EQ(GridRows(), 2);
    EXPECT_EQ(frame->SGTable->verticalHeaderItem(1)->text(), "2");
    QLineEdit* editor = OpenEditor();
    ASSERT_TRUE(editor);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(GridRows(), 1);
}

TEST_F(MatrixFrame, EnterMovesAlongTheRowThenToTheNextOne)
{
    Type(0, 0, "1", true);
    EXPECT_EQ(frame->SGTable->currentColumn(), 1);
    Type(0, 1, "2", true);
    Type(0, 2, "3", true);
    EXPECT_EQ(frame->SGTable->currentColumn(), 3);
    Type(0, 3, "4", true);
    EXPECT_EQ(frame->SGTable->currentRow(), 1);
    EXPECT_EQ(frame->SGTable->currentColumn(), 0);
    // Leaving the complete row wrote it into the matrix and told the owner at once.
    EXPECT_EQ(Data(), (Rows{{1, 2, 3, 4}}));
    EXPECT_EQ(changes, 1);
    // Leaving the grid tells it, and so does moving into a complete row.
    auto* elsewhere = new QLineEdit(owner.get());
    elsewhere->show();
    elsewhere->setFocus();
    EXPECT_EQ(changes, 2);
    // The row was complete already, and merely entering it counts as the third call, though no
    // value has changed.
    EditCell(0, 2);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(MatrixFrame, KeysOtherThanNumberCharactersNeverReachACell)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    // The filter judges single keys, not the whole text: "1a2" loses its letter and becomes "12".
    // Point and comma both pass, as do signs and e or E. Each case reuses the same cell, so the
    // leave check doesn't come into play.
    const Case cases[] = {{"a", ""}, {" ", ""}, {";", ""}, {"1a2", "12"},
                          {"-1.5e+3", "-1.5e+3"}, {"2,5E-1", "2,5E-1"}, {"x; 7", "7"}};
    for (const Case& c : cases) {
        Type(0, 0, c.typed);
        QLineEdit* editor = OpenEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text().toStdString(), c.shown) << c.typed;
    }
}

TEST_F(MatrixFrame, EnterOnALoneMinusInTheLastColumnEmptiesTheCell)
{
    Type(0, 0, "1", true);
    Type(0, 1, "2", true);
    Type(0, 2, "3", true);
    // A minus passes the key filter but is no number by itself. Enter in the last column must
    // check the cell before moving on: one message, an emptied cell, and the current row still 0
    // instead of 1.
    Type(0, 3, "-", true);
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"В ячейке некорректное значение!"});
    EXPECT_EQ(Cell(0, 3), "");
    EXPECT_EQ(frame->SGTable->currentRow(), 0);
}

TEST_F(MatrixFrame, LeavingABadCellReportsAndEmptiesIt)
{
    // "1e" consists of permitted keys but lacks its exponent, so it is caught only when the cell
    // is left. Moving to the next cell does that, and the message speaks of the previous cell,
    // unlike the one for Enter.
    Type(0, 0, "1e");
    EditCell(0, 1);
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"В предыдущей ячейке некорректное значение!"});
    EXPECT_EQ(Cell(0, 0), "");
}

TEST_F(MatrixFrame, ClearAsksOnlyWithData)
{
    // An empty matrix and an incomplete first row: no question.
    Type(0, 0, "1", true);
    // One cell of four was typed, so the row hasn't reached the matrix; it is the matrix, not the
    // grid, that decides whether to ask.
    frame->ActionClearExecute();
    EXPECT_TRUE(ui.dialogs.shown().empty());
    // With data: asked; No keeps it, Yes clears it and tells the owner.
    Set({{1, 2, 3, 4}});
    ui.dialogs.pushAnswer(Platform::MsgResult::No);
    frame->ActionClearExecute();
    ASSERT_EQ(ui.dialogs.shown().size(), 1u);
    EXPECT_EQ(ui.dialogs.shown()[0].text, "Очистить весь список?");
    EXPECT_EQ(ui.dialogs.shown()[0].caption, "Подтвердите операцию");
    EXPECT_EQ(frame->RowCount(), 1);
    // Saved so that the check sees the one call made by the confirmed clear, whatever the earlier
    // steps added.
    const int before = changes;
    ui.dialogs.pushAnswer(Platform::MsgResult::Yes);
    frame->ActionClearExecute();
    EXPECT_EQ(frame->RowCount(), 0);
    EXPECT_EQ(GridRows(), 1);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(MatrixFrame, RowCommandsChangeTheGridOnlyDeleteTheMatrix)
{
    const Rows rows = {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}};
    Set(rows);
    // The first cell of each grid row, including the blank trailing one, which is why the expected
    // lists end in "".
    auto column0 = [this] {
        std::vector<std::string> cells;
        for (int r = 0; r < GridRows(); ++r)
            cells.push_back(Cell(r, 0).toStdString());
        return cells;
    };
    struct Case {
        int row;
        QAction* command;
        std::vector<std::string> after;
    };
    // The cases run in turn on one grid, each starting from what the last left: 1,2,3 becomes
    // 2,1,3 by moving row 1 up, returns to 1,2,3 by moving row 0 down, then turns into 1,3,2.
    // Reordering or dropping a case changes the later expectations. Insert puts the blank above
    // the selected row; on the trailing row it does nothing.
    const Case cases[] = {
        {1, frame->ActionMoveUp, {"2", "1", "3", ""}},
        {0, frame->ActionMoveUp, {"2", "1", "3", ""}},      // first row: nothing
        {0, frame->ActionMoveDown, {"1", "2", "3", ""}},
        {1, frame->ActionMoveDown, {"1", "3", "2", ""}},
        {2, frame->ActionMoveDown, {"1", "3", "2", ""}},    // last data row
        {3, frame->ActionMoveUp, {"1", "3", "2", ""}},      // trailing row
        {1, frame->ActionInsert, {"1", "", "3", "2", ""}},
        {4, frame->ActionInsert, {"1", "", "3", "2", ""}},  // trailing row
    };
    for (const Case& c : cases) {
        Select(c.row);
        c.command->trigger();
        EXPECT_EQ(column0(), c.after) << c.row;
        EXPECT_EQ(Data(), rows);
        EXPECT_EQ(changes, 0);
    }
    EXPECT_EQ(frame->SGTable->verticalHeaderItem(4)->text(), "5");
    // Delete: the grid into the matrix (the inserted blank row gives zeros), then OnChange.
    Select(2);
    frame->ActionDeleteExecute();
    // Row 2 held "3". The inserted row still looks blank in the grid although the matrix now has
    // zeros for it, and the matrix has also taken over the grid's moved order.
    EXPECT_EQ(column0(), (std::vector<std::string>{"1", "", "2", ""}));
    EXPECT_EQ(frame->SGTable->currentRow(), 2);
    EXPECT_EQ(Data(), (Rows{{1, 2, 3, 4}, {0, 0, 0, 0}, {2, 3, 4, 5}}));
    EXPECT_EQ(changes, 1);
    Select(3);
    frame->ActionDeleteExecute(); // the trailing row stays
    EXPECT_EQ(GridRows(), 4);
    EXPECT_EQ(changes, 1);
}

// Fault: a file that could not be written was dropped without a word.
TEST_F(MatrixFrame, AFileThatCannotBeWrittenIsReported)
{
    Set({{1, 2, 3, 4}});
    // The folder doesn't exist, so the write fails whatever rights the user running the tests has.
    ui.dialogs.pushFileAnswer(Path("no such folder/line.lim"));
    frame->ActionSaveExecute();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Ошибка доступа к файлу!"});
}

TEST_F(MatrixFrame, SavingABadCellWritesNothing)
{
    Set({{1, 2, 3, 4}});
    // Setting the item's text directly goes round the key filter and the leave check, so the bad
    // text is still there when saving converts the grid.
    frame->SGTable->item(0, 2)->setText("1e");
    ui.dialogs.pushFileAnswer(Path("bad.lim"));
    frame->ActionSaveExecute();
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Данные несоответствующего формата!"});
    struct stat st {};
    // stat must fail: not even an empty file may be left behind.
    EXPECT_NE(::stat(Path("bad.lim").c_str(), &st), 0);
}

// Fault: a grid that did not convert whole gave the owner partly new, partly stale rows.
TEST_F(MatrixFrame, AGridThatDoesNotConvertKeepsTheLastWholeTable)
{
    const Rows rows = {{1, 2, 3, 4}, {2, 3, 4, 5}};
    Set(rows);
    // A valid edit in the first row ahead of a bad cell in the second: a conversion that stored
    // values as it went would already have replaced 1 with 0.5.
    frame->SGTable->item(0, 0)->setText("0.5");
    frame->SGTable->item(1, 1)->setText("-");
    frame->SGTable->setRowCount(4); // a third row begun and the trailing row
    frame->SGTable->setItem(2, 0, new QTableWidgetItem("9"));
    PLCore::CSimpleMatrix out;
    int cols = 0, n = 0;
    frame->GetMatrix(&out, cols, n);
    // Two rows, not the three in the grid: the count returned belongs to the kept table, so count
    // and data agree.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Data(), rows);
    EXPECT_EQ(out.Rows(), 2u);
    EXPECT_EQ(out.GetValue(0, 0), 1.0);
    EXPECT_EQ(frame->WriteToMatrixFromStringGrid(), -1);
    // Once the cell is a number the grid is taken whole.
    frame->SGTable->item(1, 1)->setText("3.5");
    frame->GetMatrix(&out, cols, n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Data(), (Rows{{0.5, 2, 3, 4}, {2, 3.5, 4, 5}, {9, 0, 0, 0}}));
}

TEST_F(MatrixFrame, SortingIsAscendingAndStable)
{
    // The two rows with 5 are told apart by their second column, 1 and 3, and must stay in that
    // order. Sorting by column 1 afterwards, where the values 1 to 4 are distinct, brings back the
    // starting order.
    Set({{5, 1, 0, 0}, {1, 2, 0, 0}, {5, 3, 0, 0}, {-2, 4, 0, 0}});
    EXPECT_EQ(frame->SortMatrix(0), 0);
    EXPECT_EQ(Data(), (Rows{{-2, 4, 0, 0}, {1, 2, 0, 0}, {5, 1, 0, 0}, {5, 3, 0, 0}}));
    frame->SortMatrix(1);
    EXPECT_EQ(Data(), (Rows{{5, 1, 0, 0}, {1, 2, 0, 0}, {5, 3, 0, 0}, {-2, 4, 0, 0}}));
}

} // namespace
