#include "DiagramKit/TraceListView.h"

#include <map>

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "DiagramKit/DataModule.h"
#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/ViewHelpers.h"
#include "Platform/Translate.h"

namespace DiagramKit {

namespace {

struct SColumn {
    const char* Caption;
    int Width;
};
constexpr SColumn kColumnTable[TraceListView::kColumns] = {
    {"Имя", 90},    {"Тип", 40},      {"Кнл/Изм.", 90}, {"Опорн.", 58},
    {"Ед./дел.", 58}, {"Поз.", 30}, {"Формат", 100}, {"Функции", 85},
};
constexpr int kEmptyRowHeight = 17;
constexpr int kFrame = 2;

std::string Number(double value)
{
    return DoubleToStr(value, TFloatFormat::General, 6);
}

} // namespace

// ---------------------------------------------------------------- TraceRowsModel

// The table adapter: the diagram's traces as rows. Only the first column is checkable and
// carries the glyph.
class TraceRowsModel final : public QAbstractTableModel {
public:
    explicit TraceRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

    void SetDiagram(CDiagram* diagram)
    {
        beginResetModel();
        m_Diagram = diagram;
        m_Rows = diagram ? diagram->GetTraceCount() : 0;
        endResetModel();
    }

    // Brings the row count to the model's; returns the change.
    int Sync()
    {
        const int now = m_Diagram ? m_Diagram->GetTraceCount() : 0;
        const int change = now - m_Rows;
        if (change > 0) {
            beginInsertRows({}, m_Rows, now - 1);
            m_Rows = now;
            endInsertRows();
        } else if (change < 0) {
            beginRemoveRows({}, now, m_Rows - 1);
            m_Rows = now;
            endRemoveRows();
        }
        if (m_Rows > 0)
            emit dataChanged(index(0, 0), index(m_Rows - 1, TraceListView::kColumns - 1));
        return change;
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_Rows; }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : TraceListView::kColumns;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        CTrace* trace = TraceAt(index.row());
        if (!trace)
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(Text(trace, index.column()));
        if (index.column() != 0)
            return {};
        if (role == Qt::CheckStateRole)
            return trace->GetVisible() ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DecorationRole)
            return Glyph(trace->GetColor());
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        CTrace* trace = TraceAt(index.row());
        if (!trace || role != Qt::CheckStateRole || index.column() != 0)
            return false;
        const bool checked = value.toInt() == Qt::Checked;
        if (trace->GetVisible() != checked) {
            trace->SetVisible(checked);
            m_Diagram->RepaintChart();
        }
        emit dataChanged(index, index);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            section >= TraceListView::kColumns)
            return {};
        return QString::fromStdString(
            Platform::Translate(DIAGRAMKIT_DOMAIN, kColumnTable[section].Caption));
    }

private:
    CTrace* TraceAt(int row) const
    {
        return m_Diagram && row < m_Rows ? m_Diagram->GetTrace(row) : nullptr;
    }

    static std::string Text(CTrace* trace, int column)
    {
        switch (column) {
        case 0:
            return trace->GetName();
        case 1:
            return GetNotationString(trace->GetTraceType().c_str(), true);
        case 2: {
            MeasurementInterface* m = trace->Measurement();
            return m ? m->GetName() : std::string();
        }
        case 3:
            return Number(trace->GetScaleRef());
        case 4:
            return Number(trace->GetScaleDiv());
        case 5:
            return std::to_string(trace->GetRefPosition());
        default:
            return {};
        }
    }

    QIcon Glyph(TColor colour) const
    {
        auto found = m_Glyphs.find(colour);
        if (found != m_Glyphs.end())
            return found->second;
        QImage image = TDiagramDataModule::ChannelGlyph();
        ColorizeBitmap(image, colour, 0xFF00FF);
        QIcon icon(QPixmap::fromImage(TransparentByCorner(image)));
        m_Glyphs.emplace(colour, icon);
        return icon;
    }

    CDiagram* m_Diagram = nullptr;
    int m_Rows = 0;
    mutable std::map<TColor, QIcon> m_Glyphs;
};

// ---------------------------------------------------------------- TraceListView

