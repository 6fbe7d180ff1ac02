/*
 * An editable number grid with a toolbar to load, save, insert, delete, move and clear rows. The
 * data exist twice, as text in SGTable and as numbers in m_Matrix: WriteToStringGridFromMatrix
 * fills the grid, WriteToMatrixFromStringGrid parses it back. The grid has one row more than the
 * data, a trailing row for typing, which the conversion and the row commands leave out. m_PrevRow,
 * m_PrevCol and m_EnterValue remember the cell last entered, so that SGTableSelectCell can check
 * it once it is left. The owner hears of changes through OnChange and fetches the numbers with
 * GetMatrix.
 */
#include "MatrixFrame.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <stdexcept>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/PageText.h"
#include "OrbelanComponents/NumberGrid.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"

namespace SheetFltLimitLines {

using DiagramKit::PageText::QTr;

namespace {

constexpr int kRowHeight = 20;
constexpr int kNumberWidth = 27;
constexpr int kColumnWidth = 64;

// The pictures of the seven commands, drawn: 0 open, 1 save, 2 insert, 3 delete, 4 up,
// 5 down, 6 clear.
QIcon CommandPicture(int index)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    switch (index) {
    case 0: // a folder
        p.setPen(QPen(QColor(120, 90, 0), 1));
        p.setBrush(QColor(240, 200, 80));
        p.drawRect(1, 5, 13, 9);
        p.drawRect(1, 3, 5, 2);
        break;
    case 1: // a disk
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(2, 2, 12, 12);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 8, 5);
        break;
    case 2: // a row and a plus
    case 3: // a row and a cross
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(1, 5, 10, 6);
        p.setPen(QPen(index == 2 ? QColor(0, 140, 0) : QColor(200, 0, 0), 2));
        // Insert and delete share the row drawn above and differ only in the sign and its colour.
        if (index == 2) {
            p.drawLine(12, 4, 12, 12);
            p.drawLine(8, 8, 15, 8);
        } else {
            p.drawLine(9, 4, 15, 12);
            p.drawLine(15, 4, 9, 12);
        }
        break;
    case 4: // an arrow up
    case 5: // an arrow down
    {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 100, 180));
        const bool up = index == 4;
        // Up has its tip at y 2 and its base at y 9, down its tip at y 14 and its base at y 7. The
        // shaft below starts at 9 or at 2 and so meets the base on its flat side.
        const QPointF arrow[] = {{8, up ? 2.0 : 14.0}, {2, up ? 9.0 : 7.0}, {14, up ? 9.0 : 7.0}};
        p.drawPolygon(arrow, 3);
        p.drawRect(6, up ? 9 : 2, 4, 5);
        break;
    }
    default: // a sheet wiped
        p.setPen(QPen(ink, 1));
        p.setBrush(Qt::white);
        p.drawRect(3, 1, 10, 14);
        p.setPen(QPen(QColor(200, 0, 0), 2));
        p.drawLine(2, 14, 14, 2);
        break;
    }
    return QIcon(pixmap);
}

