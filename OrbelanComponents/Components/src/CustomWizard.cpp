/*
 * Builds and runs a wizard dialog with a caption strip, an optional step tree, a main area and a
 * row of buttons. Clicks trigger QActions, which reach the caller's callbacks through Fire, so
 * renaming or disabling an action also changes its button. The step tree uses its own selection
 * model, which asks TreeChanging where a move may go; the counters m_internal and m_detached let
 * code move the selection without that check and without the step callback. Panels with
 * hand-placed children are laid out again by the event filter. Closing passes through closeEvent,
 * where m_modalResult decides whether the cancel callback runs.
 */
#include "OrbelanComponents/CustomWizard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanCommon/Export.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/Help.h"

namespace OrbComp {

namespace {

// Designed sizes.
constexpr int kClientWidth = 606;
constexpr int kClientHeight = 425;
constexpr int kCaptionHeight = 57;
constexpr int kControlHeight = 39;
constexpr int kLeftWidth = 129;
constexpr int kProgressHeight = 37;
constexpr int kMainBorder = 5;
// Distances of right-anchored controls from their panel's right edge.
constexpr int kBackRight = kClientWidth - 324;
// The subtracted number is the button's left edge at the designed width: 606 - 412 = 194, and
// LayOutControl puts the button at w - 194, which is 412 again when w is 606.
constexpr int kForwardRight = kClientWidth - 412;
constexpr int kCancelRight = kClientWidth - 524;
// Here the subtracted number is the label's right edge, not its left one: the label ends 49 pixels
// before the end of the panel.
constexpr int kCaptionLabelRight = kClientWidth - 557;
constexpr int kAbortRight = 2;

// Caller texts are UTF-8; a null pointer becomes an empty string, so the setters built on this
// accept null and clear their text.
QString Q(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Used for the dialog's own texts; strings handed in by the caller go through Q and are shown
// untranslated.
constexpr auto& Tr = OrbComp::QTrIn<ORBCOMMON_DOMAIN>;

// Starts from the application's font, not the widget's own, so repeated calls do not build on each
// other. The size is in pixels because the panels around the text have fixed pixel heights.
void SetPixelFont(QWidget* w, int pixelSize, bool bold = false)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    w->setFont(font);
}

// Sets the role for the active, inactive and disabled groups alike, so the colour stays when the
// window loses the focus.
void SetColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = w->palette();
    palette.setColor(role, colour);
    w->setPalette(palette);
}

QFrame* MakeBevel(QWidget* parent, const char* name, QFrame::Shape shape)
{
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(shape);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

QWidget* MakePanel(QWidget* parent, const char* name)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

QPushButton* MakeButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    // In a QDialog a focused auto-default button takes over Enter; switched off here, Enter stays
    // with the one button made default in the constructor, ButtonForward.
    button->setAutoDefault(false);
    return button;
}

// A button shows its action's caption, hint and state and runs the action when clicked.
void BindButton(QPushButton* button, QAction* action)
{
    // The same function fills the button once now and again on each change of the action, so
    // callers set text and state on the action alone.
    auto update = [button, action] {
        button->setText(action->text());
        // Without a hint of its own a QAction returns its text stripped of the mnemonic mark:
        // "&Далее >>" gives "Далее >>". Such a hint would only repeat the caption, so it is left
        // empty.
        button->setToolTip(action->toolTip() == action->text().remove(QLatin1Char('&'))
                               ? QString()
                               : action->toolTip());
        button->setEnabled(action->isEnabled());
    };
    update();
    // The button is the context object, so the connection ends with it and the captured pointer is
    // not used after its destruction.
    QObject::connect(action, &QAction::changed, button, update);
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
}

// A steady clock does not jump when the system time is set. The count wraps after 2^32 ms, about
// 49.7 days, so callers must compare times by 32-bit subtraction: from 4294967290 to 10 it gives
// 16.
std::uint32_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QPixmap Canvas(int w, int h)
{
    QPixmap pixmap(w, h);
    // A new pixmap has undefined content; without the fill, the places not painted over would show
    // garbage.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The state images of the step tree: none, a step to do, a step done.
QList<QIcon> StepImages()
{
    // The position in this list is the state number that SetStateImage takes, so the order must
    // stay: 0 none, 1 to do, 2 done.
    QList<QIcon> images;
    images << QIcon(Canvas(16, 16));
    {
        QPixmap p = Canvas(16, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(QColor(128, 128, 128), 1.5));
        g.setBrush(Qt::white);
        g.drawEllipse(QRectF(3, 3, 10, 10));
        // Painting must have ended before the pixmap is copied into an icon; the other images
        // follow the same order.
        g.end();
        images << QIcon(p);
    }
    {
        QPixmap p = Canvas(16, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0, 150, 60));
        g.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        g.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        g.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5)}));
        g.end();
        images << QIcon(p);
    }
    return images;
}

