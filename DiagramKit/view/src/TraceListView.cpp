/*
 * Shows a diagram's traces as rows of a tree view and keeps rows, selection, column widths and
 * height in step with the diagram's own list model. State from the diagram enters through
 * SetDiagram and Refresh, which bring the rows up to date first, then copy the selection, then
 * take over the height. The user's selection travels the other way: selectionChanged requests each
 * row's new state from the diagram and a short timer flushes the requests. The counter m_Updating
 * marks changes that come from the diagram, so that selectionChanged does not send them back. It
 * is a counter and not a flag because such sections can nest.
 */
#include "DiagramKit/TraceListView.h"

#include <algorithm>
#include <map>

#include <QAbstractTableModel>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "DiagramKit/DataModule.h"
#include "DiagramKit/Diagram.h"
#include "DiagramKit/Trace.h"
#include "DiagramKit/TraceDrag.h"
#include "DiagramKit/TraceList.h"
#include "DiagramKit/ViewHelpers.h"

namespace DiagramKit {

// ---------------------------------------------------------------- TraceRowsModel

// The table adapter: the diagram's traces as rows. Only the first column is checkable and
// carries the glyph.
class TraceRowsModel final : public QAbstractTableModel {
public:
    explicit TraceRowsModel(QObject* parent) : QAbstractTableModel(parent) {}

    void SetDiagram(CDiagram* diagram)
    {
        // The reset makes the view forget its selection, so TraceListView::SetDiagram copies the
        // selection in again afterwards.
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
        // Rows are announced as added or removed at the end, whichever trace really came or went.
        // Going from 3 traces to 5 inserts rows 3 to 4; going from 5 to 3 removes rows 3 to 4.
        // m_Rows changes between the begin and end calls, as Qt requires of rowCount.
        if (change > 0) {
            beginInsertRows({}, m_Rows, now - 1);
            m_Rows = now;
            endInsertRows();
        } else if (change < 0) {
            beginRemoveRows({}, now, m_Rows - 1);
            m_Rows = now;
            endRemoveRows();
        }
        // A trace removed from the middle shifts those after it, and a trace can change with the
        // count staying the same, so the whole range is reported as changed.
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
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
        if (index.column() == 0)
            f |= Qt::ItemIsUserCheckable;
        return f;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        // A row past the last synced count, or a view without a diagram, yields an empty value
        // before TraceListRow is asked for anything.
        if (!TraceAt(index.row()))
            return {};
        const STraceListRow row = m_Diagram->TraceListRow(static_cast<unsigned>(index.row()));
        if (role == Qt::DisplayRole)
            return QString::fromStdString(row.Cells[static_cast<std::size_t>(index.column())]);
        if (index.column() != 0)
            return {};
        if (role == Qt::CheckStateRole)
            return row.Checked ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DecorationRole)
            return Glyph(row.Color);
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        CTrace* trace = TraceAt(index.row());
        if (!trace || role != Qt::CheckStateRole || index.column() != 0)
            return false;
        const bool checked = value.toInt() == Qt::Checked;
        // A tick that already matches the trace causes no repaint, but still counts as handled:
        // dataChanged is emitted and the result is true.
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
        return QString::fromStdString(CTraceList::ColumnCaption(static_cast<unsigned>(section)));
    }

private:
    CTrace* TraceAt(int row) const
    {
        // m_Rows is the count last announced to the view, so a trace added since then stays out of
        // reach until Sync has run.
        return m_Diagram && row < m_Rows ? m_Diagram->GetTrace(row) : nullptr;
    }

