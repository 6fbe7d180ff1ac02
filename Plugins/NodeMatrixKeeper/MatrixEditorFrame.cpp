/*
 * Builds and runs an editor for a table of doubles: a grid with a side toolbar, an info label and
 * OK and Cancel. Outside code reaches the cells through Matrix(), whose calls land in SetSize,
 * SetValue and GetValue, while typing arrives through the hooks of the cell delegate; both paths
 * meet in the grid's items. An item filled by SetValue keeps the exact number beside its rounded
 * text, so display rounding costs nothing until the user retypes the cell. Row actions end in
 * RefreshHeadings, which renumbers the rows, keeps the last one blank and updates the actions.
 * Display factors and precisions have to be set before the values they shape.
 */
#include "MatrixEditorFrame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

#include "FlowCore/CommonLib.h"
#include "FlowCore/Export.h"
#include "FlowCoreGui/Pictures.h"
#include "MatrixFiles.h"
#include "NodeKit/NodeKit.h"
#include "OrbelanCommon/GuiLibrary.h"
#include "OrbelanCommon/Utilities.h"
#include "OrbelanComponents/NumberGrid.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/Dialogs.h"
#include "Platform/Numbers.h"

namespace MatrixKeeper {

namespace {

constexpr int kInfoWidth = 156;
// A cell's stored value and the text it was shown as: the value stands while the text does.
constexpr int kStoredValueRole = Qt::UserRole;
constexpr int kStoredTextRole = Qt::UserRole + 1;

constexpr auto& Tr = OrbComp::QTrIn<PLOTARA_DOMAIN>;

} // namespace

// Adapter that lets matrix readers and copiers work on the frame, which is a widget and not itself
// an ICustomMatrix. It holds no data: calls go to the frame's virtual methods, so an override in a
// derived frame is honoured here too.
class TFrameEditMatrix::CMatrixView : public PLCore::ICustomMatrix<double> {
public:
    explicit CMatrixView(TFrameEditMatrix* frame) : m_frame(frame) {}
    virtual ~CMatrixView() = default;
    int SetSize(std::uint32_t cols, std::uint32_t rows) override { return m_frame->SetSize(cols, rows); }
    std::uint32_t Rows() const override { return m_frame->Rows(); }
    std::uint32_t Cols() const override { return m_frame->Cols(); }
    double GetValue(std::uint32_t col, std::uint32_t row) const override
    {
        return m_frame->GetValue(col, row);
    }
    int SetValue(std::uint32_t col, std::uint32_t row, double value) override
    {
        return m_frame->SetValue(col, row, value);
    }

private:
    // Not owned. The frame owns this view through m_view, so the pointer stays good for the view's
    // whole life.
    TFrameEditMatrix* m_frame;
};

// Builds the widgets in code, then the actions, then the signal connections. The order matters at
// the end: RefreshHeadings touches the grid, ActionDelete and ActionFrequency, and the action
// pointers are null until makeAction has filled them. The view may take `this` in the initializer
// list because its constructor only stores the pointer.
TFrameEditMatrix::TFrameEditMatrix(QWidget* owner)
    : QWidget(owner), m_view(std::make_unique<CMatrixView>(this))
{
    setObjectName(QStringLiteral("FrameEditMatrix"));
    setMinimumSize(210, 180);
    resize(443, 280);
    QFont base = font();
    base.setFamily(QString::fromUtf8(PLCore::GetBaseFontName()));
    setFont(base);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* panelMain = new QWidget(this);
    panelMain->setObjectName(QStringLiteral("PanelMain"));
    auto* mainLayout = new QHBoxLayout(panelMain);
    mainLayout->setContentsMargins(5, 5, 5, 5);
    LabelInfo = new QLabel(panelMain);
    LabelInfo->setObjectName(QStringLiteral("LabelInfo"));
    LabelInfo->setFixedWidth(kInfoWidth);
    LabelInfo->setWordWrap(true);
    LabelInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelInfo->setVisible(false);
    mainLayout->addWidget(LabelInfo);

    // Two table rows mean one data row plus the blank trailing row, the smallest size the row
    // actions leave behind.
    StringGrid = new QTableWidget(2, 1, panelMain);
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    OrbComp::UseRowNumberHeader(StringGrid);
    // The delegate owns the cell editor, so typing rules are plugged in as callbacks: a key is
    // tested first, text changes are reported while editing, and the commit hook decides whether
    // the stored number survives.
    auto* cells = new OrbComp::TNumberCellDelegate(this);
    cells->KeyTest = [this](int key, const QString& text) { return KeyAccepted(key, text); };
    cells->OnEnter = [this](const QString& text) { EnterPressed(text); };
    cells->OnEdited = [this](const QString& text) { EditTextChanged(text); };
    // A text the user committed replaces the stored value, even when it reads the same.
    cells->OnCommitted = [this](const QModelIndex& index, bool typed) {
        // An editor closed without typing keeps the stored number. With a factor of 1 and 0.123456
        // shown as 0.12, opening and leaving the cell must not turn the value into 0.12.
        if (!typed)
            return;
        QAbstractItemModel* model = StringGrid->model();
        // An invalid QVariant in the value role makes GetValue fall through to parsing the text.
        model->setData(index, QVariant(), kStoredValueRole);
        model->setData(index, QVariant(), kStoredTextRole);
    };
    StringGrid->setItemDelegate(cells);
    StringGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid->verticalHeader()->setFixedWidth(25);
    StringGrid->verticalHeader()->setSectionsMovable(false);
    StringGrid->horizontalHeader()->setDefaultSectionSize(80);
    StringGrid->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    mainLayout->addWidget(StringGrid, 1);

    auto* dock = new QWidget(panelMain);
    dock->setObjectName(QStringLiteral("TBDock1"));
    auto* dockLayout = new QVBoxLayout(dock);
    dockLayout->setContentsMargins(2, 0, 0, 0);
    TBXToolbar1 = new QToolBar(dock);
    TBXToolbar1->setObjectName(QStringLiteral("TBXToolbar1"));
    TBXToolbar1->setOrientation(Qt::Vertical);
    TBXToolbar1->setMovable(false);
    TBXToolbar1->setFloatable(false);
    dockLayout->addWidget(TBXToolbar1);
    dockLayout->addStretch(1);
    mainLayout->addWidget(dock);
    layout->addWidget(panelMain, 1);

    auto* panelBottom = new QWidget(this);
    panelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottomLayout = new QHBoxLayout(panelBottom);
    bottomLayout->setContentsMargins(5, 5, 5, 5);
    ButtonOK = new QPushButton(Tr("ОК"), panelBottom);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonOK->setAutoDefault(false);
    ButtonCancel = new QPushButton(Tr("Отмена"), panelBottom);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // With autoDefault off on both buttons, a focused Cancel does not take over from OK as the
    // default button of a dialog.
    ButtonCancel->setAutoDefault(false);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(ButtonOK);
    bottomLayout->addSpacing(20);
    bottomLayout->addWidget(ButtonCancel);
    bottomLayout->addStretch(1);
    layout->addWidget(panelBottom);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });

    // Creates one action and stores it in the field passed by reference. The handler is a member
    // function pointer, so the toolbar button and the shortcut run the same method.
    auto makeAction = [this](QAction*& action, const char* name, const char* caption,
                             FlowGui::EPicture picture, const QKeySequence& shortcut,
                             void (TFrameEditMatrix::*handler)()) {
        action = new QAction(FlowGui::PictureIcon(picture), Tr(caption), this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(Tr(caption));
        action->setShortcut(shortcut);
        // The shortcut works while the focus is in the frame or a child such as the grid. Adding
        // the action to the frame itself is what ties it to that scope, so the keys do not fire
        // from unrelated widgets in the same window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    using FlowGui::EPicture;
    makeAction(ActionSave, "ActionSave", "Сохранить данные в файл", EPicture::Save,
               QKeySequence(Qt::CTRL | Qt::Key_S), &TFrameEditMatrix::ActionSaveExecute);
    makeAction(ActionOpen, "ActionOpen", "Открыть данные из файла", EPicture::Open,
               QKeySequence(Qt::CTRL | Qt::Key_O), &TFrameEditMatrix::ActionOpenExecute);
    makeAction(ActionMoveUp, "ActionMoveUp", "Сдвинуть строку вверх", EPicture::MoveUp,
               QKeySequence(Qt::CTRL | Qt::Key_Up), &TFrameEditMatrix::ActionMoveUpExecute);
    makeAction(ActionMoveDown, "ActionMoveDown", "Сдвинуть строку вниз", EPicture::MoveDown,
               QKeySequence(Qt::CTRL | Qt::Key_Down), &TFrameEditMatrix::ActionMoveDownExecute);
    makeAction(ActionInsert, "ActionInsert", "Вставить строку", EPicture::Add,
               QKeySequence(Qt::CTRL | Qt::Key_Insert), &TFrameEditMatrix::ActionInsertExecute);
    makeAction(ActionDelete, "ActionDelete", "Удалить строку", EPicture::Delete,
               QKeySequence(Qt::CTRL | Qt::Key_Delete), &TFrameEditMatrix::ActionDeleteExecute);
    makeAction(ActionClear, "ActionClear", "Очистить список", EPicture::ClearAll,
               QKeySequence(Qt::CTRL | Qt::Key_R), &TFrameEditMatrix::ActionClearExecute);
    makeAction(ActionFrequency, "ActionFrequency", "Установить текущее значение как центральное",
               EPicture::Center, QKeySequence(Qt::CTRL | Qt::Key_F),
               &TFrameEditMatrix::ActionFrequencyExecute);
    TBXToolbar1->addAction(ActionOpen);
    TBXToolbar1->addAction(ActionSave);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActionMoveUp);
    TBXToolbar1->addAction(ActionMoveDown);
    TBXToolbar1->addAction(ActionInsert);
    TBXToolbar1->addAction(ActionDelete);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActionClear);
    TBXToolbar1->addSeparator();
    TBXToolbar1->addAction(ActionFrequency);
    TBXToolbar1->setIconSize(QSize(16, 16));

    // Whether the centre action is available depends on the current row and on its text, so both
    // kinds of change recheck it. Code that blocks the grid's signals has to call
    // UpdateCenterAction itself, as RefreshHeadings does.
    connect(StringGrid, &QTableWidget::currentCellChanged, this,
            [this](int, int, int, int) { UpdateCenterAction(); });
    connect(StringGrid, &QTableWidget::cellChanged, this, [this](int, int) { UpdateCenterAction(); });
    RefreshHeadings();
}

