/*
 * Implements dockable toolbars and tool windows on Qt widgets: trees of command items, docks that
 * arrange windows in rows, and windows that can be dragged, floated and docked again. When the
 * structure of an item tree changes, the news climbs to the root, whose hook makes the toolbar
 * rebuild its buttons. When a window's chrome, row, position or visibility changes, its dock runs
 * ArrangeToolbars, which asks the windows for their DockedSize and sets their geometry. The resize
 * that follows places the close button and lays out the content, and in a toolbar it also decides
 * which views go behind the chevron. Docks and windows are told apart by object name when their
 * positions are written to XML and restored from it.
 */
#include "FlowCoreGui/Docking.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QChildEvent>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>
#include <algorithm>
#include <map>

#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"

namespace FlowGui {

namespace {

// The descendants of `parent` of a class of this layer. These classes carry no meta-object of
// their own, so they are told apart by their C++ type.
template <typename T>
std::vector<T*> DescendantsOf(const QWidget* parent)
{
    std::vector<T*> found;
    if (!parent)
        return found;
    // The search goes through all levels below `parent` but leaves out `parent` itself. It also
    // finds floating windows, because they stay children of the owner's top-level window.
    for (QWidget* widget : parent->findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(widget))
            found.push_back(typed);
    return found;
}

// The client area of a tool window. Qt shows the children of a widget when the widget shows;
// a child made on a widget that is shown already stays hidden until it is shown itself, so the
// controls a node puts into the window of a scheme opened in a shown main window would never
// appear. Such a child is shown once it is complete, at the next turn of the event loop, unless
// it was hidden on purpose by then: what the window would have shown had it shown after them.
class CClientArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void childEvent(QChildEvent* event) override
    {
        QWidget::childEvent(event);
        // A new child is still being made (only its QObject part is there): it is shown later.
        if (event->type() != QEvent::ChildAdded || !event->child()->isWidgetType() ||
            !isVisible())
            return;
        // The child may be deleted before the queued call runs; the QPointer is null then and the
        // call does nothing.
        const QPointer<QWidget> child(static_cast<QWidget*>(event->child()));
        // Passing `this` as the context object drops the queued call if the client area is
        // destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this, child] {
                // Everything is checked again when the call runs, since by then the child may have
                // moved to another parent or become a window. Qt sets the ExplicitShowHide
                // attribute once somebody has called show or hide on the child, and that decision
                // is left alone.
                if (child && child->parentWidget() == this && !child->isWindow() &&
                    child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                    child->show();
            },
            Qt::QueuedConnection);
    }
};

} // namespace

// ---------------------------------------------------------------- TTBCustomItem

TTBCustomItem::TTBCustomItem(const QString& caption) : m_caption(caption) {}

// An item owns its children and deletes them. It leaves its parent first, so that the parent's
// menu and a toolbar above it are rebuilt without the dying item.
TTBCustomItem::~TTBCustomItem()
{
    if (m_parent)
        m_parent->Remove(this);
    std::vector<TTBCustomItem*> items;
    // With the list emptied and each child's parent pointer cleared, a child's destructor does not
    // call Remove on this half-destroyed item or start a rebuild for every child.
    items.swap(m_items);
    for (TTBCustomItem* item : items) {
        item->m_parent = nullptr;
        delete item;
    }
    m_menu.reset();
    m_action.reset();
}

void TTBCustomItem::SetCaption(const QString& caption)
{
    m_caption = caption;
    // No ItemsChanged is needed here: menus and buttons that show the action follow its own change
    // signal.
    UpdateAction();
}

void TTBCustomItem::SetHint(const QString& hint)
{
    m_hint = hint;
    UpdateAction();
}

void TTBCustomItem::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    UpdateAction();
}

void TTBCustomItem::SetChecked(bool checked)
{
    m_checked = checked;
    UpdateAction();
}

void TTBCustomItem::SetShortCut(const QKeySequence& shortcut)
{
    m_shortcut = shortcut;
    UpdateAction();
    // A menu bar collects the actions that have a shortcut while it rebuilds, so an item that
    // gains or loses one has to trigger a rebuild above it.
    if (m_parent)
        m_parent->ItemsChanged();
}

void TTBCustomItem::SetIcon(const QIcon& icon)
{
    m_icon = icon;
    UpdateAction();
    if (m_parent)
        m_parent->ItemsChanged(); // toolbars show it as a picture button
}

TTBCustomItem* TTBCustomItem::Item(int index) const
{
    // An index out of range gives null rather than an error.
    return index >= 0 && index < Count() ? m_items[static_cast<std::size_t>(index)] : nullptr;
}

int TTBCustomItem::IndexOf(const TTBCustomItem* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

void TTBCustomItem::Add(TTBCustomItem* item)
{
    Insert(Count(), item);
}

void TTBCustomItem::Insert(int index, TTBCustomItem* item)
{
    if (!item || item == this)
        return;
    // An item has one parent at a time, so inserting it elsewhere moves it. From here on this item
    // owns it.
    if (item->m_parent)
        item->m_parent->Remove(item);
    // The index is clamped after the removal above, which may have shortened this same list. With
    // three items, inserting the first again at index 3 finds two left, so 3 becomes 2 and the
    // item lands at the end.
    index = std::clamp(index, 0, Count());
    m_items.insert(m_items.begin() + index, item);
    item->m_parent = this;
    ItemsChanged();
}

// Takes the item out without deleting it, so ownership passes to the caller. An item that is not a
// child here is ignored.
void TTBCustomItem::Remove(TTBCustomItem* item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return;
    m_items.erase(m_items.begin() + index);
    item->m_parent = nullptr;
    ItemsChanged();
}

void TTBCustomItem::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    TTBCustomItem* item = m_items[static_cast<std::size_t>(from)];
    m_items.erase(m_items.begin() + from);
    // `to` counts in the list as it is after the removal: moving 0 to 2 in A, B, C first leaves B,
    // C and then gives B, C, A.
    m_items.insert(m_items.begin() + to, item);
    ItemsChanged();
}

void TTBCustomItem::Click()
{
    if (OnClick)
        OnClick(this);
}

// Gives the one action that stands for the item in menus and on buttons. A submenu uses the action
// of its own menu; other items make theirs on first use and keep it.
QAction* TTBCustomItem::Action()
{
    if (IsSubmenu())
        return Menu()->menuAction();
    if (!m_action) {
        // The action is stored before UpdateAction runs, because the UpdateAction of
        // TTBVisibilityToggleItem calls Action() again and has to find it there instead of making
        // another.
        m_action = std::make_unique<QAction>();
        m_action->setSeparator(IsSeparator());
        QObject::connect(m_action.get(), &QAction::triggered, this, [this] { Click(); });
        UpdateAction();
    }
    return m_action.get();
}

QMenu* TTBCustomItem::Menu()
{
    if (!IsSubmenu())
        return nullptr;
    // The menu is built on first use. Until then RebuildMenu returns at once, so filling a tree of
    // items does not create any menus.
    if (!m_menu) {
        m_menu = std::make_unique<QMenu>();
        // Check marks follow the controls they show.
        QObject::connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
            for (TTBCustomItem* item : m_items)
                item->UpdateAction();
        });
        RebuildMenu();
        UpdateAction();
    }
    return m_menu.get();
}

void TTBCustomItem::UpdateAction()
{
    // The fields hold the item's state and the action is a copy of it. Before an action exists
    // there is nothing to refresh; Action() and Menu() call this again once they have made one.
    QAction* action = m_menu ? m_menu->menuAction() : m_action.get();
    if (!action)
        return;
    if (m_menu)
        m_menu->setTitle(m_caption);
    action->setText(m_caption);
    action->setIcon(m_icon);
    // A picture button says in its tool tip what its caption would.
    QString caption = QString(m_caption).remove(QLatin1Char('&'));
    // The caption "&Open..." gives the tool tip "Open" when there is an icon, and "Open..." when
    // there is neither an icon nor a hint. With an icon the hint shows just in the status tip.
    if (!m_icon.isNull() && caption.endsWith(QLatin1String("...")))
        caption.chop(3);
    action->setToolTip(m_hint.isEmpty() || !m_icon.isNull() ? caption : m_hint);
    action->setStatusTip(m_hint);
    action->setEnabled(m_enabled);
    if (!m_menu) {
        action->setShortcut(m_shortcut);
        // The action is checkable only while the item is checked, so an unchecked item appears in
        // a menu without an empty check box.
        action->setCheckable(m_checked);
        action->setChecked(m_checked);
    }
}