// Images of the start, stop and wizard actions; `hover` gives the lighter ones.
QList<QIcon> ActionImages(bool hover)
{
    // The hover images use the same shapes with each colour channel raised by 60 and capped at
    // 255, so 230 becomes 255 and 20 becomes 80.
    const int lift = hover ? 60 : 0;
    auto tone = [lift](int r, int g, int b) {
        return QColor(std::min(255, r + lift), std::min(255, g + lift), std::min(255, b + lift));
    };
    // The constructor picks these by position: 0 start, 1 stop, 2 wizard.
    QList<QIcon> images;
    {
        QPixmap p = Canvas(16, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(tone(0, 140, 40));
        g.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
        g.end();
        images << QIcon(p);
    }
    {
        QPixmap p = Canvas(16, 16);
        QPainter g(&p);
        // No antialiasing here: the square lies on whole pixels and its edges stay sharp.
        g.setPen(Qt::NoPen);
        g.setBrush(tone(190, 20, 20));
        g.drawRect(3, 3, 10, 10);
        g.end();
        images << QIcon(p);
    }
    {
        QPixmap p = Canvas(16, 16);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QPen(tone(80, 60, 40), 2, Qt::SolidLine, Qt::RoundCap));
        g.drawLine(QPointF(2.5, 13.5), QPointF(10, 6));
        g.setPen(Qt::NoPen);
        g.setBrush(tone(230, 170, 0));
        QPainterPath star;
        // A five-pointed star: ten corners 36 degrees apart, alternating between radius 4.2 and
        // 1.6. The first angle is -90 degrees, which is straight up because y grows downwards, so
        // the first tip is at (11.5, 0.3).
        for (int i = 0; i < 10; ++i) {
            const double r = i % 2 ? 1.6 : 4.2;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(11.5 + r * std::cos(a), 4.5 + r * std::sin(a));
            i ? star.lineTo(pt) : star.moveTo(pt);
        }
        star.closeSubpath();
        g.drawPath(star);
        g.end();
        images << QIcon(p);
    }
    return images;
}

// The header picture: an instrument whose screen shows a measured trace.
QPixmap HeaderImage()
{
    // The size equals that of the ImageHeader label, which shows the pixmap unscaled.
    QPixmap p = Canvas(57, 50);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    // With a pen one pixel wide, the coordinates ending in .5 put the outline on whole pixels
    // instead of spreading it over two.
    g.setPen(QPen(QColor(70, 80, 95), 1));
    g.setBrush(QColor(200, 205, 212));
    g.drawRoundedRect(QRectF(2.5, 6.5, 52, 38), 4, 4);
    g.setBrush(QColor(20, 40, 60));
    g.drawRect(QRectF(6.5, 10.5, 32, 22));
    g.setPen(QPen(QColor(60, 90, 110), 0.8));
    for (int i = 1; i < 4; ++i)
        g.drawLine(QPointF(6.5 + i * 8, 11), QPointF(6.5 + i * 8, 32));
    g.setPen(QPen(QColor(90, 230, 120), 1.6));
    QPainterPath trace;
    trace.moveTo(7.5, 28);
    trace.cubicTo(14, 28, 16, 14, 22.5, 14);
    trace.cubicTo(29, 14, 31, 26, 37.5, 26);
    g.drawPath(trace);
    g.setPen(QPen(QColor(70, 80, 95), 1));
    g.setBrush(QColor(240, 240, 240));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 2; ++col)
            g.drawRect(QRectF(42.5 + col * 5.5, 11.5 + row * 6, 4, 4));
    g.setBrush(QColor(190, 40, 40));
    g.drawEllipse(QRectF(43.5, 33.5, 7, 7));
    g.setBrush(QColor(120, 125, 135));
    g.drawRect(QRectF(10.5, 36.5, 6, 4));
    g.drawRect(QRectF(26.5, 36.5, 6, 4));
    g.end();
    return p;
}

} // namespace

// ---------------------------------------------------------------- step tree

// Every change of the current node passes the step tree's changing handler; the user's
// selections follow the current node only.
class TStepSelection : public QItemSelectionModel {
public:
    // The view is also the QObject parent, so it owns this model.
    TStepSelection(QAbstractItemModel* model, TStepView* view)
        : QItemSelectionModel(model, view), m_view(view)
    {
    }

    void setCurrentIndex(const QModelIndex& index,
                         QItemSelectionModel::SelectionFlags command) override
    {
        // Moves made by code, with m_internal raised, and moves to the node that is already
        // current skip the check.
        if (!m_view || m_view->m_internal > 0 || index == currentIndex()) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        QTreeWidgetItem* node = m_view->itemFromIndex(index);
        // Three outcomes: the same node accepts the move, another node redirects it, and null
        // leaves the current node as it was. An invalid index has no node and is refused too.
        QTreeWidgetItem* target = node ? m_view->TreeChanging(node) : nullptr;
        // The key flag counts for one move only; a further move during the same key press is
        // treated like a click.
        m_view->m_keyNavigation = false;
        if (target == node && node) {
            QItemSelectionModel::setCurrentIndex(index, command);
        } else if (target) {
            // The raised counter lets the redirected move and its selection through unchecked. The
            // caller's command belonged to the other node, so the row is selected afresh.
            ++m_view->m_internal;
            QItemSelectionModel::setCurrentIndex(m_view->indexFromItem(target),
                                                 ClearAndSelect | Rows);
            --m_view->m_internal;
        }
    }

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection,
                QItemSelectionModel::SelectionFlags command) override
    {
        // A user selection that is empty is dropped along with its command, so it cannot clear the
        // highlight.
        if (m_view && m_view->m_internal == 0) {
            const QModelIndexList indexes = selection.indexes();
            if (indexes.isEmpty())
                return;
            // One index off the current row drops the whole selection, which keeps the highlight
            // on the current node. Columns need no comparison, as the tree has a single one.
            for (const QModelIndex& i : indexes)
                if (i.row() != currentIndex().row() || i.parent() != currentIndex().parent())
                    return;
        }
        QItemSelectionModel::select(selection, command);
    }

    // The view is being destroyed: selections pass unchecked from now on.
    void Detach() { m_view = nullptr; }

private:
    // Null after Detach; both overrides test it before use.
    TStepView* m_view;
};