// Blank text is no number here, whereas CellValue reads an empty cell as 0. Anything else is
// decided by whether StrToDouble throws.
bool IsNumber(const QString& text)
{
    if (text.trimmed().isEmpty())
        return false;
    try {
        DiagramKit::StrToDouble(text.toStdString().c_str());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

TFrameMatrix::TFrameMatrix(QWidget* owner)
    : QWidget(owner), m_Matrix(std::make_unique<PLCore::CSimpleMatrix>())
{
    setObjectName(QStringLiteral("FrameMatrix"));
    resize(290, 205);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    DockTop = new QWidget(this);
    DockTop->setObjectName(QStringLiteral("DockTop"));
    DockTop->setFixedHeight(26);
    auto* dockLayout = new QVBoxLayout(DockTop);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    TBXToolbar1 = new QToolBar(DockTop);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setMovable(false);
    TBXToolbar1->setFloatable(false);
    TBXToolbar1->setIconSize(QSize(16, 16));
    dockLayout->addWidget(TBXToolbar1);
    layout->addWidget(DockTop);

    // Takes the action by reference, so each call fills the member it is given.
    auto makeAction = [this](QAction*& action, const char* name, const char* caption, int image,
                             const QKeySequence& shortcut, void (TFrameMatrix::*handler)()) {
        action = new QAction(CommandPicture(image), QTr(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QTr(caption));
        action->setShortcut(shortcut);
        // The shortcuts work only while the focus is in this frame or a child of it, so Ctrl+S and
        // the like stay free elsewhere in the window. For this the action must also be added to
        // the frame itself, not just to the toolbar.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    makeAction(ActionOpen, "ActionOpen", "Открыть данные из файла", 0,
               QKeySequence(Qt::CTRL | Qt::Key_O), &TFrameMatrix::ActionOpenExecute);
    makeAction(ActionSave, "ActionSave", "Сохранить данные в файл", 1,
               QKeySequence(Qt::CTRL | Qt::Key_S), &TFrameMatrix::ActionSaveExecute);
    makeAction(ActionInsert, "ActionInsert", "Вставить строку", 2,
               QKeySequence(Qt::CTRL | Qt::Key_Insert), &TFrameMatrix::ActionInsertExecute);
    makeAction(ActionDelete, "ActionDelete", "Удалить строку", 3,
               QKeySequence(Qt::CTRL | Qt::Key_Delete), &TFrameMatrix::ActionDeleteExecute);
    makeAction(ActionMoveUp, "ActionMoveUp", "Сдвинуть строку вверх", 4,
               QKeySequence(Qt::CTRL | Qt::Key_Up), &TFrameMatrix::ActionMoveUpExecute);
    makeAction(ActionMoveDown, "ActionMoveDown", "Сдвинуть строку вниз", 5,
               QKeySequence(Qt::CTRL | Qt::Key_Down), &TFrameMatrix::ActionMoveDownExecute);
    makeAction(ActionClear, "ActionClear", "Очистить список", 6,
               QKeySequence(Qt::CTRL | Qt::Key_R), &TFrameMatrix::ActionClearExecute);
    TBXToolbar1->addAction(ActionOpen);
    TBXToolbar1->addAction(ActionSave);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActionInsert);
    TBXToolbar1->addAction(ActionDelete);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActionMoveUp);
    TBXToolbar1->addAction(ActionMoveDown);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActionClear);

    // The single row is the trailing one: no data yet.
    SGTable = new QTableWidget(1, m_ColCount, this);
    SGTable->setObjectName(QStringLiteral("SGTable"));
    SGTable->setFocusPolicy(Qt::ClickFocus);
    SGTable->setFrameShape(QFrame::NoFrame);
    OrbComp::UseRowNumberHeader(SGTable);
    SGTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    // CurrentChanged opens the editor as soon as a cell becomes current, so typing needs no extra
    // key or click.
    SGTable->setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed |
                             QAbstractItemView::DoubleClicked |
                             QAbstractItemView::SelectedClicked);
    SGTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
    SGTable->verticalHeader()->setFixedWidth(kNumberWidth);
    SGTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SGTable->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    SGTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* cells = new OrbComp::TNumberCellDelegate(this);
    // The delegate's three callbacks lead to the SGTable methods at the end: which keys are let
    // in, what Enter does and what follows an edit.
    cells->KeyTest = [this](int key, const QString& text) { return SGTableKeyPress(key, text); };
    cells->OnEnter = [this](const QString& text) { SGTableEnter(text); };
    cells->OnEdited = [this](const QString& text) { SGTableSetEditText(text); };
    SGTable->setItemDelegate(cells);
    layout->addWidget(SGTable, 1);
    connect(SGTable, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) {
                // Qt reports -1 when no cell is current, and there is nothing to check or remember
                // then.
                if (row >= 0 && col >= 0)
                    SGTableSelectCell(row, col);
            });
    // The grid (or its cell editor) lost the focus to another widget. A window on its way out
    // (hidden, or taken down with its parent) tells nobody.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The cell editor is a descendant of the grid, so focus passing between the two does not
        // count as leaving.
        auto inGrid = [this](QWidget* w) { return w && (w == SGTable || SGTable->isAncestorOf(w)); };
        if (inGrid(old) && !inGrid(now) && isVisible() && !window()->isHidden())
            SGTableExit();
    });
    // The title of the number column sits in the grid's corner.
    if (auto* corner = SGTable->findChild<QAbstractButton*>()) {
        m_Corner = new QLabel(corner);
        m_Corner->setObjectName(QStringLiteral("NumberTitle"));
        m_Corner->move(1, 2);
    }
    // Title 0 belongs to the number column, so title c + 1 stands above grid column c.
    m_Titles.resize(1);
    SetRowNumbers();
}