void TTBCustomItem::ItemsChanged()
{
    RebuildMenu();
    // The walk goes up to the root because a toolbar listens there: a change deep inside a submenu
    // still reaches its hook.
    for (TTBCustomItem* item = this; item; item = item->m_parent)
        if (item->OnItemsChanged)
            item->OnItemsChanged();
}

void TTBCustomItem::RebuildMenu()
{
    if (!m_menu)
        return;
    // QMenu::clear deletes just the actions the menu itself owns. The items' actions are made
    // without a parent, so they survive and can be added again.
    m_menu->clear();
    for (TTBCustomItem* item : m_items) {
        // A control item holds a widget that lives in the toolbar, so it gets no entry in a popup
        // menu.
        if (dynamic_cast<TTBControlItem*>(item))
            continue;
        // For a submenu this call builds the nested menu too, so the whole branch is ready once
        // its top is asked for.
        m_menu->addAction(item->Action());
    }
}

// ---------------------------------------------------------------- special items

TTBControlItem::TTBControlItem(QWidget* control) : m_control(control) {}

TTBControlItem::~TTBControlItem()
{
    // The item owns its control. If Qt has already destroyed the control together with its parent
    // widget, the guarded pointer is null and the delete does nothing.
    delete m_control.data();
}

TTBVisibilityToggleItem::TTBVisibilityToggleItem(QWidget* control)
{
    SetControl(control);
}

void TTBVisibilityToggleItem::SetControl(QWidget* control)
{
    m_control = control;
    if (auto* window = dynamic_cast<TTBCustomDockableWindow*>(control)) {
        // The window's caption is a default: a caption the item already has is kept.
        if (Caption().isEmpty())
            SetCaption(window->Caption());
    }
    UpdateAction();
}

bool TTBVisibilityToggleItem::Checked() const
{
    // The mark is read from the control each time rather than stored, so it also follows a window
    // closed by its own button. A control that has been destroyed counts as unchecked.
    QWidget* control = m_control.data();
    if (!control)
        return false;
    if (auto* window = dynamic_cast<TTBCustomDockableWindow*>(control))
        return window->Visible();
    // isVisibleTo tells whether the control would show if its parent did, so a hidden main window
    // does not clear the mark.
    return control->parentWidget() ? control->isVisibleTo(control->parentWidget())
                                   : control->isVisible();
}

void TTBVisibilityToggleItem::Click()
{
    // setVisible is virtual in QWidget, so a dockable window runs its own version here, which
    // rearranges its dock and reports the change.
    if (QWidget* control = m_control.data())
        control->setVisible(!Checked());
    // A checkable action flips its own mark when triggered. This sets the mark from the real state
    // of the control before OnClick runs.
    UpdateAction();
    TTBCustomItem::Click();
}

void TTBVisibilityToggleItem::UpdateAction()
{
    TTBCustomItem::UpdateAction();
    if (QAction* action = Action()) {
        // The base version has just made the action checkable according to m_checked, which this
        // kind of item does not use. Both settings are replaced here, so that the unchecked state
        // shows as well.
        action->setCheckable(true);
        action->setChecked(Checked());
    }
}

TTBPopupMenu::TTBPopupMenu(QObject* owner) : QObject(owner), m_items(new TTBRootItem) {}

TTBPopupMenu::~TTBPopupMenu()
{
    m_items.reset();
}

QMenu* TTBPopupMenu::Menu()
{
    return m_items->Menu();
}

void TTBPopupMenu::Popup(const QPoint& globalPos)
{
    Menu()->popup(globalPos);
}

// ---------------------------------------------------------------- TTBDock

TTBDock::TTBDock(QWidget* parent, TTBDockPosition position) : QWidget(parent), m_position(position)
{
    SetPosition(position);
}

TTBDock::~TTBDock()
{
    m_arranging = true;   // children leaving during destruction need no layout
}

void TTBDock::SetPosition(TTBDockPosition position)
{
    m_position = position;
    // The size is fixed across the dock, so its thickness is the sum of its rows as given by
    // sizeHint, while its length is left to the surrounding layout.
    setSizePolicy(Vertical() ? QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred)
                             : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    ArrangeToolbars();
}

bool TTBDock::Vertical() const
{
    return m_position == TTBDockPosition::dpLeft || m_position == TTBDockPosition::dpRight;
}

std::vector<TTBCustomDockableWindow*> TTBDock::Windows() const
{
    std::vector<TTBCustomDockableWindow*> windows;
    for (QObject* child : children())
        if (auto* window = dynamic_cast<TTBCustomDockableWindow*>(child))
            if (!window->Floating())
                windows.push_back(window);
    // Windows are ordered by row, then by position. The sort is stable, so two windows at the same
    // position keep their order as children and do not swap places from one arrangement to the
    // next.
    std::stable_sort(windows.begin(), windows.end(),
                     [](const TTBCustomDockableWindow* a, const TTBCustomDockableWindow* b) {
                         return a->DockRow() != b->DockRow() ? a->DockRow() < b->DockRow()
                                                             : a->DockPos() < b->DockPos();
                     });
    return windows;
}

std::vector<TTBDock::SRow> TTBDock::Rows() const
{
    const bool vertical = Vertical();
    // Row numbers may have gaps and may be negative; the map puts them in order and the starts are
    // packed. Row 0 with windows 24 and 26 thick and row 3 with one of 22 give starts 0 and 26 and
    // a dock 48 thick. A row whose windows are all hidden takes no room.
    std::map<int, int> extents;
    for (TTBCustomDockableWindow* window : Windows()) {
        if (!window->Visible())
            continue;
        const QSize size = window->DockedSize(vertical);
        int& extent = extents[window->DockRow()];
        extent = std::max(extent, vertical ? size.width() : size.height());
    }
    std::vector<SRow> rows;
    int start = 0;
    for (const auto& [row, extent] : extents) {
        rows.push_back({row, start, extent});
        start += extent;
    }
    return rows;
}