TStepView::TStepView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("StepTree"));
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setColumnCount(1);
    // Together with the two calls below, this leaves the user no handle for folding a group.
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Until AllowStepSelect(true) the Tab key passes the tree by.
    setFocusPolicy(Qt::ClickFocus);
    setIndentation(16);
    // The selection shows also without the focus.
    QPalette p = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);

    // setSelectionModel does not delete the model it replaces, so the old one is kept here and
    // deleted once the new one is in place.
    QItemSelectionModel* old = selectionModel();
    setSelectionModel(new TStepSelection(model(), this));
    delete old;
    // The tree widget follows only the selection model it made itself: its items' selected
    // state and its current-item signal are bound to the new one here.
    connect(selectionModel(), SIGNAL(selectionChanged(QItemSelection, QItemSelection)), this,
            SLOT(_q_selectionChanged(QItemSelection, QItemSelection)));
    connect(selectionModel(), SIGNAL(currentChanged(QModelIndex, QModelIndex)), this,
            SLOT(_q_emitCurrentItemChanged(QModelIndex, QModelIndex)));
    // Connected after the tree's own slots, and Qt calls slots in the order of connection, so the
    // items are up to date when TreeChange calls the step callback.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { TreeChange(itemFromIndex(current)); });
    // Groups never collapse.
    connect(this, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* node) { node->setExpanded(true); });
}

TStepView::~TStepView()
{
    // The base classes clear the model after this object is gone.
    selectionModel()->disconnect(this);
    // The model is a child of the view and is destroyed later than this body runs. Detached, it no
    // longer reaches into the part of the view that is already gone.
    if (auto* selection = dynamic_cast<TStepSelection*>(selectionModel()))
        selection->Detach();
}

// A top-level node becomes a group with its first child; until then it counts as a step itself.
bool TStepView::IsGroup(const QTreeWidgetItem* node) const
{
    return node && !node->parent() && node->childCount() > 0;
}

// Returns the node to accept the move, another node to redirect it, or null to refuse it. It
// judges only moves made by the user, since code raises m_internal.
QTreeWidgetItem* TStepView::TreeChanging(QTreeWidgetItem* node) const
{
    if (!m_allowSelect || !node)
        return nullptr;
    if (!IsGroup(node))
        return node;
    // A click on a group heading does nothing.
    if (!m_keyNavigation)
        return nullptr;
    // Up or Down reached a group: into it from outside, out of it from its first child.
    QTreeWidgetItem* selected = currentItem();
    // With groups A (a1, a2) and B (b1), Down from a2 reaches B and goes on to b1; Up from b1
    // reaches B and goes back to a2. Up from a1 reaches A, which has nothing above it, so the
    // result is null and a1 stays current.
    if (!selected || selected->parent() != node)
        return node->child(0);
    return itemAbove(node);
}

void TStepView::TreeChange(QTreeWidgetItem* node)
{
    // While m_detached is raised, a change made by code is not passed to the callback, which
    // therefore hears of the user's moves.
    if (m_detached > 0 || !node || !OnStepChange)
        return;
    // The handler may replace OnStepChange while it runs; the copy keeps the running function
    // alive.
    const auto callback = OnStepChange;
    callback(GetStepIndex(node));
}

void TStepView::keyPressEvent(QKeyEvent* event)
{
    // TreeChanging sees only the target node, so this flag tells it that an arrow key led there
    // and not a click.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        m_keyNavigation = true;
    QTreeWidget::keyPressEvent(event);
    // Needed for a key that moved nothing, such as Down on the last step; a flag left set would
    // let the next click on a group through as a key move.
    m_keyNavigation = false;
}

void TStepView::SetStateImage(QTreeWidgetItem* node, int index)
{
    // The number is stored beside the icon so that SetImageList can choose the icons again. Number
    // 0, or one outside the list, shows no icon.
    node->setData(0, StateImageRole, index);
    node->setIcon(0, index > 0 && index < m_images.size() ? m_images[index] : QIcon());
}

// Returns the top-level index, which AddSubItem expects as its group.
int TStepView::AddItem(const char* text)
{
    // Raised so that a change of the current node or selection caused by the insertion is not
    // checked as a move by the user.
    ++m_internal;
    auto* node = new QTreeWidgetItem(this, QStringList(Q(text)));
    node->setData(0, StateImageRole, 0);
    --m_internal;
    return indexOfTopLevelItem(node);
}

// Returns 0 for success, not an index, and -1 when there is no such group. The first child takes
// over the step number its parent had as a childless node; each further child moves the later
// steps up by one.
int TStepView::AddSubItem(int group, const char* text)
{
    QTreeWidgetItem* parent = group >= 0 ? topLevelItem(group) : nullptr;
    if (!parent)
        return -1;
    ++m_internal;
    auto* node = new QTreeWidgetItem(parent, QStringList(Q(text)));
    SetStateImage(node, 1);
    parent->setExpanded(true);
    --m_internal;
    return 0;
}

void TStepView::AllowStepSelect(bool allow)
{
    // Limits the user only: SelectStep raises m_internal and so bypasses TreeChanging.
    m_allowSelect = allow;
    setFocusPolicy(allow ? Qt::StrongFocus : Qt::ClickFocus);
}

// Computes the width that shows the longest entry uncut; the caller can pass it on to
// SetTreeWidth.
int TStepView::CalculateWidth()
{
    const QFontMetrics metrics(font());
    // Item views pad texts and icons by the style's focus margin plus one pixel on each side, so
    // the same amount is counted here.
    const int textMargin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int iconWidth = iconSize().isValid()
                              ? iconSize().width()
                              : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    int right = 0;
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const QTreeWidgetItem* node = *it;
        // One indentation per ancestor: a group has none and its children have one, because root
        // decoration is off.
        int left = 0;
        for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
            left += indentation();
        if (!node->icon(0).isNull())
            left += iconWidth + 2 * textMargin;
        right = std::max(right, left + metrics.horizontalAdvance(node->text(0)) + 2 * textMargin);
    }
    // Counted only if the bar is visible at this moment, so the result can differ before the
    // dialog is shown.
    const int scrollBar = verticalScrollBar()->isVisible()
                              ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
                              : 0;
    return right + scrollBar + 2 * frameWidth() + 23;
}