// Defined here and not in the header because destroying m_view needs the complete CMatrixView,
// which only this source declares in full.
TFrameEditMatrix::~TFrameEditMatrix() = default;

PLCore::ICustomMatrix<double>* TFrameEditMatrix::Matrix() { return m_view.get(); }
const PLCore::ICustomMatrix<double>* TFrameEditMatrix::Matrix() const { return m_view.get(); }

// Adds the header line to the table's own rows: three data rows make four table rows with the
// blank one, and five here.
int TFrameEditMatrix::GridRowCount() const { return StringGrid->rowCount() + 1; }
int TFrameEditMatrix::GridColCount() const { return StringGrid->columnCount() + 1; }

std::uint32_t TFrameEditMatrix::Rows() const
{
    // Clamped at zero so that a table without rows does not wrap round to a huge unsigned number.
    return static_cast<std::uint32_t>(std::max(StringGrid->rowCount() - 1, 0));
}

std::uint32_t TFrameEditMatrix::Cols() const
{
    return static_cast<std::uint32_t>(StringGrid->columnCount());
}

// Resizes to `rows` data rows plus the blank one, and to at least one column. Surviving cells keep
// their contents, and new ones have no item until SetValue creates it. Shrinking from five data
// rows to three leaves four table rows; the fourth still holds old data until RefreshHeadings
// blanks it. FitWidth comes last because it adds up the column widths RefreshHeadings has just
// set.
int TFrameEditMatrix::SetSize(std::uint32_t cols, std::uint32_t rows)
{
    // Blocks only what the table widget itself emits, so the centre action is not rechecked at
    // each step. The model still notifies the view, and the display stays current.
    const QSignalBlocker block(StringGrid);
    StringGrid->setColumnCount(static_cast<int>(std::max<std::uint32_t>(cols, 1)));
    StringGrid->setRowCount(static_cast<int>(rows + 1));
    const int height = std::abs(QFontMetrics(font()).height()) + 2 + 4;
    StringGrid->verticalHeader()->setDefaultSectionSize(height);
    RefreshHeadings();
    FitWidth();
    return 0;
}