void TTBDock::ArrangeToolbars()
{
    // Setting a window's geometry runs its resizeEvent and OnResize, which may ask for an
    // arrangement again. Such a nested request is dropped, since the pass under way is already
    // placing the windows.
    if (m_arranging)
        return;
    m_arranging = true;
    const bool vertical = Vertical();
    const std::vector<SRow> rows = Rows();
    const std::vector<TTBCustomDockableWindow*> windows = Windows();
    const int along = vertical ? height() : width();
    for (const SRow& row : rows) {
        std::vector<TTBCustomDockableWindow*> inRow;
        std::vector<int> lengths;
        int total = 0;
        for (TTBCustomDockableWindow* window : windows) {
            if (window->DockRow() != row.row || !window->Visible())
                continue;
            const QSize size = window->DockedSize(vertical);
            inRow.push_back(window);
            lengths.push_back(vertical ? size.height() : size.width());
            total += lengths.back();
        }
        // A row longer than the dock: toolbars give up room, the last one first, down to
        // their chevron.
        for (std::size_t i = inRow.size(); i-- > 0 && total > along;) {
            const QSize least = inRow[i]->MinimumDockedSize(vertical);
            // In a dock 300 long with toolbars of 200 and 180, 80 is too much. If the last one can
            // shrink to 40, it gives all 80 and ends at 100; if it can shrink only to 150, it
            // gives 30 and the first one gives the other 50.
            const int give =
                std::min(total - along, lengths[i] - (vertical ? least.height() : least.width()));
            // A window already at or below its least length has nothing to give, and a negative
            // amount would make it longer.
            if (give > 0) {
                lengths[i] -= give;
                total -= give;
            }
        }
        int cursor = 0;
        int tail = total; // the length of this window and the ones after it
        for (std::size_t i = 0; i < inRow.size(); ++i) {
            TTBCustomDockableWindow* window = inRow[i];
            const QSize size = window->DockedSize(vertical);
            int length = lengths[i];
            // Toolbars fill their row across; tool windows keep their size.
            const int across = dynamic_cast<TTBXToolWindow*>(window)
                                   ? (vertical ? size.width() : size.height())
                                   : row.extent;
            // In a dock 400 long, with the cursor at 50, a stretching window of 100 followed by
            // one of 60 has a tail of 160 and grows to 400 - 50 - 60 = 290. A window of 100 that
            // does not stretch, is last in its row and wants position 350 is put at 400 - 100 =
            // 300. Its DockPos stays 350, so it moves back when the dock grows.
            int at = 0;
            if (window->Stretch()) {
                at = cursor;
                length = std::max(length, along - cursor - (tail - length));
            } else {
                // At its position, as long as the windows after it still fit.
                at = std::max(cursor, std::min(window->DockPos(), along - tail));
            }
            window->setGeometry(vertical ? QRect(row.start, at, across, length)
                                         : QRect(at, row.start, length, across));
            // The tail was summed from the planned lengths, so the planned length is taken off and
            // not the stretched one. The cursor below uses the real length.
            tail -= lengths[i];
            cursor = at + length;
        }
    }
    m_arranging = false;
    // The thickness in sizeHint may have changed with the rows, so the layout around the dock has
    // to ask for it again.
    updateGeometry();
}

// Turns a point in dock coordinates into a row number for a dragged window. With row 0 covering 0
// to 25 and row 3 covering 26 to 47, an offset of 30 gives 3. An offset of -2 gives -1 and one of
// 60 gives 4, numbers that open a new row before or after the others. An empty dock gives 0.
int TTBDock::RowAt(const QPoint& point) const
{
    const std::vector<SRow> rows = Rows();
    if (rows.empty())
        return 0;
    const int offset = Vertical() ? point.x() : point.y();
    if (offset < 0)
        return rows.front().row - 1;
    for (const SRow& row : rows)
        if (offset < row.start + row.extent)
            return row.row;
    return rows.back().row + 1;
}

QSize TTBDock::sizeHint() const
{
    // A dock with no visible windows has a thickness of 0, which is why DockAt adds a strip along
    // its edge.
    int total = 0;
    for (const SRow& row : Rows())
        total += row.extent;
    return Vertical() ? QSize(total, 0) : QSize(0, total);
}

QSize TTBDock::minimumSizeHint() const
{
    // The minimum equals the hint, so a crowded layout cannot squeeze the rows.
    return sizeHint();
}

void TTBDock::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeToolbars();
}

void TTBDock::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // This closes the gap left by a window that was deleted or moved away. Arrivals are not
    // handled here: DockInto and SetParentControl arrange the dock themselves once the window's
    // orientation and chrome are set.
    if (event->type() == QEvent::ChildRemoved)
        ArrangeToolbars();
}

bool TTBDock::event(QEvent* event)
{
    // A visible window whose size hint changes posts this event to its parent when the parent has
    // no layout, as is the case for a dock.
    if (event->type() == QEvent::LayoutRequest)
        ArrangeToolbars();
    return QWidget::event(event);
}

// ---------------------------------------------------------------- TTBCustomDockableWindow

TTBCustomDockableWindow::TTBCustomDockableWindow(QWidget* owner)
    : QFrame(owner), m_owner(owner), m_closeWidget(new QToolButton(this))
{
    m_closeWidget->setObjectName(QStringLiteral("CloseButton"));
    m_closeWidget->setText(QStringLiteral("×"));
    m_closeWidget->setAutoRaise(true);
    // Without a focus policy, clicking the button does not take the keyboard focus away from the
    // content.
    m_closeWidget->setFocusPolicy(Qt::NoFocus);
    m_closeWidget->hide();
    QObject::connect(m_closeWidget, &QToolButton::clicked, this, [this] { SetVisible(false); });
    setAutoFillBackground(true);
    // Not arranged in a dock yet: the window is not complete until its class's constructor ran.
    setContentsMargins(ChromeMargins());
    // During this constructor a virtual call reaches this class's version and not a derived one,
    // so TTBXToolWindow runs UpdateChrome again from its own constructor.
    PlaceChrome();
}

TTBCustomDockableWindow::~TTBCustomDockableWindow() = default;

void TTBCustomDockableWindow::SetCaption(const QString& caption)
{
    m_caption = caption;
    setWindowTitle(caption);
    update();
}

void TTBCustomDockableWindow::SetDockRow(int row)
{
    m_dockRow = row;
    // A floating window has no current dock, so the row is just stored and takes effect when the
    // window is docked.
    ArrangeDock(CurrentDock());
}

void TTBCustomDockableWindow::SetDockPos(int pos)
{
    m_dockPos = pos;
    ArrangeDock(CurrentDock());
}

TTBDock* TTBCustomDockableWindow::CurrentDock() const
{
    // The result is also null for a window placed by SetParentControl into a widget that is not a
    // dock. Such a window is neither docked nor floating.
    return m_floating ? nullptr : dynamic_cast<TTBDock*>(parentWidget());
}

void TTBCustomDockableWindow::SetCurrentDock(TTBDock* dock)
{
    if (dock)
        DockInto(dock);
    else
        SetFloating(true);
}

// Places the window inside any given widget at its own DockedSize. Unlike DockInto, it neither
// changes the last dock nor calls OnDockChanged. The old dock is arranged as well, to close the
// gap.
void TTBCustomDockableWindow::SetParentControl(QWidget* parent)
{
    TTBDock* old = CurrentDock();
    m_floating = false;
    setParent(parent);
    UpdateOrientation();
    UpdateChrome();
    resize(DockedSize(false));
    QFrame::setVisible(m_visible);
    ArrangeDock(old);
    ArrangeDock(CurrentDock());
}

void TTBCustomDockableWindow::SetFloating(bool floating)
{
    if (floating == m_floating)
        return;
    if (floating) {
        // A window in any other dock mode silently stays where it is, so a caller has to check
        // Floating() afterwards if it matters.
        if (m_dockMode != TTBDockMode::dmCanFloat)
            return;
        TTBDock* old = CurrentDock();
        // Remembered so that SetFloating(false) and a double click on the caption can bring the
        // window back.
        if (old)
            m_lastDock = old;
        // The flag changes before setParent, so that a dock arranged during the move no longer
        // counts this window and CurrentDock already gives null.
        m_floating = true;
        // setParent hides a shown widget, and hiding goes through the virtual setVisible, which
        // would leave m_visible false. The wanted state is kept here and put back afterwards.
        const bool visible = m_visible;
        // The owner's top-level window becomes the parent, so the floating window stays above it
        // and is destroyed with it. It is frameless because paintEvent draws the caption bar
        // itself.
        setParent(m_owner ? m_owner->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint);
        m_visible = visible;
        UpdateOrientation();
        UpdateChrome();
        resize(DockedSize(false));
        move(m_floatingPosition);
        QFrame::setVisible(m_visible);
        ArrangeDock(old);
        NotifyDockChanged();
    } else if (TTBDock* dock = m_lastDock.data()) {
        // If there was no last dock, or it has been destroyed, this branch is not reached and the
        // window goes on floating.
        DockInto(dock);
    }
}

void TTBCustomDockableWindow::SetFloatingPosition(const QPoint& position)
{
    // The position is stored even while the window is docked, and is used the next time it floats.
    m_floatingPosition = position;
    if (m_floating)
        move(position);
}