void TStepView::Clear()
{
    // One counter keeps the step callback silent while the nodes vanish, the other lets the
    // current index become invalid.
    ++m_detached;
    ++m_internal;
    clear();
    --m_internal;
    --m_detached;
}

void TStepView::SetImageList(const QList<QIcon>& images)
{
    m_images = images;
    // Applies the new images to existing nodes from their stored state numbers, so lists and nodes
    // may be set up in either order.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        SetStateImage(*it, (*it)->data(0, StateImageRole).toInt());
}

// Steps are the childless nodes counted from top to bottom, with groups skipped. With group A (a1,
// a2) followed by a childless B, step 0 is a1, 1 is a2 and 2 is B. A number beyond the last step
// gives null.
QTreeWidgetItem* TStepView::GetStepNodeByIndex(int step) const
{
    if (step < 0)
        return nullptr;
    int leaf = 0;
    for (QTreeWidgetItemIterator it(const_cast<TStepView*>(this)); *it; ++it) {
        if ((*it)->childCount() > 0)
            continue;
        if (leaf++ == step)
            return *it;
    }
    return nullptr;
}

// The inverse of GetStepNodeByIndex; null and groups give -1.
int TStepView::GetStepIndex(const QTreeWidgetItem* node) const
{
    if (!node || node->childCount() > 0)
        return -1;
    int leaf = 0;
    for (QTreeWidgetItemIterator it(const_cast<TStepView*>(this)); *it; ++it) {
        // Tested before counting, so the result is the number of steps above the node.
        if (*it == node)
            return leaf;
        if ((*it)->childCount() == 0)
            ++leaf;
    }
    return -1;
}

// Selects a step without calling OnStepChange and even when the user may not select. Returns 0, or
// -1 for an unknown number.
int TStepView::SelectStep(int step)
{
    ++m_detached;
    ++m_internal;
    QTreeWidgetItem* node = GetStepNodeByIndex(step);
    if (node) {
        setCurrentItem(node);
        scrollToItem(node);
    } else {
        // An unknown step, such as -1, leaves the tree with no current node and no highlight.
        selectionModel()->clearCurrentIndex();
        clearSelection();
    }
    --m_internal;
    --m_detached;
    return node ? 0 : -1;
}

// Takes the step number, not a tree index; an unknown number is ignored.
void TStepView::SetStepMarked(int step, bool marked)
{
    if (QTreeWidgetItem* node = GetStepNodeByIndex(step))
        SetStateImage(node, marked ? 2 : 1);
}

// ---------------------------------------------------------------- shortcuts

QKeySequence ShortCutToKeySequence(std::uint16_t shortCut)
{
    // The low byte is a Windows virtual-key code, the bits 0x2000, 0x4000 and 0x8000 are Shift,
    // Ctrl and Alt. For example 0x4053 is Ctrl+S, and 0x2074 is Shift+F5, because 0x74 - 0x70 = 4
    // steps after F1.
    const int vk = shortCut & 0xFF;
    int key = 0;
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = vk;   // Qt's key codes of digits and letters are their ASCII codes
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key_F1 + (vk - 0x70);
    else if (vk >= 0x60 && vk <= 0x69)
        key = Qt::Key_0 + (vk - 0x60);   // the numeric keypad's digits
    else {
        static const struct {
            int vk;
            int key;
        } named[] = {
            {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},    {0x0D, Qt::Key_Return},
            {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},  {0x21, Qt::Key_PageUp},
            {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},    {0x24, Qt::Key_Home},
            {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},     {0x27, Qt::Key_Right},
            {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert}, {0x2E, Qt::Key_Delete},
            {0x6A, Qt::Key_Asterisk},  {0x6B, Qt::Key_Plus},   {0x6D, Qt::Key_Minus},
            {0x6E, Qt::Key_Period},    {0x6F, Qt::Key_Slash},
        };
        for (const auto& n : named)
            if (n.vk == vk)
                key = n.key;
    }
    // A key not covered above, or modifiers alone, gives an empty sequence and thus no shortcut.
    if (key == 0)
        return {};
    Qt::KeyboardModifiers modifiers;
    if (shortCut & 0x2000)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & 0x4000)
        modifiers |= Qt::ControlModifier;
    if (shortCut & 0x8000)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

// ---------------------------------------------------------------- the form