// Columns past the end of the list are shown unscaled. GetValue divides by the result, so a factor
// has to be non-zero.
double TFrameEditMatrix::Factor(std::uint32_t col) const
{
    return col < m_DispMults.size() ? m_DispMults[col] : 1.0;
}

// Prefers the exact number kept by SetValue and parses the text only when the two no longer belong
// together. With factor 1000, SetValue(0.0025) shows 2.5 and reads back 0.0025; after the user
// types 3 the result is 3 / 1000 = 0.003. Indexes outside the data, the blank trailing row
// included, throw std::out_of_range.
double TFrameEditMatrix::GetValue(std::uint32_t col, std::uint32_t row) const
{
    if (!(col < Cols() && row < Rows()))
        throw std::out_of_range("col<Cols() && row<Rows()");
    const QTableWidgetItem* item = StringGrid->item(static_cast<int>(row), static_cast<int>(col));
    // A cell nobody edited gives back the value it was given, not its rounded text.
    if (item && item->data(kStoredValueRole).isValid() &&
        item->data(kStoredTextRole).toString() == item->text())
        return item->data(kStoredValueRole).toDouble();
    return FlowCore::StrToDouble(item ? item->text().toStdString() : std::string()) / Factor(col);
}

// Scales, rounds and formats the number for display, but stores it unscaled and unrounded in the
// item. The row and column must already exist, so SetSize comes first.
int TFrameEditMatrix::SetValue(std::uint32_t col, std::uint32_t row, double value)
{
    double shown = value * Factor(col);
    if (col < m_Precisions.size())
        shown = PLCore::round_to(shown, m_Precisions[col], PLCore::drmNearest);
    const QString text = QString::fromStdString(
        Platform::FloatToStrF(shown, Platform::FloatFormat::General, 12, 0));
    auto* item = StringGrid->item(static_cast<int>(row), static_cast<int>(col));
    if (!item) {
        item = new QTableWidgetItem;
        StringGrid->setItem(static_cast<int>(row), static_cast<int>(col), item);
    }
    // The stored text must be the very string given to setText, because GetValue compares the two
    // to tell whether the cell was changed.
    item->setData(kStoredValueRole, value);
    item->setData(kStoredTextRole, text);
    item->setText(text);
    return 0;
}