void TTBCustomDockableWindow::DockInto(TTBDock* dock)
{
    TTBDock* old = CurrentDock();
    const bool wasFloating = m_floating;
    // A window that is already in this dock needs no new parent, but its row or position may have
    // changed, so the dock is still arranged. OnDockChanged is not called in that case.
    if (old == dock && !wasFloating) {
        ArrangeDock(dock);
        return;
    }
    const bool visible = m_visible;
    m_floating = false;
    // With no flags given, setParent drops the window type, which turns a floating tool window
    // back into a plain child.
    setParent(dock);
    m_visible = visible;
    m_lastDock = dock;
    // Orientation comes before chrome. UpdateChrome arranges the dock, which asks for DockedSize,
    // and a toolbar takes that from its layout, which must already run in the new direction.
    UpdateOrientation();
    UpdateChrome();
    // setParent leaves the widget hidden. The QFrame version shows it again without running this
    // class's setVisible, since the wanted visibility has not changed.
    QFrame::setVisible(m_visible);
    ArrangeDock(old);
    ArrangeDock(dock);
    NotifyDockChanged();
}

void TTBCustomDockableWindow::NotifyDockChanged()
{
    if (OnDockChanged)
        OnDockChanged(this);
}

void TTBCustomDockableWindow::ArrangeDock(TTBDock* dock)
{
    if (dock)
        dock->ArrangeToolbars();
}

void TTBCustomDockableWindow::setVisible(bool visible)
{
    const bool changed = visible != m_visible;
    // The wish is kept apart from Qt's isVisible, which is false for as long as the main window is
    // hidden.
    m_visible = visible;
    QFrame::setVisible(visible);
    // The dock is arranged before the listener is told, so OnVisibleChanged finds the new
    // arrangement. It is called only if the wanted state really changed.
    ArrangeDock(CurrentDock());
    if (changed && OnVisibleChanged)
        OnVisibleChanged(this);
}

void TTBCustomDockableWindow::SetVisible(bool visible)
{
    setVisible(visible);
}

void TTBCustomDockableWindow::SetDragHandleStyle(TTBDragHandleStyle style)
{
    m_dragHandle = style;
    UpdateChrome();
}

void TTBCustomDockableWindow::SetBorderStyle(TTBBorderStyle style)
{
    m_border = style;
    UpdateChrome();
}

void TTBCustomDockableWindow::SetCloseButton(bool closeButton)
{
    m_closeButton = closeButton;
    UpdateChrome();
}

void TTBCustomDockableWindow::SetStretch(bool stretch)
{
    m_stretch = stretch;
    ArrangeDock(CurrentDock());
}

bool TTBCustomDockableWindow::DockedVertically() const
{
    const TTBDock* dock = CurrentDock();
    return dock && dock->Vertical();
}

// Gives the room that border and handle take on each side. A floating window has 1 on every side
// plus kCaptionHeight on top; a bordered toolbar with a grip in a horizontal dock has 1 on every
// side plus kGripSize on the left. The state comes in as arguments so that DockedSize can ask
// about an orientation the window does not have at the moment.
QMargins TTBCustomDockableWindow::ChromeFor(bool floating, bool vertical) const
{
    const int b = (floating || m_border == TTBBorderStyle::bsSingle) ? 1 : 0;
    QMargins m(b, b, b, b);
    if (floating) {
        m.setTop(m.top() + kCaptionHeight);
    } else if (m_dragHandle != TTBDragHandleStyle::dhNone) {
        if (IsToolWindow())
            m.setTop(m.top() + kCaptionHeight);
        else if (vertical)
            m.setTop(m.top() + kGripSize);
        else
            m.setLeft(m.left() + kGripSize);
    }
    return m;
}

QRect TTBCustomDockableWindow::HandleRect() const
{
    // The handle is what the margin holds beyond the border, so it follows ChromeFor: a grip on
    // the left is m.left() - b = kGripSize wide. Painting and hit testing both use this rectangle.
    const QMargins m = ChromeMargins();
    const int b = (m_floating || m_border == TTBBorderStyle::bsSingle) ? 1 : 0;
    if (m_floating || IsToolWindow())
        return QRect(b, b, width() - 2 * b, m.top() - b);
    if (DockedVertically())
        return QRect(b, b, width() - 2 * b, m.top() - b);
    return QRect(b, b, m.left() - b, height() - 2 * b);
}

bool TTBCustomDockableWindow::InHandle(const QPoint& point) const
{
    if (!m_floating && m_dragHandle == TTBDragHandleStyle::dhNone)
        return false;
    return HandleRect().contains(point) && !m_closeWidget->geometry().contains(point);
}

void TTBCustomDockableWindow::UpdateChrome()
{
    // The margins are set first, because the contents rectangle used for laying out the content
    // depends on them.
    setContentsMargins(ChromeMargins());
    // The window's size follows its chrome.
    if (TTBDock* dock = CurrentDock())
        dock->ArrangeToolbars();
    else if (m_floating)
        resize(DockedSize(false));
    // The arrangement above may leave the size as it was, and then no resizeEvent comes. Button
    // and content still have to move with the new margins.
    PlaceChrome();
    updateGeometry();
    update();
}

void TTBCustomDockableWindow::PlaceChrome()
{
    const bool captionBar =
        m_floating || (IsToolWindow() && m_dragHandle != TTBDragHandleStyle::dhNone);
    m_closeWidget->setVisible(m_closeButton && captionBar);
    const int b = (m_floating || m_border == TTBBorderStyle::bsSingle) ? 1 : 0;
    // The right edge comes to width() - b - 1, so one pixel stays free between the button and the
    // border, as it does above the button.
    m_closeWidget->setGeometry(width() - b - kCaptionHeight + 1, b + 1, kCaptionHeight - 2,
                               kCaptionHeight - 2);
    // The content is laid out in the same window and could cover the button, so the button is kept
    // on top.
    m_closeWidget->raise();
    LayoutContent();
}

void TTBCustomDockableWindow::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QPalette& pal = palette();
    const bool bordered = m_floating || m_border == TTBBorderStyle::bsSingle;
    if (bordered) {
        painter.setPen(pal.color(QPalette::Mid));
        // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it
        // is made one smaller to keep them inside the window.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!m_floating && m_dragHandle == TTBDragHandleStyle::dhNone)
        return;
    const QRect handle = HandleRect();
    if (m_floating || IsToolWindow()) {
        // Caption bar: floating windows in the highlight colour, docked tool windows plainly.
        const QColor back = m_floating ? pal.color(QPalette::Highlight)
                                       : pal.color(QPalette::Button).darker(108);
        painter.fillRect(handle, back);
        painter.setPen(m_floating ? pal.color(QPalette::HighlightedText)
                                  : pal.color(QPalette::ButtonText));
        const int closeRoom = m_closeWidget->isVisible() ? kCaptionHeight : 0;
        const QRect text = handle.adjusted(4, 0, -4 - closeRoom, 0);
        const QString caption = fontMetrics().elidedText(m_caption, Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, caption);
        return;
    }
    // Grip: one or two dotted lines along the handle.
    const int lines = m_dragHandle == TTBDragHandleStyle::dhDouble ? 2 : 1;
    const bool vertical = DockedVertically();
    for (int i = 0; i < lines; ++i) {
        // Dots are 3 pixels apart and keep clear of both ends: a handle 24 long gets them at 3, 6,
        // 9, 12, 15 and 18. Each is a light square of 2 by 2 with one dark pixel in its corner,
        // and the second line lies 3 pixels further in.
        for (int t = 3; t < (vertical ? handle.width() : handle.height()) - 3; t += 3) {
            const int c = (vertical ? handle.top() : handle.left()) + 3 + i * 3;
            const QPoint p = vertical ? QPoint(handle.left() + t, c) : QPoint(c, handle.top() + t);
            painter.fillRect(QRect(p, QSize(2, 2)), pal.color(QPalette::Light));
            painter.fillRect(QRect(p, QSize(1, 1)), pal.color(QPalette::Dark));
        }
    }
}