TCustomWizard::TCustomWizard(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_clock(SteadyMilliseconds)
{
    setObjectName(QStringLiteral("CustomWizard"));
    SetPixelFont(this, 11);
    setSizeGripEnabled(false);
    // Must come before the actions and the step tree, which take their icons from these lists.
    BuildImages();

    auto action = [this](const char* name, const QString& text, int image) {
        auto* a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (image >= 0)
            a->setIcon(ImageList.value(image));
        // Qt triggers a shortcut only for an action that belongs to a widget. ActionTweak has no
        // button, so this is what makes its key work in the dialog.
        addAction(a);
        return a;
    };
    ActionStart = action("ActionStart", QStringLiteral("Старт"), 0);
    ActionStop = action("ActionStop", QStringLiteral("Стоп"), 1);
    ActionWizard = action("ActionWizard", QStringLiteral("Мастер"), 2);
    ActionNext = action("ActionNext", QStringLiteral("&Далее >>"), -1);
    ActionBack = action("ActionBack", QStringLiteral("<< &Назад"), -1);
    ActionTweak = action("ActionTweak", QStringLiteral("ActionTweak"), -1);
    ActionAbort = action("ActionAbort", QStringLiteral("Прервать"), -1);
    for (QAction* a : {ActionStart, ActionStop, ActionWizard})
        a->setEnabled(false);
    // The key works wherever the focus is within this window.
    ActionTweak->setShortcutContext(Qt::WindowShortcut);
    // The lambdas look up the callback when the action is triggered, so SetEvents may come later
    // or be called again.
    connect(ActionBack, &QAction::triggered, this, [this] { Fire(m_onBack, ActionBack); });
    connect(ActionNext, &QAction::triggered, this, [this] { Fire(m_onNext, ActionNext); });
    connect(ActionAbort, &QAction::triggered, this, [this] { Fire(m_onAbort, ActionAbort); });
    connect(ActionTweak, &QAction::triggered, this, [this] { Fire(m_onTweak, ActionTweak); });

    // Caption panel.
    PanelCaption = MakePanel(this, "PanelCaption");
    PanelCaption->setFixedHeight(kCaptionHeight);
    // Without this the panel would not paint its Window colour, and the red of SetErrorState would
    // not appear.
    PanelCaption->setAutoFillBackground(true);
    SetPixelFont(PanelCaption, 16, true);
    ImageHeader = new QLabel(PanelCaption);
    ImageHeader->setObjectName(QStringLiteral("ImageHeader"));
    ImageHeader->setGeometry(4, 3, 57, 50);
    ImageHeader->setPixmap(HeaderImage());
    LabelCaption = new QLabel(QStringLiteral("Step title"), PanelCaption);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    // Caller texts are shown literally; characters such as "<" are not taken as markup.
    LabelCaption->setTextFormat(Qt::PlainText);
    LabelCaption->setWordWrap(true);
    SetPixelFont(LabelCaption, 19, true);
    LabelCaption->setIndent(6);   // clear of the header picture
    Bevel3 = MakeBevel(PanelCaption, "Bevel3", QFrame::HLine);

    // Left panel with the step tree.
    PanelLeft = MakePanel(this, "PanelLeft");
    PanelLeft->setFixedWidth(kLeftWidth);
    auto* leftLayout = new QHBoxLayout(PanelLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    m_stepTree = new TStepView(PanelLeft);
    m_stepTree->SetImageList(TreeImageList);
    Bevel2 = MakeBevel(PanelLeft, "Bevel2", QFrame::VLine);
    leftLayout->addWidget(m_stepTree, 1);
    leftLayout->addWidget(Bevel2);

    // Main panel: text and picture, the frame, the choice, the progress.
    PanelMain = MakePanel(this, "PanelMain");
    m_mainLayout = new QVBoxLayout(PanelMain);
    m_mainLayout->setContentsMargins(kMainBorder, kMainBorder, kMainBorder, kMainBorder);
    m_mainLayout->setSpacing(0);

    auto* upper = new QHBoxLayout;
    upper->setSpacing(0);
    Panel1 = MakePanel(PanelMain, "Panel1");
    auto* textLayout = new QVBoxLayout(Panel1);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    LabelText = new QLabel(QStringLiteral("Step information"), Panel1);
    LabelText->setObjectName(QStringLiteral("LabelText"));
    LabelText->setTextFormat(Qt::PlainText);
    LabelText->setWordWrap(true);
    LabelText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The ignored width lets a long text wrap within the room there is instead of demanding more;
    // the label takes the spare height.
    LabelText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    PanelDock = MakePanel(Panel1, "PanelDock");
    auto* dockLayout = new QVBoxLayout(PanelDock);
    dockLayout->setContentsMargins(0, 0, 0, 0);
    dockLayout->setSpacing(0);
    // The dock panel gets no more height than its content asks for, and none while it is empty.
    PanelDock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    textLayout->addWidget(LabelText, 1);
    textLayout->addWidget(PanelDock);
    PanelPicture = MakePanel(PanelMain, "PanelPicture");
    // Without a picture the column takes no room; SetPictureFile sets the width.
    PanelPicture->setFixedWidth(0);
    Picture = new QLabel(PanelPicture);
    Picture->setObjectName(QStringLiteral("Picture"));
    Picture->setAlignment(Qt::AlignCenter);
    PanelPicture->installEventFilter(this);
    upper->addWidget(Panel1, 1);
    upper->addWidget(PanelPicture);
    m_mainLayout->addLayout(upper, 1);

    PanelCheckBox = MakePanel(PanelMain, "PanelCheckBox");
    RadioButton1 = new QRadioButton(QStringLiteral("Калибровка КП"), PanelCheckBox);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("Калибровка КО"), PanelCheckBox);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    // The hidden flag of this button also records which kind of choice is shown: GetCheckBox reads
    // the radio buttons while it is not hidden and the check box otherwise.
    RadioButton2->hide();
    CheckBox1 = new QCheckBox(QStringLiteral("Пропустить шаг"), PanelCheckBox);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->hide();
    PanelCheckBox->installEventFilter(this);
    PanelCheckBox->hide();
    m_mainLayout->addWidget(PanelCheckBox);

    PanelProgress = MakePanel(PanelMain, "PanelProgress");
    PanelProgress->setFixedHeight(kProgressHeight);
    LabelProgress = new QLabel(QStringLiteral("До завершения осталось 0 сек."), PanelProgress);
    LabelProgress->setObjectName(QStringLiteral("LabelProgress"));
    LabelProgress->setTextFormat(Qt::PlainText);
    ProgressBar = new QProgressBar(PanelProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ButtonAbort = MakeButton(PanelProgress, "ButtonAbort");
    ActionAbort->setToolTip(QStringLiteral("Прервать текущий этап калибровки"));
    BindButton(ButtonAbort, ActionAbort);
    // This panel's children have no layout; the event filter places them when the panel is
    // resized.
    PanelProgress->installEventFilter(this);
    m_mainLayout->addWidget(PanelProgress);

    // Button panel.
    PanelControl = MakePanel(this, "PanelControl");
    PanelControl->setFixedHeight(kControlHeight);
    Bevel1 = MakeBevel(PanelControl, "Bevel1", QFrame::HLine);
    ButtonBack = MakeButton(PanelControl, "ButtonBack");
    BindButton(ButtonBack, ActionBack);
    ButtonForward = MakeButton(PanelControl, "ButtonForward");
    BindButton(ButtonForward, ActionNext);
    ButtonForward->setDefault(true);
    ButtonCancel = MakeButton(PanelControl, "ButtonCancel");
    ButtonCancel->setText(QStringLiteral("&Отмена"));
    ButtonCancel->setToolTip(QStringLiteral("Выход из мастера калибровки "));
    // The result is set first because closeEvent reads it: a leftover mrOk would suppress the
    // cancel callback.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] {
        m_modalResult = mrCancel;
        close();
    });
    PanelControl->installEventFilter(this);
    PanelCaption->installEventFilter(this);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addWidget(PanelCaption);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(PanelLeft);
    middle->addWidget(PanelMain, 1);
    form->addLayout(middle, 1);
    form->addWidget(PanelControl);

    setWindowTitle(QStringLiteral("Мастер калибровки"));
    PanelLeft->hide();   // the step tree is shown on request
    // Gives the caption strip its normal colours and alignment, which are set nowhere else.
    SetErrorState(false);
    setFixedSize(kClientWidth, kClientHeight);
    // Comes last, since it replaces the texts of the widgets and actions created above with their
    // translations.
    FormCreate(this);
}