void TFrameEditMatrix::SetFilters(const std::string& open, const std::string& save)
{
    m_OpenFilter = open;
    m_SaveFilter = save.empty() ? open : save;
}

void TFrameEditMatrix::SetColumnTitles(const std::string& titles)
{
    m_Titles.clear();
    std::size_t start = 0;
    // The `<=` lets a final CR yield one more, empty title: "A\r B\r" gives "A", "B" and "". An
    // empty title leaves its heading blank, while a column with no title at all gets its number.
    while (start <= titles.size()) {
        std::size_t cr = titles.find('\r', start);
        if (cr == std::string::npos)
            cr = titles.size();
        m_Titles.push_back(TrimText(titles.substr(start, cr - start)));
        start = cr + 1;
    }
    // For an empty string the loop has pushed one empty title. Dropping it brings back the
    // numbered headings.
    if (titles.empty())
        m_Titles.clear();
    RefreshHeadings();
}

void TFrameEditMatrix::SetPrecisions(const std::vector<int>& precisions) { m_Precisions = precisions; }
// Only the list changes: cells already filled keep their text and stored number, while a cell
// typed by the user is read with the new factor. Hence factors go in before the values.
void TFrameEditMatrix::SetDispMults(const std::vector<double>& factors) { m_DispMults = factors; }