void TTBCustomDockableWindow::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Content and close button are placed before OnResize is called, so a listener sees the
    // finished layout.
    PlaceChrome();
    if (OnResize)
        OnResize(this);
}

void TTBCustomDockableWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && InHandle(event->position().toPoint())) {
        m_pressed = true;
        m_dragging = false;
        // The press is kept in screen coordinates, because the window moves under the pointer
        // during a drag and local positions would shift with it. The grab offset is the pointer's
        // place inside the window.
        m_pressGlobal = event->globalPosition().toPoint();
        m_grabOffset = event->position().toPoint();
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void TTBCustomDockableWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // A small tremble during a click does not start a drag. Once the distance has been reached,
    // the drag goes on even if the pointer comes back to where it started.
    if (!m_dragging &&
        (global - m_pressGlobal).manhattanLength() >= QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging)
        DragTo(global);
    event->accept();
}

void TTBCustomDockableWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed) {
        // Nothing is left to apply on release: DragTo has already docked or moved the window with
        // each move.
        m_pressed = false;
        m_dragging = false;
        event->accept();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TTBCustomDockableWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && InHandle(event->position().toPoint())) {
        m_pressed = false;
        if (m_floating) {
            SetFloating(false);
        } else if (m_dockMode == TTBDockMode::dmCanFloat) {
            // The window's present corner on the screen becomes its floating position, so it lifts
            // off where it lies instead of jumping to an older place.
            m_floatingPosition = mapToGlobal(QPoint(0, 0));
            SetFloating(true);
        }
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

bool TTBCustomDockableWindow::DockableTo(TTBDockPosition position) const
{
    // Each dock position has its own bit in the mask: a position with the value 2 is tested with 1
    // << 2 = 4.
    return (m_dockableTo & (1u << static_cast<unsigned>(position))) != 0;
}

void TTBCustomDockableWindow::SetDockableTo(TTBDockPosition position, bool allowed)
{
    const unsigned bit = 1u << static_cast<unsigned>(position);
    m_dockableTo = allowed ? (m_dockableTo | bit) : (m_dockableTo & ~bit);
}

TTBDock* TTBCustomDockableWindow::DockAt(const QPoint& globalPos) const
{
    // A floating window is its own top-level window, so the docks are looked for from the owner's
    // window.
    QWidget* top = m_owner ? m_owner->window() : window();
    if (!top)
        return nullptr;
    // An empty dock has no size: a strip along its edge still takes a window.
    constexpr int kReach = 8;
    for (TTBDock* dock : DescendantsOf<TTBDock>(top)) {
        if (!dock->AllowDrag() || !dock->isVisibleTo(top))
            continue;
        const QPoint at = dock->mapFromGlobal(globalPos);
        // The strip reaches from the dock towards the middle of the window. An empty top dock,
        // with height 0, takes points with y from 0 to 7, and an empty bottom dock takes y from -8
        // to -1.
        QRect area = dock->rect();
        if (dock->Vertical())
            area.adjust(dock->Position() == TTBDockPosition::dpRight ? -kReach : 0, 0,
                        dock->Position() == TTBDockPosition::dpLeft ? kReach : 0, 0);
        else
            area.adjust(0, dock->Position() == TTBDockPosition::dpBottom ? -kReach : 0, 0,
                        dock->Position() == TTBDockPosition::dpTop ? kReach : 0);
        if (area.contains(at))
            return dock;
    }
    return nullptr;
}

void TTBCustomDockableWindow::DragTo(const QPoint& globalPos)
{
    TTBDock* target = nullptr;
    if (m_dockMode == TTBDockMode::dmCannotFloatOrChangeDocks) {
        TTBDock* dock = CurrentDock();
        // A window bound to its dock ignores the pointer outside it and keeps its last place until
        // the pointer returns.
        if (!dock || !dock->rect().contains(dock->mapFromGlobal(globalPos)))
            return;
        target = dock;
    } else {
        target = DockAt(globalPos);
        // Toolbars dock only into toolbar docks.
        if (target && !IsToolWindow() && !dynamic_cast<TTBXDock*>(target))
            target = nullptr;
        if (target && !DockableTo(target->Position()))
            target = nullptr;
    }
    if (target) {
        // The position along the dock comes from where the window's corner would be, so the window
        // does not jump under the pointer; the row comes from the pointer itself.
        const QPoint corner = target->mapFromGlobal(globalPos - m_grabOffset);
        // Row and position are written straight to the fields, because SetDockRow and SetDockPos
        // would each arrange the dock, and a change of dock must arrange with both values in
        // place.
        m_dockRow = target->RowAt(target->mapFromGlobal(globalPos));
        m_dockPos = std::max(0, target->Vertical() ? corner.y() : corner.x());
        if (target != CurrentDock())
            DockInto(target);
        else
            ArrangeDock(target);
        return;
    }
    // Away from any dock that would take it, a window that may not float stays where it was last
    // docked.
    if (m_dockMode != TTBDockMode::dmCanFloat)
        return;
    if (!m_floating) {
        // When a window floats, its handle becomes the caption bar on top, so the grab point moves
        // there: a toolbar held at (3, 20) is now held at (3, kCaptionHeight / 2). Without this
        // the pointer could end up outside the caption.
        m_grabOffset = QPoint(std::min(m_grabOffset.x(), width() - 1), kCaptionHeight / 2);
        m_floatingPosition = globalPos - m_grabOffset;
        SetFloating(true);
    }
    SetFloatingPosition(globalPos - m_grabOffset);
}

// ---------------------------------------------------------------- TTBXToolbar

namespace {

// A separator line across the toolbar, shorter than the toolbar is thick.
void ShapeSeparator(QFrame* line, bool vertical)
{
    constexpr int kLength = 14;
    line->setFrameShape(vertical ? QFrame::HLine : QFrame::VLine);
    // The fixed size of the other direction is cleared first. Otherwise a separator that has been
    // turned would be fixed in both directions.
    line->setMinimumSize(0, 0);
    line->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (vertical)
        line->setFixedWidth(kLength);
    else
        line->setFixedHeight(kLength);
}

} // namespace

TTBXToolbar::TTBXToolbar(QWidget* owner)
    : TTBCustomDockableWindow(owner), m_items(new TTBRootItem), m_layout(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    // Changes anywhere in the item tree climb to this root, so one hook is enough to keep the
    // buttons in step.
    m_items->OnItemsChanged = [this] { Rebuild(); };
    m_chevron = new QToolButton(this);
    m_chevron->setObjectName(QStringLiteral("ChevronButton"));
    m_chevron->setText(QStringLiteral("»"));
    m_chevron->setAutoRaise(true);
    m_chevron->setFocusPolicy(Qt::NoFocus);
    m_chevron->setPopupMode(QToolButton::InstantPopup);
    m_chevron->setStyleSheet(
        QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    m_chevronMenu = std::make_unique<QMenu>();
    // The menu is filled each time it opens, because which views are hidden depends on the room at
    // that moment.
    QObject::connect(m_chevronMenu.get(), &QMenu::aboutToShow, this, [this] { FillChevronMenu(); });
    // Controls shown in the menu go back to their places however it closes.
    QObject::connect(m_chevronMenu.get(), &QMenu::aboutToHide, this, [this] { ReturnControls(); });
    m_chevron->setMenu(m_chevronMenu.get());
    m_chevron->hide();
}

TTBXToolbar::~TTBXToolbar()
{
    // Order matters here. The menu is cut off first so that closing it does not call
    // ReturnControls on a toolbar being destroyed, and the hook is cleared so that deleting the
    // items does not start a Rebuild.
    QObject::disconnect(m_chevronMenu.get(), nullptr, this, nullptr);
    m_items->OnItemsChanged = nullptr;
    m_chevron->setMenu(nullptr);
    m_chevronMenu.reset();
    m_items.reset();
}

void TTBXToolbar::SetMenuBar(bool menuBar)
{
    m_menuBar = menuBar;
    // A menu bar takes the whole rest of its row. The rebuild is needed because button style and
    // collected shortcuts depend on this flag.
    SetStretch(menuBar);
    Rebuild();
}

QToolButton* TTBXToolbar::ButtonOf(const TTBCustomItem* item) const
{
    // Null comes back for an item that has no view, and for one whose view is not a tool button,
    // such as a separator.
    for (const SView& view : m_views)
        if (view.item == item)
            return dynamic_cast<QToolButton*>(view.widget.data());
    return nullptr;
}

void TTBXToolbar::UpdateOrientation()
{
    const bool vertical = DockedVertically();
    m_layout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (const SView& view : m_views)
        if (auto* line = dynamic_cast<QFrame*>(view.widget.data()); line && view.separator)
            ShapeSeparator(line, vertical);
}

void TTBXToolbar::EndUpdate()
{
    // Nested updates rebuild once, when the outermost one ends, and only if a change was asked for
    // meanwhile. A call without an open update does nothing.
    if (m_updateDepth > 0 && --m_updateDepth == 0 && m_rebuildPending)
        Rebuild();
}

void TTBXToolbar::Rebuild()
{
    if (m_updateDepth > 0) {
        m_rebuildPending = true;
        return;
    }
    m_rebuildPending = false;
    // Taking an entry from the layout and deleting it frees the layout's record and not the widget
    // in it.
    while (QLayoutItem* entry = m_layout->takeAt(0))
        delete entry;
    // Old buttons may be running the click that changed the items: they go later.
    for (const SView& view : m_views) {
        // Controls belong to their items and are used again below, so only buttons and separators
        // are thrown away.
        if (view.control || !view.widget)
            continue;
        // Deletion waits for the event loop, so the old button is hidden at once and does not show
        // beside its successor.
        view.widget->hide();
        view.widget->deleteLater();
    }
    m_views.clear();
    // Shortcut actions added by an earlier build are taken off, so that those of removed items
    // stop working here. actions() returns a copy, so removing inside the loop is fine.
    for (QAction* action : actions())
        removeAction(action);

    const bool vertical = DockedVertically();
    for (int i = 0; i < m_items->Count(); ++i) {
        TTBCustomItem* item = m_items->Item(i);
        QWidget* view = nullptr;
        if (item->IsSeparator()) {
            auto* line = new QFrame(this);
            line->setFrameShadow(QFrame::Sunken);
            ShapeSeparator(line, vertical);
            view = line;
        } else if (auto* control = dynamic_cast<TTBControlItem*>(item)) {
            view = control->Control();
            // The control may have been destroyed elsewhere. Its item then gets neither a view nor
            // a layout entry, which keeps the two lists in step.
            if (!view)
                continue;
            // This also brings back a control that is in the chevron menu at the moment.
            view->setParent(this);
        } else {
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setFocusPolicy(Qt::NoFocus);
            button->setToolButtonStyle(item->Icon().isNull() || m_menuBar ? Qt::ToolButtonTextOnly
                                                                          : Qt::ToolButtonIconOnly);
            // The default action supplies text, icon, tool tip and state, and a click on the
            // button triggers it, which ends in the item's Click.
            button->setDefaultAction(item->Action());
            if (item->IsSubmenu())
                button->setPopupMode(QToolButton::InstantPopup);
            if (m_menuBar)
                button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
            // A button follows its item's visibility, as menus do; the toolbar takes its new size.
            QAction* action = item->Action();
            // The button is the context object, so the connection ends when the button is deleted.
            QObject::connect(action, &QAction::changed, button, [this, button, action] {
                // Buttons of an earlier build are out of the layout and on their way out.
                if (m_layout->indexOf(button) < 0)
                    return;
                const auto view =
                    std::find_if(m_views.begin(), m_views.end(),
                                 [button](const SView& v) { return v.widget == button; });
                const bool overflow = view != m_views.end() && view->overflow;
                // A button behind the chevron is hidden for want of room and not because of its
                // action, so it counts as shown. If its action turns invisible, the two sides
                // differ, and the overflow mark is cleared before the button is hidden.
                if ((!button->isHidden() || overflow) == action->isVisible())
                    return;
                if (view != m_views.end())
                    view->overflow = false;
                button->setVisible(action->isVisible());
                // The layout caches its size hint, and DockedSize is about to read it.
                m_layout->invalidate();
                updateGeometry();
                if (TTBDock* dock = CurrentDock())
                    dock->ArrangeToolbars();
                else if (Floating() || !parentWidget())
                    resize(DockedSize(false));
                // If the toolbar keeps its size there is no resizeEvent to run this, although the
                // room for the other buttons has changed.
                UpdateOverflow();
            });
            view = button;
        }
        m_layout->addWidget(view, 0, item->IsSeparator() ? Qt::AlignCenter : Qt::Alignment());
        const bool hiddenItem = !item->IsSeparator() && !dynamic_cast<TTBControlItem*>(item) &&
                                !item->Action()->isVisible();
        // Shown explicitly, because a child added to a toolbar already on the screen stays hidden
        // otherwise.
        view->setVisible(!hiddenItem);
        // Views are stored in layout order, one for each layout entry. ReturnControls relies on
        // this when it uses a view's index as its place.
        m_views.push_back({item, view, dynamic_cast<TTBControlItem*>(item) != nullptr,
                           item->IsSeparator()});
    }
    // Room left over (the menu bar's row, a toolbar short of its chevron) stays at the end.
    m_layout->addStretch(1);

    // The menu bar keeps the shortcuts of all its items working in its window.
    if (m_menuBar) {
        // A std::function is used because the lambda calls itself to go down through the submenus.
        std::function<void(TTBCustomItem*)> collect = [&](TTBCustomItem* parent) {
            for (int i = 0; i < parent->Count(); ++i) {
                TTBCustomItem* item = parent->Item(i);
                // A shortcut works only while its action is attached to a widget. Action() makes
                // the action here if the submenu holding it has not been opened yet.
                if (!item->ShortCut().isEmpty() && !item->IsSubmenu())
                    addAction(item->Action());
                collect(item);
            }
        };
        collect(m_items.get());
    }
    m_layout->invalidate();
    updateGeometry();
    if (TTBDock* dock = CurrentDock())
        dock->ArrangeToolbars();
    else if (Floating() || !parentWidget())
        resize(DockedSize(false));
    UpdateOverflow();
}

int TTBXToolbar::ViewLength(const SView& view, bool vertical) const
{
    const QWidget* w = view.widget;
    if (!w)
        return 0;
    // Hints and limits are used rather than the present geometry, so hidden views can be measured
    // too. A separator with its length fixed at 14 gives 14 whatever its hint says.
    const QSize size = w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
    return vertical ? size.height() : size.width();
}

void TTBXToolbar::LayoutContent()
{
    UpdateOverflow();
}

void TTBXToolbar::showEvent(QShowEvent* event)
{
    TTBCustomDockableWindow::showEvent(event);
    UpdateOverflow(); // a size given while hidden was not checked
}

void TTBXToolbar::UpdateOverflow()
{
    if (!m_chevron)
        return; // still being made
    if (ControlsLent()) {
        // The controls come back with the menu's closing, and this runs again then.
        if (m_chevronMenu->isVisible()) {
            m_chevronMenu->hide();
            return;
        }
        // ReturnControls calls this method again once the controls are back, and that inner run
        // does the measuring.
        ReturnControls();
        return;
    }
    const bool vertical = DockedVertically();
    const QRect area = contentsRect();
    const QRect inner = area.marginsRemoved(m_layout->contentsMargins());
    const int available = vertical ? inner.height() : inner.width();
    const int spacing = m_layout->spacing();
    // The views that show when there is room: those shown and those hidden for want of it.
    std::vector<SView*> wanted;
    int total = 0;
    for (SView& view : m_views) {
        // Left out are views whose control is gone and buttons hidden by their action. Those take
        // no room and must not appear behind the chevron.
        if (!view.widget || (view.widget->isHidden() && !view.overflow))
            continue;
        total += ViewLength(view, vertical) + (wanted.empty() ? 0 : spacing);
        wanted.push_back(&view);
    }
    std::size_t keep = wanted.size();
    // Only a toolbar on the screen hides anything: one not yet shown is laid out when it shows.
    if (total > available && !Floating() && isVisible()) {
        const int room = available - kChevronSize - spacing;
        int used = 0;
        keep = 0;
        // Views are kept from the start while they fit beside the chevron. With 150 available,
        // spacing 1 and a chevron of, say, 15, the room is 134: three views of 60 would need 182,
        // two need 121, so two stay and the third is hidden.
        while (keep < wanted.size()) {
            const int length = ViewLength(*wanted[keep], vertical) + (keep ? spacing : 0);
            if (used + length > room)
                break;
            used += length;
            ++keep;
        }
        while (keep > 0 && wanted[keep - 1]->separator)
            --keep; // no separator just before the chevron
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const bool hide = i >= keep;
        // Only views whose state changes are touched, since each setVisible makes the layout start
        // over.
        if (hide != wanted[i]->overflow) {
            wanted[i]->overflow = hide;
            wanted[i]->widget->setVisible(!hide);
        }
    }
    const bool chevron = keep < wanted.size();
    m_chevron->setVisible(chevron);
    if (chevron) {
        // The chevron is not in the layout and is placed by hand at the far end. QRect's right()
        // and bottom() are the last pixel inside, hence the + 1.
        m_chevron->setGeometry(
            vertical
                ? QRect(area.left(), area.bottom() + 1 - kChevronSize, area.width(), kChevronSize)
                : QRect(area.right() + 1 - kChevronSize, area.top(), kChevronSize, area.height()));
        m_chevron->raise();
    }
}

void TTBXToolbar::FillChevronMenu()
{
    // The controls must leave before clear(), which deletes the old entries together with their
    // holders and whatever is still inside them.
    ReturnControls();
    m_chevronMenu->clear();
    for (const SView& view : m_views) {
        if (!view.overflow || !view.widget)
            continue;
        if (view.separator) {
            m_chevronMenu->addSeparator();
        } else if (view.control) {
            // The control itself moves into the menu, so what is typed there reaches whoever
            // listens to it; the entry's holder gives the focus on to it.
            auto* holder = new QWidget;
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(4, 1, 4, 1);
            QWidget* control = view.widget;
            control->setParent(holder); // leaves the toolbar's layout
            row->addWidget(control);
            control->show();
            QWidget* target = control;
            // If the control takes no focus itself, as with a plain container, its first child
            // reachable by Tab stands in for it.
            if (control->focusPolicy() == Qt::NoFocus)
                for (QWidget* child : control->findChildren<QWidget*>())
                    if (child->focusPolicy() & Qt::TabFocus) {
                        target = child;
                        break;
                    }
            if (target->focusPolicy() != Qt::NoFocus) {
                holder->setFocusPolicy(target->focusPolicy());
                holder->setFocusProxy(target);
            }
            // The entry belongs to the menu and owns the holder, so the next clear() removes both.
            auto* entry = new QWidgetAction(m_chevronMenu.get());
            entry->setDefaultWidget(holder);
            m_chevronMenu->addAction(entry);
        } else if (auto* button = dynamic_cast<QToolButton*>(view.widget.data())) {
            // The menu shows the button's own action, so its enabled and checked state matches,
            // and clear() leaves it alone because the item owns it.
            m_chevronMenu->addAction(button->defaultAction());
        }
    }
}

bool TTBXToolbar::ControlsLent() const
{
    // A control that is alive but has another parent is sitting in a holder of the chevron menu.
    return std::any_of(m_views.begin(), m_views.end(), [this](const SView& view) {
        return view.control && view.widget && view.widget->parentWidget() != this;
    });
}

void TTBXToolbar::ReturnControls()
{
    // UpdateOverflow and this method call each other. The flag ends the exchange: once all
    // controls are back, a further pass returns nothing and does not call on.
    bool returned = false;
    for (std::size_t i = 0; i < m_views.size(); ++i) {
        const SView& view = m_views[i];
        if (!view.control || !view.widget || view.widget->parentWidget() == this)
            continue;
        // Every view before it is in the layout again: its index is its place.
        view.widget->setParent(this);
        m_layout->insertWidget(static_cast<int>(i), view.widget);
        // A control that is still marked as overflow goes back hidden, since it returns to a
        // toolbar without room for it.
        view.widget->setVisible(!view.overflow);
        returned = true;
    }
    if (returned)
        UpdateOverflow();
}

QSize TTBXToolbar::DockedSize(bool vertical) const
{
    const QMargins m = ChromeFor(Floating(), vertical);
    // The layout leaves hidden widgets out of its hint, so the loop below adds the overflowed
    // views again. The content is measured in the present direction; `vertical` affects just the
    // chrome.
    QSize content = m_layout->sizeHint();
    // A toolbar without any views still keeps a content area of 16 by 16.
    if (m_views.empty())
        content = content.expandedTo(QSize(16, 16));
    // The views hidden behind the chevron count: this is the size that shows them all.
    const bool laidVertically = DockedVertically();
    const QMargins inner = m_layout->contentsMargins();
    for (const SView& view : m_views) {
        if (!view.overflow)
            continue;
        // Each hidden view adds its length and one gap: 102 shown plus two hidden views of 30 at
        // spacing 1 gives 102 + 31 + 31 = 164. If they were not counted, the dock would see a
        // short toolbar and would not give the room back.
        const int length = ViewLength(view, laidVertically) + m_layout->spacing();
        const int across = ViewLength(view, !laidVertically);
        if (laidVertically) {
            content.rheight() += length;
            content.setWidth(std::max(content.width(), across + inner.left() + inner.right()));
        } else {
            content.rwidth() += length;
            content.setHeight(std::max(content.height(), across + inner.top() + inner.bottom()));
        }
    }
    return QSize(content.width() + m.left() + m.right(), content.height() + m.top() + m.bottom());
}

QSize TTBXToolbar::MinimumDockedSize(bool vertical) const
{
    const QSize full = DockedSize(vertical);
    const QMargins m = ChromeFor(Floating(), vertical);
    const QMargins inner = m_layout->contentsMargins();
    // The least length holds chrome, margins and the chevron, with every view hidden. It is capped
    // by the full length below, so a very short toolbar does not report a minimum above its normal
    // size.
    const int least =
        kChevronSize + (vertical ? m.top() + m.bottom() + inner.top() + inner.bottom()
                                 : m.left() + m.right() + inner.left() + inner.right());
    return vertical ? QSize(full.width(), std::min(full.height(), least))
                    : QSize(std::min(full.width(), least), full.height());
}

// ---------------------------------------------------------------- TTBXToolWindow

TTBXToolWindow::TTBXToolWindow(QWidget* owner)
    : TTBCustomDockableWindow(owner), m_client(new CClientArea(this))
{
    m_client->setObjectName(QStringLiteral("Client"));
    // The client area and this class's overrides are in place only now, so the margins and layout
    // set by the base constructor are worked out again.
    UpdateChrome();
}

TTBXToolWindow::~TTBXToolWindow() = default;

void TTBXToolWindow::SetClientAreaWidth(int width)
{
    // A maximum of 0 means no limit. The minimum is applied last and wins: with a maximum of 150
    // and a minimum of 200, a width of 180 becomes 150 and then 200.
    if (m_maxClientWidth > 0)
        width = std::min(width, m_maxClientWidth);
    m_clientWidth = std::max({0, width, m_minClientWidth});
    // The resize serves a window outside a dock; in a dock the arrangement that follows has the
    // last word.
    resize(DockedSize(DockedVertically()));
    if (TTBDock* dock = CurrentDock())
        dock->ArrangeToolbars();
}

void TTBXToolWindow::SetClientAreaHeight(int height)
{
    m_clientHeight = std::max(0, height);
    resize(DockedSize(DockedVertically()));
    if (TTBDock* dock = CurrentDock())
        dock->ArrangeToolbars();
}

void TTBXToolWindow::SetWindowWidth(int width)
{
    const QMargins m = ChromeMargins();
    // The given width includes the chrome, so with margins of 1 on both sides 202 becomes a client
    // width of 200.
    SetClientAreaWidth(width - m.left() - m.right());
}

void TTBXToolWindow::SetMinClientWidth(int width)
{
    m_minClientWidth = std::max(0, width);
    // Setting the present width again applies the new limit to it at once.
    SetClientAreaWidth(m_clientWidth);
}

void TTBXToolWindow::SetMaxClientWidth(int width)
{
    m_maxClientWidth = std::max(0, width);
    SetClientAreaWidth(m_clientWidth);
}

QSize TTBXToolWindow::DockedSize(bool vertical) const
{
    const QMargins m = ChromeFor(Floating(), vertical);
    return QSize(m_clientWidth + m.left() + m.right(), m_clientHeight + m.top() + m.bottom());
}

void TTBXToolWindow::LayoutContent()
{
    m_client->setGeometry(contentsRect());
}

// ---------------------------------------------------------------- positions

namespace {

// The element `tag` below `parent` whose attribute `name` equals `value` (compared as text, so
// that any name works without building a query from it).
PLCore::CXmlNode FindNamed(PLCore::CXmlNode parent, const char* tag, const std::string& value)
{
    if (!parent)
        return {};
    // The separate test for the attribute keeps an element without a name from matching when
    // `value` is empty.
    for (const PLCore::CXmlNode& child : parent.ChildElements(tag))
        if (child.GetAttribute("name").value_or(std::string()) == value &&
            child.HasAttribute("name"))
            return child;
    return {};
}

PLCore::CXmlNode FindOrAddNamed(PLCore::CXmlNode parent, const char* tag, const std::string& value)
{
    // An existing element is used again, so saving twice into the same node does not add a second
    // set of entries.
    if (PLCore::CXmlNode found = FindNamed(parent, tag, value))
        return found;
    PLCore::CXmlNode element = PLCore::AddElement(parent, tag);
    if (element)
        PLCore::AddAttribute(element, "name", value);
    return element;
}

void WriteValue(PLCore::CXmlNode toolbar, const char* name, const std::string& text)
{
    // Each setting is a child element called value with two attributes, for example name DockRow
    // and value 2.
    PLCore::CXmlNode value = FindOrAddNamed(toolbar, "value", name);
    if (value)
        PLCore::AddAttribute(value, "value", text);
}

std::vector<TTBCustomDockableWindow*> WindowsOf(QWidget* owner)
{
    std::vector<TTBCustomDockableWindow*> windows;
    if (!owner)
        return windows;
    // The object name is the key in the XML, so windows without one are neither saved nor
    // restored.
    for (TTBCustomDockableWindow* window : DescendantsOf<TTBCustomDockableWindow>(owner))
        if (!window->objectName().isEmpty())
            windows.push_back(window);
    return windows;
}

} // namespace

void TBXmlSavePositions(QWidget* owner, PLCore::CXmlNode node)
{
    if (!node)
        return;
    for (TTBCustomDockableWindow* window : WindowsOf(owner)) {
        PLCore::CXmlNode toolbar = FindOrAddNamed(node, "toolbar", window->objectName().toStdString());
        if (!toolbar)
            continue;
        // For a floating window the dock it would return to is saved, so that loading can restore
        // that link as well. Without a dock the text is empty.
        const TTBDock* dock = window->Floating() ? window->LastDock() : window->CurrentDock();
        WriteValue(toolbar, "Visible", window->Visible() ? "1" : "0");
        WriteValue(toolbar, "Floating", window->Floating() ? "1" : "0");
        WriteValue(toolbar, "DockedTo", dock ? dock->objectName().toStdString() : std::string());
        WriteValue(toolbar, "DockRow", std::to_string(window->DockRow()));
        WriteValue(toolbar, "DockPos", std::to_string(window->DockPos()));
        WriteValue(toolbar, "FloatLeft", std::to_string(window->FloatingPosition().x()));
        WriteValue(toolbar, "FloatTop", std::to_string(window->FloatingPosition().y()));
        if (auto* tool = dynamic_cast<TTBXToolWindow*>(window)) {
            WriteValue(toolbar, "ClientWidth", std::to_string(tool->ClientAreaWidth()));
            WriteValue(toolbar, "ClientHeight", std::to_string(tool->ClientAreaHeight()));
        }
    }
}

void TBXmlLoadPositions(QWidget* owner, PLCore::CXmlNode node)
{
    // Each setting falls back to the window's present state, so partial data changes only what it
    // names, and a window without an entry is left as it is.
    if (!node)
        return;
    for (TTBCustomDockableWindow* window : WindowsOf(owner)) {
        const PLCore::CXmlNode toolbar =
            FindNamed(node, "toolbar", window->objectName().toStdString());
        if (!toolbar)
            continue;
        auto intValue = [&](const char* name, int fallback) {
            const PLCore::CXmlNode value = FindNamed(toolbar, "value", name);
            return value ? PLCore::GetNodeIntValue(value, "@value", fallback) : fallback;
        };
        auto textValue = [&](const char* name, const std::string& fallback) {
            const PLCore::CXmlNode value = FindNamed(toolbar, "value", name);
            return value ? PLCore::GetNodeStringValue(value, "@value", fallback.c_str()) : fallback;
        };
        if (auto* tool = dynamic_cast<TTBXToolWindow*>(window)) {
            // Sizes come before docking, so that the dock arranges the window with its restored
            // size.
            tool->SetClientAreaWidth(intValue("ClientWidth", tool->ClientAreaWidth()));
            tool->SetClientAreaHeight(intValue("ClientHeight", tool->ClientAreaHeight()));
        }
        window->SetFloatingPosition(QPoint(intValue("FloatLeft", window->FloatingPosition().x()),
                                           intValue("FloatTop", window->FloatingPosition().y())));
        // Row and position are set before the window changes docks, so DockInto puts it straight
        // into its saved place.
        window->SetDockRow(intValue("DockRow", window->DockRow()));
        window->SetDockPos(intValue("DockPos", window->DockPos()));
        const TTBDock* current = window->Floating() ? window->LastDock() : window->CurrentDock();
        const std::string dockName =
            textValue("DockedTo", current ? current->objectName().toStdString() : std::string());
        TTBDock* dock = nullptr;
        // A window that may not change docks ignores the saved name and stays in its own.
        if (!dockName.empty() && window->DockMode() != TTBDockMode::dmCannotFloatOrChangeDocks) {
            for (TTBDock* candidate : DescendantsOf<TTBDock>(owner))
                if (candidate->objectName().toStdString() == dockName) {
                    dock = candidate;
                    break;
                }
        }
        const bool floating = intValue("Floating", window->Floating() ? 1 : 0) != 0;
        if (floating) {
            // A docked window is first put into the saved dock and then floated. SetFloating
            // records the dock it leaves, so the window later returns to the saved one.
            if (dock && !window->Floating())
                window->SetCurrentDock(dock);
            window->SetFloating(true);
        } else if (dock) {
            window->SetCurrentDock(dock);
        } else {
            // No dock of that name was found: a floating window goes back to its last dock if
            // there is one, and a docked window stays.
            window->SetFloating(false);
        }
        // Visibility is set last, so a listener told of the change here finds the window at its
        // restored place and size.
        window->SetVisible(intValue("Visible", window->Visible() ? 1 : 0) != 0);
    }
}

} // namespace FlowGui