TraceListView::TraceListView(QWidget* parent) : QTreeView(parent), m_Rows(new TraceRowsModel(this))
{
    setObjectName("TraceList");
    setModel(m_Rows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setIconSize(QSize(16, 16));
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    for (int c = 0; c < kColumns; ++c)
        setColumnWidth(c, kColumnTable[c].Width);
    setHeaderHidden(true);
    m_SelectionTimer.setSingleShot(true);
    m_SelectionTimer.setInterval(kSelectionDelayMs);
    QObject::connect(&m_SelectionTimer, &QTimer::timeout, this, [this] { Flush(); });
    resize(width(), kEmptyRowHeight);
}

TraceListView::~TraceListView() = default;

void TraceListView::SetDiagram(CDiagram* diagram)
{
    m_SelectionTimer.stop();
    ++m_Updating;
    m_Diagram = diagram;
    m_Rows->SetDiagram(diagram);
    --m_Updating;
    SelectFromModel();
}

void TraceListView::Refresh()
{
    const bool verticalBar = verticalScrollBar()->isVisible();
    ++m_Updating;
    const int change = m_Rows->Sync();
    --m_Updating;
    for (int i = 0; i < change; ++i)
        RowAdded();
    for (int i = 0; i < -change; ++i)
        RowDeleted(verticalBar);
    SelectFromModel();
}

int TraceListView::RowHeight() const
{
    if (m_Rows->rowCount({}) == 0)
        return kEmptyRowHeight;
    const int h = rowHeight(m_Rows->index(0, 0));
    return h > 0 ? h : sizeHintForRow(0);
}

int TraceListView::HeaderHeight() const
{
    return isHeaderHidden() ? 0 : header()->sizeHint().height();
}

int TraceListView::FitHeight(int& height) const
{
    const int row = RowHeight();
    int rows = (height - HeaderHeight() - kFrame) / row;
    const int h = horizontalScrollBar()->isVisible() ? 1 : 0;
    const int count = m_Rows->rowCount({});
    if (count < rows - h)
        rows = count + h;
    height = rows * row + HeaderHeight() + kFrame;
    return rows;
}

void TraceListView::SetFittedHeight(int height)
{
    FitHeight(height);
    if (height == this->height())
        return;
    resize(width(), height);
    if (OnHeightChanged)
        OnHeightChanged();
}

void TraceListView::SetAutoResize(bool on)
{
    m_AutoResize = on;
    SetFittedHeight(height());
}

void TraceListView::ShowHeader(bool show)
{
    if (show == !isHeaderHidden())
        return;
    const int headerHeight = header()->sizeHint().height();
    ++m_Updating;
    setHeaderHidden(!show);
    --m_Updating;
    SetFittedHeight(height() + (show ? headerHeight : -headerHeight));
    SelectFromModel();
}

std::string TraceListView::ColumnCaption(int column) const
{
    return m_Rows->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
}

int TraceListView::DefaultColumnWidth(int column)
{
    return column >= 0 && column < kColumns ? kColumnTable[column].Width : 0;
}

void TraceListView::RowAdded()
{
    if (m_AutoResize && m_Rows->rowCount({}) < kAutoRows)
        SetFittedHeight(height() + RowHeight());
}

void TraceListView::RowDeleted(bool hadVerticalBar)
{
    if (m_AutoResize && m_Rows->rowCount({}) > 0 && !hadVerticalBar)
        SetFittedHeight(height() - RowHeight());
}

void TraceListView::SelectFromModel()
{
    if (!m_Diagram || !selectionModel())
        return;
    ++m_Updating;
    QItemSelection selection;
    const int rows = m_Rows->rowCount({});
    for (int r = 0; r < rows; ++r)
        if (m_Diagram->IsRowSelected(static_cast<unsigned>(r)))
            selection.select(m_Rows->index(r, 0), m_Rows->index(r, kColumns - 1));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    --m_Updating;
}

void TraceListView::selectionChanged(const QItemSelection& selected,
                                     const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    if (m_Updating || !m_Diagram)
        return;
    auto request = [this](const QItemSelection& range, bool on) {
        for (const QModelIndex& index : range.indexes())
            if (index.column() == 0)
                m_Diagram->RequestRowSelected(static_cast<unsigned>(index.row()), on);
    };
    request(deselected, false);
    request(selected, true);
    m_SelectionTimer.start();
}

void TraceListView::Flush()
{
    if (m_Diagram)
        m_Diagram->FlushSelection();
}

void TraceListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Menu:
        if (OnMenuKey)
            OnMenuKey();
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept();
        return;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

void TraceListView::keyboardSearch(const QString&)
{
}

} // namespace DiagramKit