// Applies the view bits. Open and save stay available in a read-only view; the actions that alter
// rows do not.
void TFrameEditMatrix::SetViewFlags(int flags)
{
    ActionFrequency->setVisible((flags & vfCenter) != 0);
    m_editable = (flags & vfEditable) != 0;
    StringGrid->setEditTriggers(m_editable ? QAbstractItemView::AnyKeyPressed |
                                                 QAbstractItemView::DoubleClicked |
                                                 QAbstractItemView::SelectedClicked |
                                                 QAbstractItemView::EditKeyPressed
                                           : QAbstractItemView::NoEditTriggers);
    for (QAction* action : {ActionMoveUp, ActionMoveDown, ActionInsert, ActionDelete, ActionClear})
        action->setEnabled(m_editable);
    LabelInfo->setVisible((flags & vfInfo) != 0);
    // Must follow the loop above, which enables ActionDelete without looking at the row count.
    // RefreshHeadings puts back the rule that a single data row cannot be deleted.
    RefreshHeadings();
    FitWidth();
}

void TFrameEditMatrix::SetInfo(const std::string& info) { LabelInfo->setText(QString::fromStdString(info)); }
std::string TFrameEditMatrix::GetInfo() const { return LabelInfo->text().toStdString(); }

// An empty name means that the contents no longer match a file. The row actions and accepted
// typing pass one, which also clears the window title.
void TFrameEditMatrix::SetFileName(const std::string& fileName)
{
    m_FileName = fileName;
    setWindowTitle(fileName.empty() ? QString()
                                    : QStringLiteral(" (") + QString::fromStdString(fileName) + ")");
}

int TFrameEditMatrix::SelectedRow() const { return StringGrid->currentRow(); }

// The range check leaves out the blank trailing row. Raising the window first lets the focus take
// effect when another window is in front.
void TFrameEditMatrix::FocusCell(std::uint32_t col, std::uint32_t row)
{
    if (!(col < Cols() && row < Rows()))
        return;
    if (QWidget* top = window()) {
        top->raise();
        top->activateWindow();
    }
    StringGrid->setCurrentCell(static_cast<int>(row), static_cast<int>(col));
    StringGrid->setFocus();
}