TCustomWizard::~TCustomWizard()
{
    // The frame shown belongs to its owner: it is taken off, not destroyed with the panel.
    SetFrame(nullptr);
}

void TCustomWizard::BuildImages()
{
    ImageList = ActionImages(false);
    ImageListHover = ActionImages(true);
    TreeImageList = StepImages();
}

void TCustomWizard::FormCreate(QObject*)
{
    setWindowTitle(Tr("Мастер калибровки"));
    // Each action's present text is the key for its translation, so this must run while the source
    // texts are still in place. The bound buttons follow through BindButton.
    for (QAction* a : {ActionStart, ActionStop, ActionWizard, ActionNext, ActionBack, ActionAbort})
        a->setText(Tr(a->text().toUtf8().constData()));
    ActionAbort->setToolTip(Tr("Прервать текущий этап калибровки"));
    ButtonCancel->setText(Tr("&Отмена"));
    ButtonCancel->setToolTip(Tr("Выход из мастера калибровки "));
    LabelProgress->setText(Tr("До завершения осталось 0 сек."));
    LabelCaption->setText(Tr("Step title"));
    LabelText->setText(Tr("Step information"));
    RadioButton1->setText(Tr("Калибровка КП"));
    RadioButton2->setText(Tr("Калибровка КО"));
    CheckBox1->setText(Tr("Пропустить шаг"));
}

// The common way to the caller's callbacks; an empty one is skipped.
void TCustomWizard::Fire(const TNotifyEvent& event, QObject* sender)
{
    if (!event)
        return;
    const TNotifyEvent copy = event;   // the handler may install other events
    copy(sender);
}

// ---------------------------------------------------------------- layout

bool TCustomWizard::eventFilter(QObject* watched, QEvent* event)
{
    // These panels place their children by hand, so each resize calls the matching routine. The
    // event is passed on, not consumed.
    if (event->type() == QEvent::Resize) {
        if (watched == PanelCaption)
            LayOutCaption();
        else if (watched == PanelControl)
            LayOutControl();
        else if (watched == PanelProgress)
            LayOutProgress();
        else if (watched == PanelCheckBox)
            LayOutCheckBox();
        else if (watched == PanelPicture)
            UpdatePicture();
    }
    return QDialog::eventFilter(watched, event);
}

void TCustomWizard::LayOutCaption()
{
    const int w = PanelCaption->width();
    // At the designed width the label is 606 - 60 - 49 = 497 pixels wide and ends at 557.
    LabelCaption->setGeometry(60, 3, std::max(0, w - 60 - kCaptionLabelRight), 46);
    Bevel3->setGeometry(0, PanelCaption->height() - 2, w, 2);
}

void TCustomWizard::LayOutControl()
{
    const int w = PanelControl->width();
    Bevel1->setGeometry(0, 0, w, 2);
    ButtonBack->setGeometry(w - kBackRight, 9, 75, 25);
    ButtonForward->setGeometry(w - kForwardRight, 9, 75, 25);
    ButtonCancel->setGeometry(w - kCancelRight, 9, 75, 25);
}

void TCustomWizard::LayOutProgress()
{
    const int w = PanelProgress->width();
    const int h = PanelProgress->height();
    LabelProgress->setGeometry(0, 0, w, 16);
    ButtonAbort->setGeometry(w - 75 - kAbortRight, h - 22 - 1, 75, 22);
    // isHidden reports only an explicit hide, so the result is right before the dialog is shown as
    // well. With a panel 596 wide the button starts at 519 and the bar is 514 wide; without the
    // button it is 591.
    const int right = ButtonAbort->isHidden() ? w : ButtonAbort->x();
    // In a panel 37 high the bar starts at 37 - 18 - 3 = 16, right below the label.
    ProgressBar->setGeometry(0, h - 18 - 3, std::max(0, right - 5), 18);
}

void TCustomWizard::LayOutCheckBox()
{
    const int w = PanelCheckBox->width();
    // The first radio button and the check box share the top place, because VisibleCheckBox shows
    // one or the other.
    const int h = std::max({RadioButton1->sizeHint().height(), CheckBox1->sizeHint().height(), 17});
    RadioButton1->setGeometry(0, 0, w, h);
    RadioButton2->setGeometry(0, 22, w, h);
    CheckBox1->setGeometry(0, 0, w, h);
    // Finds the lower edge of what is shown. With h = 17, two radio buttons end at 22 + 17 = 39
    // and give a height of 43; the check box alone gives 21.
    int bottom = 0;
    for (QWidget* c : {static_cast<QWidget*>(RadioButton1), static_cast<QWidget*>(RadioButton2),
                       static_cast<QWidget*>(CheckBox1)})
        if (!c->isHidden())
            bottom = std::max(bottom, c->geometry().bottom() + 1);
    // Auto-sized to the choice shown, with a small gap above the progress panel.
    PanelCheckBox->setFixedHeight(bottom > 0 ? bottom + 4 : 0);
}

