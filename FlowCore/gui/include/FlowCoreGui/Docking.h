#pragma once
// The docking layer: docks, dockable windows (toolbars and tool windows) and menu items, over
// plain Qt widgets.
//
// A dock (TTBDock) is a widget that can stand anywhere: on a side of the main window or inside a
// panel page. It arranges the dockable windows that are its children in rows (DockRow), each row
// ordered by DockPos. A dockable window sits in a dock or floats as a frameless tool window of
// its owner with a caption bar of its own. The user drags it by its drag handle (docked) or its
// caption (floating) into another dock or out of it; a double click on the handle or caption
// floats or docks it again.
//
// Menus are trees of items (TTBCustomItem). A toolbar shows the items of its root as buttons
// (submenus drop down); a popup menu shows its root's items. Every item has one QAction that
// all its views share, so a change of caption, state or shortcut shows everywhere.

#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "FlowCoreGui/Export.h"

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QBoxLayout;

namespace PLCore {
class CXmlNode;
}

namespace FlowGui {

// A handler that gets the object the event is about (or the one that caused it).
using TNotifyEvent = std::function<void(QObject* sender)>;

// ---------------------------------------------------------------- menu items

class FLOWGUI_API TTBCustomItem : public QObject {
public:
    explicit TTBCustomItem(const QString& caption = {});
    // Takes the item out of its parent and frees its sub-items.
    ~TTBCustomItem() override;
    TTBCustomItem(const TTBCustomItem&) = delete;
    TTBCustomItem& operator=(const TTBCustomItem&) = delete;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    QString Hint() const { return m_hint; }
    void SetHint(const QString& hint);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    virtual bool Checked() const { return m_checked; }
    void SetChecked(bool checked);
    QKeySequence ShortCut() const { return m_shortcut; }
    void SetShortCut(const QKeySequence& shortcut);
    // The picture of the item in its toolbar's image list; stored only (-1: none).
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index) { m_imageIndex = index; }
    // The picture shown (FlowGui::PictureIcon). A toolbar shows an item with a picture as the
    // picture alone, its caption as the tool tip; menus show both.
    QIcon Icon() const { return m_icon; }
    void SetIcon(const QIcon& icon);

    virtual bool IsSeparator() const { return false; }
    // True for items that open a submenu (and for the roots of toolbars and popup menus).
    virtual bool IsSubmenu() const { return false; }

    // Sub-items, owned by this item.
    TTBCustomItem* Parent() const { return m_parent; }
    int Count() const { return static_cast<int>(m_items.size()); }
    TTBCustomItem* Item(int index) const;
    int IndexOf(const TTBCustomItem* item) const;
    // Appends / inserts `item` (taken out of its former parent first).
    void Add(TTBCustomItem* item);
    void Insert(int index, TTBCustomItem* item);
    // Takes `item` out without freeing it.
    void Remove(TTBCustomItem* item);
    void Move(int from, int to);

    // Runs the click handler (toggle items toggle their control).
    virtual void Click();
    std::function<void(TTBCustomItem*)> OnClick;

    // The action that shows this item in menus and toolbars.
    QAction* Action();
    // The drop-down menu of a submenu item (null for other items).
    QMenu* Menu();

    // Called when the sub-items change (roots use it to redraw their toolbar).
    std::function<void()> OnItemsChanged;

protected:
    virtual void UpdateAction();
    void ItemsChanged();

private:
    void RebuildMenu();

    QString m_caption;
    QString m_hint;
    bool m_enabled = true;
    bool m_checked = false;
    QKeySequence m_shortcut;
    int m_imageIndex = -1;
    QIcon m_icon;
    TTBCustomItem* m_parent = nullptr;
    std::vector<TTBCustomItem*> m_items;
    std::unique_ptr<QAction> m_action;
    std::unique_ptr<QMenu> m_menu;
};

class FLOWGUI_API TTBXItem : public TTBCustomItem {
public:
    using TTBCustomItem::TTBCustomItem;
};

class FLOWGUI_API TTBXSubmenuItem : public TTBCustomItem {
public:
    using TTBCustomItem::TTBCustomItem;
    bool IsSubmenu() const override { return true; }
};