    QIcon Glyph(TColor colour) const
    {
        // The view asks for the decoration again and again while painting, so the recoloured icon
        // is built once per colour and then reused.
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
    // Mutable because the const data() fills it. The key is the colour alone, so the icons stay
    // valid when the diagram changes.
    mutable std::map<TColor, QIcon> m_Glyphs;
};

// ---------------------------------------------------------------- RowDelegate

// Rows of one height: the one the list model counts with.
class RowDelegate final : public QStyledItemDelegate {
public:
    explicit RowDelegate(TraceListView* list) : QStyledItemDelegate(list), m_List(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The width stays the one the base class works out. The height must equal the one Measure
        // hands to the list model, or the computed list height would not fit the rows drawn.
        size.setHeight(m_List->MeasuredRowHeight());
        return size;
    }

private:
    TraceListView* m_List;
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
    // A one-pixel frame: the list model counts two pixels of border.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setIconSize(QSize(16, 16));
    setItemDelegate(new RowDelegate(this));
    header()->setSectionsClickable(false);
    // A stretched last column would follow the viewport, and resizeEvent could no longer tell from
    // the header's length whether the columns fit.
    header()->setStretchLastSection(false);
    for (unsigned c = 0; c < kTraceListColumns; ++c)
        setColumnWidth(static_cast<int>(c), CTraceList::DefaultColumnWidth(c));
    // Rows are dragged out (startDrag); the diagram's view takes the drops.
    setDragDropMode(QAbstractItemView::DragOnly);
    viewport()->setAcceptDrops(true);
    // Each selection change restarts this single-shot timer, so a quick run of changes ends in one
    // flush.
    m_SelectionTimer.setSingleShot(true);
    m_SelectionTimer.setInterval(kSelectionDelayMs);
    QObject::connect(&m_SelectionTimer, &QTimer::timeout, this, [this] { Flush(); });
}

TraceListView::~TraceListView() = default;

int TraceListView::MeasuredRowHeight() const
{
    // The list's rows are as high as an empty list's row (the 16-pixel glyph and the check box
    // fit), unless the font needs more.
    return std::max(static_cast<int>(CTraceList::kEmptyRowHeight), fontMetrics().height() + 2);
}

// Works in both directions: the row and header heights, which depend on font and style, go into
// the list model, then the header's visibility and the column widths come back from it.
void TraceListView::Measure()
{
    if (!m_Diagram)
        return;
    CTraceList& list = m_Diagram->TraceList();
    list.SetMeasuredRowHeight(MeasuredRowHeight());
    list.SetMeasuredHeaderHeight(header()->sizeHint().height());
    setHeaderHidden(!list.HeaderShown());
    for (unsigned c = 0; c < kTraceListColumns; ++c)
        setColumnWidth(static_cast<int>(c), list.ColumnWidth(c));
}

// The list model decides the height and the widget follows. The early return on an equal height
// matters, because resize leads to resizeEvent, which can call this method again; it also keeps
// OnHeightChanged for real changes.
void TraceListView::FollowHeight()
{
    if (!m_Diagram)
        return;
    const int height = m_Diagram->TraceList().Height();
    if (height == this->height())
        return;
    resize(width(), height);
    if (OnHeightChanged)
        OnHeightChanged();
}

void TraceListView::SetDiagram(CDiagram* diagram)
{
    // A flush still pending belongs to the selection made in the previous diagram, so it must not
    // fire on the new one.
    m_SelectionTimer.stop();
    ++m_Updating;
    m_Diagram = diagram;
    m_Rows->SetDiagram(diagram);
    Measure();
    --m_Updating;
    SelectFromModel();
    FollowHeight();
}

void TraceListView::Refresh()
{
    ++m_Updating;
    // Removing rows also alters the view's selection. The counter around Sync keeps that from
    // reaching the diagram as if the user had deselected something.
    m_Rows->Sync();
    --m_Updating;
    SelectFromModel();
    FollowHeight();
}

void TraceListView::SetAutoResize(bool on)
{
    if (!m_Diagram)
        return;
    m_Diagram->TraceList().SetAutoResize(on);
    FollowHeight();
}

// Returns false without a diagram, when the diagram is finalized, or when the list model refuses
// the height. On success the widget takes the height the list model then reports, not the argument
// itself.
bool TraceListView::ResizeTo(int height)
{
    if (!m_Diagram || m_Diagram->IsFinalized())
        return false;
    CTraceList& list = m_Diagram->TraceList();
    if (!list.CanResize(height))
        return false;
    list.SetFittedHeight(height);
    FollowHeight();
    return true;
}

void TraceListView::ShowHeader(bool show)
{
    if (!m_Diagram)
        return;
    ++m_Updating;
    m_Diagram->TraceList().ShowHeader(show);
    setHeaderHidden(!show);
    --m_Updating;
    SelectFromModel();
    FollowHeight();
}

void TraceListView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    if (!m_Diagram)
        return;
    // The horizontal scroll bar comes and goes with the width: the list model makes room.
    const bool bar = horizontalScrollBar()->isVisible() ||
                     header()->length() > viewport()->width();
    // Passing on just a change of state ends the recursion, since FollowHeight may resize the
    // widget and so come back here. Columns 300 pixels wide in a viewport of 280 count as needing
    // the bar.
    if (bar != m_Diagram->TraceList().HorizontalScrollBar()) {
        m_Diagram->TraceList().SetHorizontalScrollBar(bar);
        FollowHeight();
    }
}

// Collects the selected rows first and applies them in one ClearAndSelect, so rows the diagram
// does not report as selected lose their highlight. An empty collection clears the selection.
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
    // A range lists an index for each column of a row; the test for column 0 reduces that to one
    // request per row.
    auto request = [this](const QItemSelection& range, bool on) {
        for (const QModelIndex& index : range.indexes())
            if (index.column() == 0)
                m_Diagram->RequestRowSelected(static_cast<unsigned>(index.row()), on);
    };
    // Deselection goes first: moving from row 2 to row 5 requests 2 off, then 5 on.
    request(deselected, false);
    request(selected, true);
    m_SelectionTimer.start();
}

void TraceListView::Flush()
{
    if (m_Diagram)
        m_Diagram->FlushSelection();
}

void TraceListView::startDrag(Qt::DropActions)
{
    if (!m_Diagram)
        return;
    // The rows the user left selected are the ones dragged, also before the timer ran.
    m_SelectionTimer.stop();
    Flush();
    // Without mime data there is nothing to drag, and no QDrag is created. Otherwise the drag
    // takes ownership of the data.
    QMimeData* mime = TraceDragMimeData(*m_Diagram);
    if (!mime)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

// The order is the menu key, then the host's OnKeyDown, then the tree view. The host sees a key
// only if VirtualKey has a code for it.
void TraceListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Menu) {
        if (OnMenuKey)
            OnMenuKey();
        event->accept();
        return;
    }
    int key = VirtualKey(event->key());
    if (key != 0 && OnKeyDown) {
        OnKeyDown(key, ShiftBits(event->modifiers()));
        // A key of 0 after the handler means the press was consumed, so the tree view does not get
        // it.
        if (key == 0) {
            event->accept();
            return;
        }
    }
    // The tree view would answer Left and Right by moving sideways or scrolling, so both are
    // swallowed here.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept();
        return;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

// Left empty on purpose of the override: the base version would jump to a row whose text starts
// with the typed letters and change the selection.
void TraceListView::keyboardSearch(const QString&)
{
}

} // namespace DiagramKit