TFrameMatrix::~TFrameMatrix() = default;

// A cell that was never written has no item and reads as empty text.
QString TFrameMatrix::CellText(int row, int col) const
{
    const QTableWidgetItem* item = SGTable->item(row, col);
    return item ? item->text() : QString();
}

void TFrameMatrix::SetCellText(int row, int col, const QString& text)
{
    QTableWidgetItem* item = SGTable->item(row, col);
    if (!item) {
        // Empty text needs no item, since CellText gives the same answer without one.
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        SGTable->setItem(row, col, item);
    }
    item->setText(text);
}

// An empty cell is valid and gives 0. Text that cannot be parsed gives false, with value left at 0
// because StrToDouble throws before the assignment.
bool TFrameMatrix::CellValue(int row, int col, double& value) const
{
    const QString text = CellText(row, col);
    value = 0.0;
    if (text.isEmpty())
        return true;
    try {
        value = DiagramKit::StrToDouble(text.toStdString().c_str());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TFrameMatrix::ShowError(const char* text)
{
    OrbComp::ShowGridError(parentWidget() ? parentWidget() : this, QTr("Ошибка"), QTr(text));
}

// The row count comes from the argument, not from the source: only cells that exist in both are
// copied, and a null source copies none. Changed is not called here, unlike in ClearMatrix and
// LoadFromFileToMatrix.
void TFrameMatrix::SetMatrix(PLCore::CSimpleMatrix* source, int rows)
{
    m_ColCount = 4;
    m_RowCount = std::max(rows, 0);
    m_Matrix->SetSize(4, static_cast<std::uint32_t>(m_RowCount));
    for (int r = 0; source && r < m_RowCount && r < static_cast<int>(source->Rows()); ++r)
        for (int c = 0; c < 4 && c < static_cast<int>(source->Cols()); ++c)
            m_Matrix->SetValue(c, r, source->GetValue(c, r));
    WriteToStringGridFromMatrix();
}

void TFrameMatrix::GetMatrix(PLCore::CSimpleMatrix* target, int& cols, int& rows)
{
    // The grid may hold edits not converted yet. If a cell is no number the conversion changes
    // nothing, and the caller gets the last whole table with the row count that belongs to it.
    WriteToMatrixFromStringGrid();
    cols = m_ColCount;
    rows = m_RowCount;
    if (!target)
        return;
    PLCore::CopyCustomMatrix(m_Matrix.get(), target);
}

// Starts from a new, empty matrix of four columns. Writing it back leaves the grid with just the
// blank trailing row, and the owner is told. The question to the user is asked in
// ActionClearExecute, not here.
void TFrameMatrix::ClearMatrix()
{
    m_Matrix = std::make_unique<PLCore::CSimpleMatrix>();
    m_Matrix->SetSize(4, 0);
    m_ColCount = 4;
    m_RowCount = 0;
    WriteToStringGridFromMatrix();
    Changed();
}

int TFrameMatrix::LoadFromFileToMatrix(const std::string& fileName)
{
    // Read into a local table, so that a file turned down on the way leaves both the matrix and
    // the grid as they were.
    PLCore::CSimpleMatrix table;
    int result = PLCore::LoadCustomMatrixFromFile(&table, fileName.c_str(), nullptr, 0, true);
    // A file without a row of numbers is no limit-line table either.
    if (result == -4)
        return -6;
    if (result == -2)
        result = 0; // a digest that does not match: the data are loaded all the same
    if (result != 0)
        return result;
    const int R = static_cast<int>(table.Rows());
    const int C = static_cast<int>(table.Cols());
    // Four columns are ready segments, and one row will do. Two columns are points of a line, and
    // it takes two points to make a segment.
    if (!((C == 2 || C == 4) && R >= 1 && (C == 4 || R >= 2)))
        return -6;
    auto segments = std::make_unique<PLCore::CSimpleMatrix>();
    if (C == 4) {
        PLCore::CopyCustomMatrix(&table, segments.get());
    } else {
        // Each pair of neighbouring points becomes one segment, so R points give R - 1 rows: start
        // and end of column 0, then start and end of column 1. The points (1, 10), (2, 20), (3,
        // 15) become the rows 1, 2, 10, 20 and 2, 3, 20, 15.
        segments->SetSize(4, static_cast<std::uint32_t>(R - 1));
        for (int i = 0; i + 1 < R; ++i) {
            segments->SetValue(0, i, table.GetValue(0, i));
            segments->SetValue(1, i, table.GetValue(0, i + 1));
            segments->SetValue(2, i, table.GetValue(1, i));
            segments->SetValue(3, i, table.GetValue(1, i + 1));
        }
    }
    // From here on nothing can be turned down. The counts must follow the new matrix before the
    // grid is written, as its size is taken from them.
    m_Matrix = std::move(segments);
    m_ColCount = 4;
    m_RowCount = static_cast<int>(m_Matrix->Rows());
    if (SGTable->columnCount() != m_ColCount)
        SGTable->setColumnCount(m_ColCount);
    WriteToStringGridFromMatrix();
    Changed();
    return 0;
}

// Writes m_Matrix and not the grid, so the caller converts the grid first if edits are to be
// included.
int TFrameMatrix::SaveToFileFromMatrix(const std::string& fileName)
{
    return PLCore::SaveCustomMatrixToFile(m_Matrix.get(), fileName.c_str(), nullptr, 0);
}

// Only shows or hides the two move commands; no row is reordered here.
void TFrameMatrix::SetSorting(bool sorting)
{
    ActionMoveUp->setVisible(!sorting);
    ActionMoveDown->setVisible(!sorting);
}

// Bubble sort, ascending by one column, on m_Matrix alone; the grid keeps its order. The strict
// comparison leaves rows with equal keys in their old order. A column outside the matrix sorts
// nothing.
int TFrameMatrix::SortMatrix(int column)
{
    const int rows = std::min<int>(m_RowCount, static_cast<int>(m_Matrix->Rows()));
    const int cols = std::min<int>(m_ColCount, static_cast<int>(m_Matrix->Cols()));
    if (column < 0 || column >= cols)
        return 0;
    // After pass i the last i + 1 rows are in place, hence the shrinking inner bound. Keys 3, 1, 2
    // become 1, 3, 2 and then 1, 2, 3 in the first pass.
    for (int i = 0; i + 1 < rows; ++i)
        for (int j = 1; j < rows - i; ++j)
            if (m_Matrix->GetValue(column, j - 1) > m_Matrix->GetValue(column, j))
                for (int c = 0; c < cols; ++c) {
                    // The rows are compared once, before this loop, so swapping the key column on
                    // the way does not disturb the rest of the exchange.
                    const double a = m_Matrix->GetValue(c, j - 1);
                    m_Matrix->SetValue(c, j - 1, m_Matrix->GetValue(c, j));
                    m_Matrix->SetValue(c, j, a);
                }
    return 0;
}

// Numbers the trailing row too. The labels are made afresh for the whole grid, so this is called
// after a change to the number or order of rows.
void TFrameMatrix::SetRowNumbers()
{
    QStringList numbers;
    for (int r = 0; r < SGTable->rowCount(); ++r)
        numbers << QString::number(r + 1);
    SGTable->setVerticalHeaderLabels(numbers);
}

void TFrameMatrix::SetColumnCount(int n)
{
    if (n <= 0)
        return;
    m_ColCount = n;
    SGTable->setColumnCount(n);
    for (int c = 0; c < n; ++c)
        SGTable->setColumnWidth(c, kColumnWidth);
    // The rows the grid and the counts name stay addressable.
    m_Matrix->SetSize(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(m_RowCount));
    // Titles may have been set before their columns existed, so the stored ones are put on again.
    // Index 0 is skipped, as the corner does not depend on the column count.
    for (int c = 1; c <= n; ++c)
        if (static_cast<std::size_t>(c) < m_Titles.size())
            SetTitles(c, m_Titles[static_cast<std::size_t>(c)]);
}

void TFrameMatrix::SetTitles(int column, const std::string& text)
{
    if (column < 0)
        return;
    if (static_cast<std::size_t>(column) >= m_Titles.size())
        m_Titles.resize(static_cast<std::size_t>(column) + 1);
    // Kept even when the grid has no such column yet; SetColumnCount shows it once the column is
    // there.
    m_Titles[static_cast<std::size_t>(column)] = text;
    if (column == 0) {
        if (m_Corner) {
            m_Corner->setText(QString::fromStdString(text));
            m_Corner->adjustSize();
        }
        return;
    }
    if (column - 1 < SGTable->columnCount())
        SGTable->setHorizontalHeaderItem(column - 1,
                                         new QTableWidgetItem(QString::fromStdString(text)));
}

std::string TFrameMatrix::Title(int column) const
{
    return column >= 0 && static_cast<std::size_t>(column) < m_Titles.size()
               ? m_Titles[static_cast<std::size_t>(column)]
               : std::string();
}

void TFrameMatrix::Changed()
{
    if (OnChange)
        OnChange(this);
}

void TFrameMatrix::InsertBlankRow()
{
    // While the grid's signals are blocked, currentCellChanged cannot run SGTableSelectCell on a
    // grid that is being changed.
    const QSignalBlocker block(SGTable);
    SGTable->insertRow(SGTable->rowCount());
}

// Looks only for text in each cell, not for whether it is a number. An index outside the grid
// counts as not complete.
bool TFrameMatrix::RowIsCompleted(int row) const
{
    if (row < 0 || row >= SGTable->rowCount())
        return false;
    for (int c = 0; c < SGTable->columnCount(); ++c)
        if (CellText(row, c).isEmpty())
            return false;
    return true;
}

int TFrameMatrix::WriteToStringGridFromMatrix()
{
    const QSignalBlocker block(SGTable);
    if (SGTable->columnCount() != m_ColCount)
        SGTable->setColumnCount(m_ColCount);
    // One row more than the data, for the trailing row.
    SGTable->setRowCount(m_RowCount + 1);
    for (int c = 0; c < m_ColCount; ++c)
        SetCellText(0, c, QString());
    // The counts and the matrix may differ in size; only cells present in both are written.
    const int rows = std::min<int>(m_RowCount, static_cast<int>(m_Matrix->Rows()));
    const int cols = std::min<int>(m_ColCount, static_cast<int>(m_Matrix->Cols()));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            SetCellText(r, c,
                        QString::fromStdString(Platform::FloatToStrF(
                            m_Matrix->GetValue(c, r), Platform::FloatFormat::General, 15, 0)));
    // The trailing row may have held data before. When five rows shrink to two, grid row 2 still
    // carries its old numbers and would look like a typed row.
    for (int c = 0; c < m_ColCount; ++c)
        SetCellText(m_RowCount, c, QString());
    SetRowNumbers();
    return 0;
}

int TFrameMatrix::WriteToMatrixFromStringGrid()
{
    // Every row above the trailing row is a data row, also one only partly filled. The grid is
    // converted whole into a new table first: a cell that is no number leaves the last whole
    // table in place.
    const int rows = std::max(SGTable->rowCount() - 1, 0);
    auto table = std::make_unique<PLCore::CSimpleMatrix>();
    table->SetSize(static_cast<std::uint32_t>(m_ColCount), static_cast<std::uint32_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m_ColCount; ++c) {
            double value = 0.0;
            // An empty cell passes as 0, so a row typed as 5, blank, 7, blank is stored as 5, 0,
            // 7, 0.
            if (!CellValue(r, c, value))
                return -1;
            table->SetValue(c, r, value);
        }
    // Matrix and row count are replaced together and only after the last cell was read, so they
    // stay in step.
    m_Matrix = std::move(table);
    m_RowCount = rows;
    return 0;
}

// ---------------------------------------------------------------- commands

void TFrameMatrix::ActionOpenExecute()
{
    Platform::FileDialogRequest request;
    request.owner = parentWidget();
    request.initialDir = m_InitialDir;
    request.filter = m_Filter;
    const std::optional<std::string> name = Platform::Dialogs::chooseFile(request);
    // No name means the dialog was cancelled.
    if (!name)
        return;
    const int result = LoadFromFileToMatrix(*name);
    if (result == 0)
        WriteToStringGridFromMatrix();
    else if (result == -1)
        ShowError("Ошибка доступа к файлу!");
    else if (result == -6)
        ShowError("Несовместимый формат файла!");
}

void TFrameMatrix::ActionSaveExecute()
{
    Platform::FileDialogRequest request;
    request.save = true;
    request.owner = parentWidget();
    request.initialDir = m_InitialDir;
    request.filter = m_Filter;
    request.defaultExt = m_DefaultExt;
    request.confirmOverwrite = true;
    const std::optional<std::string> name = Platform::Dialogs::chooseFile(request);
    if (!name)
        return;
    // The file is written from m_Matrix, so the grid must be converted first. One cell that is no
    // number stops the save before a file is touched.
    if (WriteToMatrixFromStringGrid() != 0) {
        ShowError("Данные несоответствующего формата!");
        return;
    }
    // The file gets its rows ordered by the first column, while the grid on screen stays as typed.
    SortMatrix(0);
    // A file that cannot be created is said so, not dropped.
    if (SaveToFileFromMatrix(*name) == -1)
        ShowError("Ошибка доступа к файлу!");
}

void TFrameMatrix::ActionInsertExecute()
{
    const int r = SGTable->currentRow();
    // The trailing row is blank already, so nothing is inserted above it. No current cell gives
    // -1.
    if (r < 0 || r >= SGTable->rowCount() - 1)
        return;
    const int col = std::max(SGTable->currentColumn(), 0);
    {
        // The current cell is now the blank one: nothing was left.
        const QSignalBlocker block(SGTable);
        SGTable->insertRow(r);
        SGTable->setCurrentCell(r, col);
    }
    // With the signals blocked SGTableSelectCell did not run, so the remembered cell is set by
    // hand. An entry value of 0 matches how a blank cell reads, and leaving it untouched is then
    // no change.
    m_PrevRow = r;
    m_PrevCol = col;
    m_EnterValue = 0.0;
    SetRowNumbers();
}

void TFrameMatrix::ActionDeleteExecute()
{
    const int r = SGTable->currentRow();
    // The trailing row must stay, since the conversion takes every row above the last one for
    // data.
    if (r < 0 || r >= SGTable->rowCount() - 1)
        return;
    const int col = std::max(SGTable->currentColumn(), 0);
    {
        const QSignalBlocker block(SGTable);
        SGTable->removeRow(r);
        SGTable->setCurrentCell(std::min(r, SGTable->rowCount() - 1), col);
    }
    // Another row has moved up into this place, so its number becomes the entry value. With the
    // old one, just leaving the cell would look like an edit.
    m_PrevRow = SGTable->currentRow();
    m_PrevCol = col;
    CellValue(m_PrevRow, m_PrevCol, m_EnterValue);
    SetRowNumbers();
    // Converted before the owner is told, so that a handler of OnChange finds the row gone.
    WriteToMatrixFromStringGrid();
    Changed();
}

void TFrameMatrix::SwapRows(int a, int b)
{
    const QSignalBlocker block(SGTable);
    for (int c = 0; c < SGTable->columnCount(); ++c) {
        // takeItem hands over ownership without deleting. Both cells are emptied before either is
        // filled, because setItem deletes an item it finds in the cell. A null item stands for an
        // empty cell, and the target then simply stays empty.
        QTableWidgetItem* first = SGTable->takeItem(a, c);
        QTableWidgetItem* second = SGTable->takeItem(b, c);
        if (first)
            SGTable->setItem(b, c, first);
        if (second)
            SGTable->setItem(a, c, second);
    }
    SetRowNumbers();
}

void TFrameMatrix::ActionMoveUpExecute()
{
    const int r = SGTable->currentRow();
    // With four data rows and the trailing one, rows 1 to 3 can move up; row 0 has nothing above
    // it, and row 4 is the trailing row.
    if (r >= 1 && r < SGTable->rowCount() - 1)
        SwapRows(r, r - 1);
}

void TFrameMatrix::ActionMoveDownExecute()
{
    const int r = SGTable->currentRow();
    // In the same grid rows 0 to 2 can move down. Row 3 would change places with the trailing row,
    // which has to stay last.
    if (r >= 0 && r + 2 < SGTable->rowCount())
        SwapRows(r, r + 1);
}

void TFrameMatrix::ActionClearExecute()
{
    // m_RowCount dates from the last conversion and can be 0 while a first row is already typed,
    // so the grid's row 0 is looked at as well. With neither there is nothing to ask about.
    if (m_RowCount == 0 && !RowIsCompleted(0))
        return;
    Platform::MessageRequest request;
    request.owner = parentWidget() ? parentWidget()->window() : window();
    request.caption = QTr("Подтвердите операцию").toStdString();
    request.text = QTr("Очистить весь список?").toStdString();
    request.buttons = Platform::MsgButtons::YesNo;
    request.icon = Platform::MsgIcon::Question;
    if (Platform::Dialogs::showMessage(request) == Platform::MsgResult::Yes)
        ClearMatrix();
}

// ---------------------------------------------------------------- typing

bool TFrameMatrix::SGTableKeyPress(int key, const QString& text)
{
    return OrbComp::NumberKeyAccepted(key, text);
}

void TFrameMatrix::SGTableEnter(const QString& text)
{
    // IsNumber serves as the test for the typed text, and the columns from 0 to m_ColCount - 1 are
    // the ones to move through.
    if (OrbComp::EnterInCell(SGTable, text, 0, m_ColCount - 1, IsNumber) == OrbComp::EEnter::Bad)
        ShowError("В ячейке некорректное значение!");
}

void TFrameMatrix::SGTableSetEditText(const QString& text)
{
    const int row = SGTable->currentRow();
    const int col = SGTable->currentColumn();
    if (row < 0 || col < 0)
        return;
    // The row numbers are renewed only when the helper reports true for an edit of the trailing
    // row.
    if (OrbComp::TrailingRowEdited(SGTable, row, col, text))
        SetRowNumbers();
}

// Runs when another cell becomes current and looks back at the one just left: text that is no
// number is reported and wiped, a changed number in a complete row has the whole grid converted.
// The new cell is then remembered along with its number on entry.
void TFrameMatrix::SGTableSelectCell(int row, int col)
{
    bool wrote = false; // a changed complete row was left and the grid converted whole
    if (row != m_PrevRow || col != m_PrevCol) {
        double left = 0.0;
        // Rows or columns may have gone since the cell was remembered, so its place is checked
        // before it is read.
        if (m_PrevRow < SGTable->rowCount() && m_PrevCol < SGTable->columnCount() &&
            !CellValue(m_PrevRow, m_PrevCol, left)) {
            ShowError("В предыдущей ячейке некорректное значение!");
            const QSignalBlocker block(SGTable);
            SetCellText(m_PrevRow, m_PrevCol, QString());
        } else {
            m_PrevValue = left;
            // A cell entered with 5 and left with 7 counts as changed. The conversion still waits
            // until each cell of that row has text, so a half-typed row does not reach m_Matrix
            // from here.
            if (m_PrevValue != m_EnterValue && m_PrevRow < SGTable->rowCount() &&
                RowIsCompleted(m_PrevRow))
                wrote = WriteToMatrixFromStringGrid() == 0;
            // A new cell that holds no number counts as 0.
            double entered = 0.0;
            if (!CellValue(row, col, entered))
                entered = 0.0;
            m_EnterValue = entered;
            m_PrevCol = col;
            m_PrevRow = row;
        }
    }
    // The owner hears of a row typed complete at once, not only when the grid is left.
    if (wrote || RowIsCompleted(row))
        Changed();
}

// The matrix is not converted here; GetMatrix does that when the owner asks for the data.
void TFrameMatrix::SGTableExit()
{
    Changed();
}

} // namespace SheetFltLimitLines