class FLOWGUI_API TTBXSeparatorItem : public TTBCustomItem {
public:
    TTBXSeparatorItem() = default;
    bool IsSeparator() const override { return true; }
};

// The root of a toolbar's or popup menu's items.
class FLOWGUI_API TTBRootItem : public TTBCustomItem {
public:
    TTBRootItem() = default;
    bool IsSubmenu() const override { return true; }
};

// A control (an edit, a combo box) shown in a toolbar. The item owns the control until a
// toolbar shows it.
class FLOWGUI_API TTBControlItem : public TTBCustomItem {
public:
    explicit TTBControlItem(QWidget* control);
    ~TTBControlItem() override;
    QWidget* Control() const { return m_control; }

private:
    QPointer<QWidget> m_control;
};

// Shows whether a control is visible as its check mark; a click shows or hides the control.
class FLOWGUI_API TTBVisibilityToggleItem : public TTBCustomItem {
public:
    explicit TTBVisibilityToggleItem(QWidget* control = nullptr);
    QWidget* Control() const { return m_control; }
    void SetControl(QWidget* control);
    bool Checked() const override;
    void Click() override;

protected:
    void UpdateAction() override;

private:
    QPointer<QWidget> m_control;
};

// A pop-up menu: a root of items shown at a point.
class FLOWGUI_API TTBPopupMenu : public QObject {
public:
    explicit TTBPopupMenu(QObject* owner = nullptr);
    ~TTBPopupMenu() override;
    TTBRootItem* Items() const { return m_items.get(); }
    QMenu* Menu();
    void Popup(const QPoint& globalPos);

private:
    std::unique_ptr<TTBRootItem> m_items;
    std::unique_ptr<QMenu> m_menu;
};

// ---------------------------------------------------------------- docks

enum class TTBDockPosition { dpTop, dpBottom, dpLeft, dpRight };

class TTBCustomDockableWindow;

class FLOWGUI_API TTBDock : public QWidget {
public:
    explicit TTBDock(QWidget* parent = nullptr, TTBDockPosition position = TTBDockPosition::dpTop);
    ~TTBDock() override;

    TTBDockPosition Position() const { return m_position; }
    void SetPosition(TTBDockPosition position);
    bool Vertical() const;
    // False: nothing may be dragged into this dock.
    bool AllowDrag() const { return m_allowDrag; }
    void SetAllowDrag(bool allow) { m_allowDrag = allow; }

    // The windows docked here (visible or not), by row and position.
    std::vector<TTBCustomDockableWindow*> Windows() const;
    // Places the visible windows in their rows and sizes the dock to them.
    void ArrangeToolbars();
    // The row a point of the dock (dock coordinates) falls into; past the last row: a new row.
    int RowAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct SRow {
        int row;
        int start;   // offset across the dock
        int extent;  // height of a horizontal row, width of a vertical one
    };
    std::vector<SRow> Rows() const;

    TTBDockPosition m_position;
    bool m_allowDrag = true;
    bool m_arranging = false;
};

// A dock of the themed toolbar kind; toolbars dock only into these.
class FLOWGUI_API TTBXDock : public TTBDock {
public:
    using TTBDock::TTBDock;
};

// ---------------------------------------------------------------- dockable windows

enum class TTBDragHandleStyle { dhNone, dhSingle, dhDouble };
enum class TTBBorderStyle { bsNone, bsSingle };
enum class TTBDockMode { dmCanFloat, dmCannotFloat, dmCannotFloatOrChangeDocks };

class FLOWGUI_API TTBCustomDockableWindow : public QFrame {
public:
    // `owner` (the main window, a panel) keeps the window as its child while it floats.
    explicit TTBCustomDockableWindow(QWidget* owner);
    ~TTBCustomDockableWindow() override;

    QWidget* Owner() const { return m_owner; }

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    int DockRow() const { return m_dockRow; }
    void SetDockRow(int row);
    int DockPos() const { return m_dockPos; }
    void SetDockPos(int pos);
    // The dock it sits in (null while floating or on a plain widget), the dock it last sat in.
    TTBDock* CurrentDock() const;
    TTBDock* LastDock() const { return m_lastDock; }
    // Docks the window (null: floats it when it may float).
    void SetCurrentDock(TTBDock* dock);
    // Puts the window onto a plain widget (a window without a dock).
    void SetParentControl(QWidget* parent);