// Blank text is refused before parsing; for the rest, an exception from StrToDouble is the sign of
// a bad number.
bool TFrameEditMatrix::IsNumber(const QString& text) const
{
    if (text.trimmed().isEmpty())
        return false;
    try {
        FlowCore::StrToDouble(text.toStdString());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Goes row by row, so the topmost bad cell wins, and the leftmost within its row. A cell without
// an item counts as empty and therefore bad, as in a freshly inserted row. The trailing row lies
// outside Rows() and is not tested.
std::optional<std::pair<std::uint32_t, std::uint32_t>> TFrameEditMatrix::FirstBadCell() const
{
    for (std::uint32_t row = 0; row < Rows(); ++row)
        for (std::uint32_t col = 0; col < Cols(); ++col) {
            const QTableWidgetItem* item = StringGrid->item(static_cast<int>(row), static_cast<int>(col));
            if (!IsNumber(item ? item->text() : QString()))
                return std::make_pair(col, row);
        }
    return std::nullopt;
}

bool TFrameEditMatrix::CheckCells()
{
    const auto bad = FirstBadCell();
    if (!bad)
        return true;
    ShowError("В ячейке некорректное значение!");
    FocusCell(bad->first, bad->second);
    return false;
}

void TFrameEditMatrix::ShowError(const char* text, const std::string& fileName)
{
    QString message = Tr(text);
    if (!fileName.empty())
        message += "\n" + QString::fromStdString(fileName);
    // Over the editor, not in the middle of the screen.
    OrbComp::ShowGridError(this, Tr("Ошибка"), message);
}

// Brings the grid back in line after its rows, titles or editability change. Three table rows get
// the numbers "1", "2" and none for the blank row. Since the last row is blanked here, a caller
// must have the final row count in place first, or real data in that row would lose its text.
void TFrameEditMatrix::RefreshHeadings()
{
    const QSignalBlocker block(StringGrid);
    const int rows = StringGrid->rowCount();
    QStringList numbers;
    for (int r = 0; r + 1 < rows; ++r)
        numbers << QString::number(r + 1);
    numbers << QString();
    StringGrid->setVerticalHeaderLabels(numbers);
    if (rows > 0)
        EmptyRow(rows - 1);
    QStringList headings;
    for (int c = 0; c < StringGrid->columnCount(); ++c)
        headings << (static_cast<std::size_t>(c) < m_Titles.size()
                         ? QString::fromStdString(m_Titles[static_cast<std::size_t>(c)])
                         : QString::number(c + 1));
    StringGrid->setHorizontalHeaderLabels(headings);
    // Each value column is wide enough for its heading, also in the bold the header gives the
    // current column's heading.
    QHeaderView* header = StringGrid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics plainMetrics(header->font()), boldMetrics(bold);
    for (int c = 0; c < StringGrid->columnCount(); ++c) {
        const QString heading = headings.value(c);
        // The size hint is measured with the header's normal font, so the extra width of the bold
        // text is added on top. A hint of 90 with bold 6 wider gives 96, and short headings stay
        // at 80.
        const int extra = boldMetrics.horizontalAdvance(heading) - plainMetrics.horizontalAdvance(heading);
        StringGrid->setColumnWidth(c, std::max(80, header->sectionSizeHint(c) + std::max(extra, 0)));
    }
    // At least one data row has to remain: two table rows disable deletion, three allow it.
    ActionDelete->setEnabled(rows - 1 > 1 && m_editable);
    UpdateCenterAction();
}

// Clears only the text. A stored number may remain in the item, but its stored text no longer
// matches, so GetValue ignores it.
void TFrameEditMatrix::EmptyRow(int row)
{
    for (int c = 0; c < StringGrid->columnCount(); ++c)
        if (QTableWidgetItem* item = StringGrid->item(row, c))
            item->setText(QString());
}

// Adds up the parts to tell the owner which width shows all columns. With a 25 wide row header and
// two columns of 80 that is 25 + 4 + 160 = 189, then the info label if used, the toolbar and a
// fixed 37.
void TFrameEditMatrix::FitWidth()
{
    if (!OnWantWidth)
        return;
    int width = StringGrid->verticalHeader()->width() + 4;
    for (int c = 0; c < StringGrid->columnCount(); ++c)
        width += StringGrid->columnWidth(c);
    // isVisibleTo ignores whether the window itself is on screen yet, so the label is counted
    // before the first show as well.
    if (LabelInfo->isVisibleTo(this))
        width += LabelInfo->width();
    width += TBXToolbar1->sizeHint().width() + 37;
    OnWantWidth(std::max(width, minimumWidth()));
}

// The centre action needs a number in column 0 of the current data row, whichever column is
// current. The blank trailing row does not qualify.
void TFrameEditMatrix::UpdateCenterAction()
{
    const int row = StringGrid->currentRow();
    const QTableWidgetItem* item =
        row >= 0 && row + 1 < StringGrid->rowCount() ? StringGrid->item(row, 0) : nullptr;
    ActionFrequency->setEnabled(item && IsNumber(item->text()));
}

// Exchanges whole items, so the stored numbers travel with their texts. takeItem hands ownership
// over; without it, setItem would delete the item it replaces.
void TFrameEditMatrix::SwapRows(int a, int b)
{
    const QSignalBlocker block(StringGrid);
    for (int c = 0; c < StringGrid->columnCount(); ++c) {
        QTableWidgetItem* first = StringGrid->takeItem(a, c);
        QTableWidgetItem* second = StringGrid->takeItem(b, c);
        if (second)
            StringGrid->setItem(a, c, second);
        if (first)
            StringGrid->setItem(b, c, first);
    }
}

void TFrameEditMatrix::ActionMoveUpExecute()
{
    const int r = StringGrid->currentRow();
    // The first row has nowhere to go, and the blank trailing row must stay last.
    if (!m_editable || r < 1 || r + 1 >= StringGrid->rowCount())
        return;
    SwapRows(r, r - 1);
    StringGrid->setCurrentCell(r - 1, std::max(StringGrid->currentColumn(), 0));
    SetFileName({});
    RefreshHeadings();
}

void TFrameEditMatrix::ActionMoveDownExecute()
{
    const int r = StringGrid->currentRow();
    // With three data rows the table has four, and r = 2 gives 2 + 2 >= 4: the last data row
    // cannot trade places with the blank one.
    if (!m_editable || r < 0 || r + 2 >= StringGrid->rowCount())
        return;
    SwapRows(r, r + 1);
    StringGrid->setCurrentCell(r + 1, std::max(StringGrid->currentColumn(), 0));
    SetFileName({});
    RefreshHeadings();
}

void TFrameEditMatrix::ActionInsertExecute()
{
    if (!m_editable)
        return;
    // Inserts above the current row, or at the top without one. From the blank trailing row this
    // appends a data row, as the blank one moves down. The new cells are empty, so CheckCells
    // refuses the table until they are filled.
    const int r = std::max(StringGrid->currentRow(), 0);
    StringGrid->insertRow(r);
    StringGrid->setCurrentCell(r, std::max(StringGrid->currentColumn(), 0));
    SetFileName({});
    RefreshHeadings();
}

void TFrameEditMatrix::ActionDeleteExecute()
{
    const int r = StringGrid->currentRow();
    if (!m_editable || r < 0 || r + 1 >= StringGrid->rowCount() || StringGrid->rowCount() <= 2)
        return;
    StringGrid->removeRow(r);
    // Index r now names the row that followed the deleted one, or the blank row if the last data
    // row went.
    StringGrid->setCurrentCell(r, std::max(StringGrid->currentColumn(), 0));
    SetFileName({});
    RefreshHeadings();
}

void TFrameEditMatrix::ActionClearExecute()
{
    if (!m_editable)
        return;
    Platform::MessageRequest request;
    request.owner = window();
    request.caption = Tr("Подтвердите операцию").toStdString();
    request.text = Tr("Очистить весь список?").toStdString();
    request.buttons = Platform::MsgButtons::YesNo;
    request.icon = Platform::MsgIcon::Question;
    if (Platform::Dialogs::showMessage(request) != Platform::MsgResult::Yes)
        return;
    {
        const QSignalBlocker block(StringGrid);
        // Going through zero rows discards the old items with their stored numbers; the two new
        // rows are one data row, filled with zeros, and the blank one.
        StringGrid->setRowCount(0);
        StringGrid->setRowCount(2);
        for (std::uint32_t c = 0; c < Cols(); ++c)
            SetValue(c, 0, 0.0);
    }
    SetFileName({});
    RefreshHeadings();
    FocusCell(0, 0);
}

// The frame does not read the file itself: OnOpenFile does and reports through `ok`. On cancel,
// without a handler or on failure, the name and info text stay as they were.
void TFrameEditMatrix::ActionOpenExecute()
{
    Platform::FileDialogRequest request;
    request.owner = parentWidget();
    request.initialDir = m_InitialDir;
    request.filter = m_OpenFilter;
    const std::optional<std::string> name = Platform::Dialogs::chooseFile(request);
    if (!name || !OnOpenFile)
        return;
    std::string info;
    bool ok = false;
    OnOpenFile(*name, info, ok);
    if (!ok)
        return;
    RefreshHeadings();
    SetFileName(*name);
    SetInfo(CleanHeader(info));
    FocusCell(0, 0);
}

void TFrameEditMatrix::ActionSaveExecute()
{
    if (!CheckCells())
        return;
    Platform::FileDialogRequest request;
    request.save = true;
    request.owner = parentWidget();
    request.initialDir = m_InitialDir;
    request.filter = m_SaveFilter;
    request.defaultExt = m_DefaultExt;
    request.confirmOverwrite = true;
    const std::string header = InfoComment(GetInfo());
    // A failed write shows the error and asks for a name again; the loop ends on success or when
    // the user cancels. OnSaveFile, when set, replaces the built-in writer, which alone uses the
    // header.
    for (;;) {
        const std::optional<std::string> name = Platform::Dialogs::chooseFile(request);
        if (!name)
            return;
        bool ok = false;
        if (OnSaveFile)
            OnSaveFile(*name, ok);
        else
            ok = PLCore::SaveCustomMatrixToFile(Matrix(), name->c_str(), header.c_str(), 0) == 0;
        if (ok) {
            SetFileName(*name);
            return;
        }
        ShowError("Ошибка при создании файла", *name);
    }
}

void TFrameEditMatrix::ActionFrequencyExecute()
{
    // While a cell is edited, the action's state follows the text in the editor. Rechecking here
    // judges the cell's own text before the event goes out.
    UpdateCenterAction();
    if (!ActionFrequency->isEnabled() || !OnMatrixEvent)
        return;
    OnMatrixEvent(this, meCenter);
}

void TFrameEditMatrix::ButtonOKClick()
{
    if (!CheckCells())
        return;
    if (OnMatrixEvent)
        OnMatrixEvent(this, meOK);
}

void TFrameEditMatrix::ButtonCancelClick()
{
    if (OnMatrixEvent)
        OnMatrixEvent(this, meCancel);
}

// Runs for keys pressed in the cell editor. An accepted key that carries text, or Backspace, drops
// the file name; keys without text, such as arrows, leave it.
bool TFrameEditMatrix::KeyAccepted(int key, const QString& text)
{
    if (!OrbComp::NumberKeyAccepted(key, text))
        return false;
    if (m_editable && (key == Qt::Key_Backspace || !text.isEmpty()))
        SetFileName({});
    return true;
}

void TFrameEditMatrix::EnterPressed(const QString& text)
{
    // The whole column range takes part in the Enter handling. Only a refused number needs action
    // here.
    const OrbComp::EEnter done =
        OrbComp::EnterInCell(StringGrid, text, 0, StringGrid->columnCount() - 1,
                             [this](const QString& t) { return IsNumber(t); });
    if (done == OrbComp::EEnter::Bad)
        ShowError("В ячейке некорректное значение!");
}

void TFrameEditMatrix::EditTextChanged(const QString& text)
{
    const int row = StringGrid->currentRow();
    const int col = StringGrid->currentColumn();
    if (row < 0 || col < 0)
        return;
    // Follows the text being typed, which is not in the item yet, so UpdateCenterAction could not
    // see it.
    ActionFrequency->setEnabled(IsNumber(text) && col == 0);
    // When typing reached the trailing row, the rows have to be renumbered and the last one kept
    // blank.
    if (OrbComp::TrailingRowEdited(StringGrid, row, col, text))
        RefreshHeadings();
}

} // namespace MatrixKeeper