void TCustomWizard::UpdatePicture()
{
    // Works from m_picture, which keeps its full size, so repeated resizing does not degrade the
    // image. A 200 x 400 picture in a panel 200 x 300 is shown at 150 x 300.
    Picture->setGeometry(0, 0, PanelPicture->width(), PanelPicture->height());
    if (m_picture.isNull()) {
        Picture->clear();
        return;
    }
    // Centred; scaled down, in proportion, when the panel is lower than the picture.
    if (m_picture.height() > PanelPicture->height() && PanelPicture->height() > 0)
        Picture->setPixmap(
            m_picture.scaled(PanelPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        Picture->setPixmap(m_picture);
}

// ---------------------------------------------------------------- operations

void TCustomWizard::SetVisible(bool visible)
{
    if (visible) {
        // A new showing starts without a result; a call while the dialog is already visible keeps
        // the result it has.
        if (!isVisible())
            m_modalResult = mrNone;
        show();
    } else {
        // Hiding does not pass through closeEvent, so the cancel callback is not called.
        hide();
    }
}

void TCustomWizard::SetCaption(const char* text)
{
    LabelCaption->setText(Q(text));
}

void TCustomWizard::SetFormCaption(const char* text)
{
    setWindowTitle(Q(text));
}

std::string TCustomWizard::GetText() const
{
    return LabelText->text().toStdString();
}

void TCustomWizard::SetText(const char* text)
{
    LabelText->setText(Q(text));
}

void TCustomWizard::LastStep(bool last)
{
    // Only the caption changes: the button runs the same next callback on the last step.
    ActionNext->setText(last ? Tr("&Готово") : Tr("&Далее >>"));
}

void TCustomWizard::AllowBack(bool allow)
{
    ActionBack->setEnabled(allow);
}

void TCustomWizard::AllowForward(bool allow)
{
    ActionNext->setEnabled(allow);
}

void TCustomWizard::AllowCancel(bool allow)
{
    // Escape is blocked as well, because reject works through this button.
    ButtonCancel->setEnabled(allow);
}

void TCustomWizard::VisibleProgress(bool visible)
{
    PanelProgress->setVisible(visible);
}

void TCustomWizard::VisibleProgressAbort(bool visible)
{
    ButtonAbort->setVisible(visible);
    // The panel's size does not change here, so no resize event would give the bar the button's
    // room or take it back.
    LayOutProgress();
}

// A non-empty `b` selects the pair of radio buttons, `b` above and `a` below; without it the check
// box appears with the text `a`, or a default text. With `show` false the texts and the kind of
// choice stay as they were, so GetCheckBox still gives the last answer.
void TCustomWizard::VisibleCheckBox(bool show, const char* a, const char* b)
{
    if (show) {
        const QString first = Q(a);
        const QString second = Q(b);
        if (!first.isEmpty()) {
            RadioButton2->setText(first);
            CheckBox1->setText(first);
        } else {
            CheckBox1->setText(Tr("Пропустить шаг"));
        }
        if (!second.isEmpty())
            RadioButton1->setText(second);
        RadioButton1->setVisible(!second.isEmpty());
        RadioButton2->setVisible(!second.isEmpty());
        CheckBox1->setVisible(second.isEmpty());
        // The number of visible rows may have changed, so the panel's height is worked out before
        // it is shown.
        LayOutCheckBox();
    }
    PanelCheckBox->setVisible(show);
}

// Sets both kinds of choice, so the value holds whichever VisibleCheckBox shows. True is the
// option labelled with its `a`; the radio buttons share a parent, so checking one clears the
// other.
void TCustomWizard::SetCheckBox(bool value)
{
    CheckBox1->setChecked(value);
    if (value)
        RadioButton2->setChecked(true);
    else
        RadioButton1->setChecked(true);
}

bool TCustomWizard::GetCheckBox() const
{
    // isHidden, unlike isVisible, does not depend on the panel or dialog being shown, so the
    // answer can be read after closing.
    return !RadioButton2->isHidden() ? RadioButton2->isChecked() : CheckBox1->isChecked();
}

// Puts the caller's widget into the main area, or takes it out when null is passed. A replaced
// frame is hidden and left without a parent, so from then on the caller must delete it.
void TCustomWizard::SetFrame(QWidget* frame)
{
    if (frame == m_frame)
        return;
    if (m_frame) {
        m_mainLayout->removeWidget(m_frame);
        m_frame->hide();
        // Without this the panel would remain the parent and destroy the frame along with itself.
        m_frame->setParent(nullptr);
    }
    m_frame = frame;
    if (frame) {
        frame->setParent(PanelMain);
        m_mainLayout->insertWidget(1, frame);   // below the text, above the choice
        frame->show();
    }
}

void TCustomWizard::SetSize(int width, int height)
{
    setFixedSize(width, height);
}

void TCustomWizard::SetEvents(TNotifyEvent back, TNotifyEvent next, TNotifyEvent cancel,
                              TNotifyEvent abort, TNotifyEvent tweak)
{
    // Back, next and cancel are always replaced, an empty one switching the callback off; abort
    // and tweak keep their former handlers when not given.
    m_onBack = std::move(back);
    m_onNext = std::move(next);
    m_onCancel = std::move(cancel);
    if (abort)
        m_onAbort = std::move(abort);
    if (tweak)
        m_onTweak = std::move(tweak);
}

void TCustomWizard::SetClock(std::function<std::uint32_t()> clock)
{
    // An empty function brings back the built-in clock. Times already taken came from the old
    // clock, so SetProgress(0) should follow a change made during a run.
    m_clock = clock ? std::move(clock) : std::function<std::uint32_t()>(SteadyMilliseconds);
}

// Takes the finished fraction from 0 to 1 and estimates the time left. Zero or less starts a new
// measurement, so a run must begin with such a call.
void TCustomWizard::SetProgress(double x)
{
    const std::uint32_t now = m_clock();
    if (!(x > 0)) {   // NaN restarts as well
        x = 0;
        m_progressStart = now;
        m_lastText = now;
        LabelProgress->clear();
    }
    x = std::min(x, 1.0);
    // Cut off, not rounded: 0.999 shows 99, and the bar is full only at 1.
    ProgressBar->setValue(static_cast<int>(x * 100));

    // The 32-bit subtraction stays right when the millisecond counter wraps between the two
    // readings.
    const double elapsed = static_cast<std::uint32_t>(now - m_progressStart) * 0.001;
    // In the first three seconds the estimate would rest on too little, so the label is left as it
    // is.
    if (!(elapsed > 3 && x > 0))
        return;
    // Assumes a steady pace: a quarter done after 10 seconds gives 10 * (4 - 1) = 30 seconds left.
    const double left = elapsed * (1 / x - 1);
    // The text changes only with at least a second left, a whole run of more than five seconds,
    // and more than a second since the last change, so it does not flicker.
    if (!(left >= 1 && left + elapsed > 5 && static_cast<std::uint32_t>(now - m_lastText) > 1000))
        return;
    // Split into minutes and seconds: 150 gives 2 and 30. Below a minute the minutes part is left
    // out.
    const long long whole = static_cast<long long>(std::trunc(left));
    QString text = Tr("До завершения осталось ");
    if (whole / 60 != 0)
        text += QString::number(whole / 60) + Tr(" мин. ");
    const long long seconds = whole % 60 != 0 ? whole % 60 : 1;
    text += QLatin1Char(' ') + QString::number(seconds) + Tr(" сек.");
    LabelProgress->setText(text);
    m_lastText = now;
}

void TCustomWizard::SetPictureFile(const char* fileName)
{
    // Cleared first, so a null or empty name, a missing file or one that cannot be loaded ends
    // with no picture and a column of width 0.
    m_picture = QPixmap();
    if (fileName && *fileName && QFileInfo(QString::fromUtf8(fileName)).isFile())
        m_picture.load(QString::fromUtf8(fileName));
    PanelPicture->setFixedWidth(m_picture.isNull() ? 0 : m_picture.width());
    // Called directly because no resize event comes when the new picture is as wide as the old
    // one.
    UpdatePicture();
}

void TCustomWizard::SetTweak(std::uint16_t shortCut)
{
    // A code without a known key, such as 0, gives an empty sequence and removes the shortcut.
    ActionTweak->setShortcut(ShortCutToKeySequence(shortCut));
}

void TCustomWizard::SetTreeVisible(bool visible)
{
    PanelLeft->setVisible(visible);
}

void TCustomWizard::SetTreeWidth(int width)
{
    PanelLeft->setFixedWidth(std::max(0, width));
}

void TCustomWizard::SetErrorState(bool on)
{
    ImageHeader->setVisible(!on);
    // Read from the application and not from the panel, whose own palette may still hold the error
    // colours.
    const QPalette base = QApplication::palette(this);
    SetColour(PanelCaption, QPalette::Window, on ? QColor(255, 0, 0) : base.color(QPalette::Base));
    SetColour(LabelCaption, QPalette::WindowText,
              on ? QColor(255, 255, 255) : base.color(QPalette::Text));
    LabelCaption->setAlignment((on ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
}

// Returns the wizard's own result, not that of exec. It stays mrNone when the dialog was only
// hidden during the loop.
int TCustomWizard::ShowModal()
{
    m_modalResult = mrNone;
    exec();
    return m_modalResult;
}

void TCustomWizard::Close()
{
    // The result is OK before the close handler sees it, shown modally or not.
    m_modalResult = mrOk;
    close();
}

void TCustomWizard::OnClose(QObject* sender, TCloseAction&)
{
    // Closing with OK is no cancellation, so the callback is skipped after Close().
    if (m_onCancel && m_modalResult != mrOk)
        Fire(m_onCancel, sender);
}

void TCustomWizard::closeEvent(QCloseEvent* event)
{
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;   // the close box
    // The default lets the dialog close; OnClose receives it by reference, and caNone would
    // refuse.
    TCloseAction action = TCloseAction::caHide;
    OnClose(this, action);
    if (action == TCloseAction::caNone) {
        // After a refusal the next attempt must start without a result, or an old mrOk would pass
        // for a new one.
        m_modalResult = mrNone;
        event->ignore();
        return;
    }
    event->accept();
    // Ends the loop in which ShowModal waits; the result is final by then, so ShowModal can return
    // it.
    done(m_modalResult == mrOk ? QDialog::Accepted : QDialog::Rejected);
}

void TCustomWizard::reject()
{
    // Escape arrives here. It acts as a click on Cancel, so closeEvent and the cancel callback run
    // as usual; with that button hidden or disabled, Escape does nothing.
    if (ButtonCancel->isVisible() && ButtonCancel->isEnabled())
        ButtonCancel->click();
}

void TCustomWizard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // Plain F1 is consumed even without a help number, so it does not travel on to other
        // handlers; F1 with a modifier is left to the base class.
        if (m_helpId != 0)
            Platform::ApplicationHelpCommand(Platform::HelpContext, m_helpId);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace OrbComp