    bool Floating() const { return m_floating; }
    void SetFloating(bool floating);
    // Position of a floating window on the screen.
    QPoint FloatingPosition() const { return m_floatingPosition; }
    void SetFloatingPosition(const QPoint& position);

    // The window's own visibility (it shows with its dock and window).
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    TTBDragHandleStyle DragHandleStyle() const { return m_dragHandle; }
    void SetDragHandleStyle(TTBDragHandleStyle style);
    TTBBorderStyle BorderStyle() const { return m_border; }
    void SetBorderStyle(TTBBorderStyle style);
    bool CloseButton() const { return m_closeButton; }
    void SetCloseButton(bool closeButton);
    TTBDockMode DockMode() const { return m_dockMode; }
    void SetDockMode(TTBDockMode mode) { m_dockMode = mode; }
    // The kinds of dock (by their position) the user may drag the window into; all by default.
    bool DockableTo(TTBDockPosition position) const;
    void SetDockableTo(TTBDockPosition position, bool allowed);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool show) { m_showHint = show; }
    // A stretched window takes the whole row of its dock (the menu bar).
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);

    TNotifyEvent OnResize;
    TNotifyEvent OnDockChanged;
    TNotifyEvent OnVisibleChanged;

    // Size in a dock of the given orientation (the whole window, chrome included).
    virtual QSize DockedSize(bool vertical) const = 0;
    // The smallest size a dock row that is too short may give the window (toolbars hide the
    // buttons that do not fit behind their chevron); tool windows keep their docked size.
    virtual QSize MinimumDockedSize(bool vertical) const { return DockedSize(vertical); }
    // True when the window lies across a vertical dock.
    bool DockedVertically() const;

    // Handle and caption bar sizes.
    static constexpr int kGripSize = 9;
    static constexpr int kCaptionHeight = 18;

protected:
    // Lays the content out for the current orientation.
    virtual void UpdateOrientation() {}
    // Tool windows show their caption on the drag handle; toolbars show a grip.
    virtual bool IsToolWindow() const { return false; }
    // Margins around the content (border, drag handle or caption bar) when docked across a
    // dock of the given orientation or floating.
    QMargins ChromeFor(bool floating, bool vertical) const;
    QMargins ChromeMargins() const { return ChromeFor(m_floating, DockedVertically()); }
    // Applies the chrome: margins, close button, the window's size in its dock.
    void UpdateChrome();
    // Places the close button and the content in the current size.
    void PlaceChrome();
    virtual void LayoutContent() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

public:
    void setVisible(bool visible) override;

private:
    bool InHandle(const QPoint& point) const;
    QRect HandleRect() const;
    void DragTo(const QPoint& globalPos);
    void DockInto(TTBDock* dock);
    void NotifyDockChanged();
    void ArrangeDock(TTBDock* dock);
    TTBDock* DockAt(const QPoint& globalPos) const;

    QPointer<QWidget> m_owner;
    QString m_caption;
    int m_dockRow = 0;
    int m_dockPos = 0;
    bool m_floating = false;
    QPoint m_floatingPosition{40, 40};
    QPointer<TTBDock> m_lastDock;
    bool m_visible = true;
    TTBDragHandleStyle m_dragHandle = TTBDragHandleStyle::dhSingle;
    TTBBorderStyle m_border = TTBBorderStyle::bsSingle;
    bool m_closeButton = true;
    TTBDockMode m_dockMode = TTBDockMode::dmCanFloat;
    bool m_showHint = false;
    bool m_stretch = false;
    unsigned m_dockableTo = 0xF;   // one bit per TTBDockPosition
    QToolButton* m_closeWidget;
    bool m_dragging = false;
    bool m_pressed = false;
    QPoint m_pressGlobal;
    QPoint m_grabOffset;
};

// A toolbar: the items of its root as buttons, a grip at the start.
class FLOWGUI_API TTBXToolbar : public TTBCustomDockableWindow {
public:
    explicit TTBXToolbar(QWidget* owner);
    ~TTBXToolbar() override;

    TTBRootItem* Items() const { return m_items.get(); }
    // A menu bar shows its items as menu titles, takes its dock's whole row and keeps the
    // shortcuts of all its items working in its window.
    bool MenuBar() const { return m_menuBar; }
    void SetMenuBar(bool menuBar);
    // Between these, changes of the items build the buttons once, at the last EndUpdate.
    void BeginUpdate() { ++m_updateDepth; }
    void EndUpdate();
    // The button that shows a root item (null for separators and controls).
    QToolButton* ButtonOf(const TTBCustomItem* item) const;
    // The chevron at the end of a toolbar shorter than its items ("ChevronButton"): its menu
    // lists the items that did not fit, controls (edits, combo boxes) as themselves, lent to
    // the menu while it is open. Hidden while everything fits.
    QToolButton* Chevron() const { return m_chevron; }

    QSize DockedSize(bool vertical) const override;
    QSize MinimumDockedSize(bool vertical) const override;

    static constexpr int kChevronSize = 13;

protected:
    void UpdateOrientation() override;
    void LayoutContent() override;
    void showEvent(QShowEvent* event) override;

private:
    struct SView;
    void Rebuild();
    // Hides the views that do not fit behind the chevron and shows the others.
    void UpdateOverflow();
    void FillChevronMenu();
    // Controls the chevron's menu holds go back to their places in the toolbar.
    void ReturnControls();
    bool ControlsLent() const;
    int ViewLength(const SView& view, bool vertical) const;

    std::unique_ptr<TTBRootItem> m_items;
    bool m_menuBar = false;
    int m_updateDepth = 0;
    bool m_rebuildPending = false;
    QBoxLayout* m_layout;
    // What shows each root item; items are only compared, never used, since a view may outlive
    // its item for the moment of its removal.
    struct SView {
        const TTBCustomItem* item;
        QPointer<QWidget> widget;
        bool control;      // the item's own control, not made here
        bool separator;
        bool overflow = false; // hidden because it does not fit; listed by the chevron
    };
    std::vector<SView> m_views;
    QToolButton* m_chevron = nullptr;
    std::unique_ptr<QMenu> m_chevronMenu;
};

// A tool window: a client area of a given size below a drag handle.
class FLOWGUI_API TTBXToolWindow : public TTBCustomDockableWindow {
public:
    explicit TTBXToolWindow(QWidget* owner);
    ~TTBXToolWindow() override;

    // The widget that holds the window's controls.
    QWidget* Client() const { return m_client; }
    int ClientAreaWidth() const { return m_clientWidth; }
    int ClientAreaHeight() const { return m_clientHeight; }
    void SetClientAreaWidth(int width);
    void SetClientAreaHeight(int height);
    // Sets the width of the whole window (the client area gets the rest).
    void SetWindowWidth(int width);
    // Bounds of the client width (0: none); a width set later is held within them.
    int MinClientWidth() const { return m_minClientWidth; }
    int MaxClientWidth() const { return m_maxClientWidth; }
    void SetMinClientWidth(int width);
    void SetMaxClientWidth(int width);

    QSize DockedSize(bool vertical) const override;

protected:
    bool IsToolWindow() const override { return true; }
    void LayoutContent() override;

private:
    QWidget* m_client;
    int m_clientWidth = 100;
    int m_clientHeight = 100;
    int m_minClientWidth = 0;
    int m_maxClientWidth = 0;
};

// ---------------------------------------------------------------- positions

// Writes the position of every dockable window below `owner` into `node`: one element
// `toolbar` (attribute `name` = the window's name) per window, one `value` (attributes `name`
// and `value`) per position value: "Visible", "Floating", "DockedTo", "DockRow", "DockPos",
// "FloatLeft", "FloatTop" and, for tool windows, "ClientWidth" and "ClientHeight". Elements that
// are there already are updated in place.
FLOWGUI_API void TBXmlSavePositions(QWidget* owner, PLCore::CXmlNode node);
// Restores them; values that are missing leave the window as it is.
FLOWGUI_API void TBXmlLoadPositions(QWidget* owner, PLCore::CXmlNode node);

} // namespace FlowGui
