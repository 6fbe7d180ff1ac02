#pragma once
// What nodes do with the main window: tool windows and toolbars in its named docks, the view
// menu that lists them, menu items placed by path, sorted menus, saved toolbar positions and a
// few window helpers. Everything here runs on the user-interface thread.
//
// The main menu is the toolbar that the framework's environment reports (its parent window's
// toolbar "MainMenu"); operations that need it do nothing without one.

#include <QString>
#include <string>

#include "FlowCore/Environment.h"
#include "FlowCoreGui/Docking.h"
#include "FlowCoreGui/Export.h"

namespace FlowGui {

// ---------------------------------------------------------------- window handles
// The framework core sees the windows of this layer through opaque pointers: a TWinControl
// pointer holds the address of a QWidget, a TTBXToolbar pointer that of a FlowGui::TTBXToolbar.

inline QWidget* AsQt(FlowCore::TWinControl* control)
{
    return reinterpret_cast<QWidget*>(control);
}
inline FlowCore::TWinControl* AsWinControl(QWidget* widget)
{
    return reinterpret_cast<FlowCore::TWinControl*>(widget);
}
inline TTBXToolbar* AsQt(FlowCore::TTBXToolbar* toolbar)
{
    return reinterpret_cast<TTBXToolbar*>(toolbar);
}
inline FlowCore::TTBXToolbar* AsHandle(TTBXToolbar* toolbar)
{
    return reinterpret_cast<FlowCore::TTBXToolbar*>(toolbar);
}

// The environment's main menu, or null.
FLOWGUI_API TTBXToolbar* MainMenu();

// ---------------------------------------------------------------- window helpers

// The first widget named `name` below `parent`, depth first, or null. Names compare exactly.
FLOWGUI_API QWidget* FindWinControl(QWidget* parent, const QString& name);
// A toolbar: every item gets `enable`; any other widget: its direct children.
FLOWGUI_API void EnableChildControls(QWidget* control, bool enable);
// Lets the tab page behind `window` show through (a dialog placed on a tab page). 0 when done,
// E_FAIL (0x80004005) without a window.
FLOWGUI_API int EnableThemeTabTexture(QWidget* window);

// ---------------------------------------------------------------- the view menu

// The translated view-menu texts.
FLOWGUI_API QString ViewMenuCaption();        // "&Вид"
FLOWGUI_API QString ToolbarsMenuCaption();    // "&Панели инструментов"
FLOWGUI_API QString PanelsMenuCaption();      // "Панели &управления"
FLOWGUI_API QString ShowAllCaption();         // "Показать &все"
FLOWGUI_API QString ShowDefaultCaption();     // "Показать по &умолчанию"

// Lists `control` in the view menu (tool windows directly, toolbars and roll panels in their
// submenus) with a toggle item; `shortcut` (may be null) is the item's shortcut text ("Ctrl+F2").
// The toggle item, or null without a main menu or when the control has no owner window.
FLOWGUI_API TTBVisibilityToggleItem* RegisterTool(QWidget* control, const char* shortcut = nullptr);
// Removes the control's toggle item (and submenus left empty).
FLOWGUI_API void UnregisterTool(QWidget* control);
// Locks (no drag handle, no border) or unlocks the tool windows listed directly in the view
// menu, then calls the resize handler of each with `control` as sender.
FLOWGUI_API void LockToolBars(QWidget* control, bool lock);

// The roll-panel submenu and the three items this library put there ("Показать &все" ...).
class FLOWGUI_API CPanelsMenuManager {
public:
    CPanelsMenuManager();
    ~CPanelsMenuManager();
    CPanelsMenuManager(const CPanelsMenuManager&) = delete;
    CPanelsMenuManager& operator=(const CPanelsMenuManager&) = delete;

    // Records the new roll-panel submenu and gives it a separator, "Показать &все" and
    // "Показать по &умолчанию".
    void SetPanelsMenu(TTBCustomItem* menu);
    TTBCustomItem* PanelsMenu() const { return m_pPanelsMenu.data(); }
    // Puts a panel's toggle item before the three fixed items of `menu`.
    void AddPanelItem(TTBCustomItem* menu, TTBCustomItem* item);
    // Removes the three fixed items from the submenu (when it still exists).
    void Release();

private:
    QPointer<TTBCustomItem> m_pPanelsMenu;
    std::vector<QPointer<TTBCustomItem>> m_items;
};

// The library's panels-menu manager.
FLOWGUI_API CPanelsMenuManager& PanelsMenuManager();

// ---------------------------------------------------------------- node windows

// A tool window owned by `parent`, in the dock named `dockName` below it (empty: on `parent`
// itself), fixed in that dock and without drag handle; client width 240, or the width of the
// tab page the dock sits on. Listed in the view menu when `registerTool` (with `shortcut`),
// else without close button. Always 0.
FLOWGUI_API int ExCreateToolWindow(TTBXToolWindow*& window, QWidget* parent, const char* name,
                                   const char* dockName, const char* caption, int dockRow,
                                   bool registerTool, const char* shortcut);
// A toolbar named `name` + "___TB" in the toolbar dock `dockName` below `parent` (no such dock:
// no parent, not shown). Always 0.
FLOWGUI_API int ExCreateToolBar(TTBXToolbar*& toolbar, QWidget* parent, const char* name,
                                const char* dockName, const char* caption, int dockRow,
                                bool registerTool);
// Unregisters the window and frees it. 0.
FLOWGUI_API int DestroyToolWindow(QWidget* control);
// Resize / dock-changed handlers of a tool window; -1 for anything else.
FLOWGUI_API int TWOnResize(QWidget* control, TNotifyEvent handler);
FLOWGUI_API int TWOnDockChanged(QWidget* control, TNotifyEvent handler);
// Calls `handler` with the widget after every resize of `watched` (any widget); the widget's
// own resize handling goes on. The watch is a child of the widget: deleting it ends the watch.
FLOWGUI_API QObject* WatchResize(QWidget* watched, TNotifyEvent handler);
// The caption of a dockable window, else empty.
FLOWGUI_API QString TWCaption(QWidget* control);

// ---------------------------------------------------------------- menu paths

// Moves `item` to the menu position named by `path` ("Top\\Sub\\Caption": the submenus below
// the main menu, then the caption; the item keeps the path as its hint). Submenus are found
// with "&" ignored and created when missing. Nothing changes without `parent` or main menu, or
// when a component names an item that is not a submenu.
FLOWGUI_API void SetMenuPath(QWidget* parent, TTBCustomItem* item, const QString& path);
// A new item placed by SetMenuPath; a separator when `separator` (then the result is null).
FLOWGUI_API TTBCustomItem* CreateMenuItem(QWidget* parent, const QString& path, bool separator);
// Frees the item and removes the submenus that it left empty (never the main menu).
FLOWGUI_API void DestroyMenuItem(TTBCustomItem* item);
// Appends `item` to a menu item or to a popup menu's items.
FLOWGUI_API void AddMenuItem(QObject* target, TTBCustomItem* item);
// Sorts the sub-items by caption within each group between separators ("&" ignored, byte order
// of windows-1251: Latin before Cyrillic, upper case before lower case).
FLOWGUI_API void SortMenuByName(TTBCustomItem* item);
// The text without any "&".
FLOWGUI_API std::string ClipAccelChar(const std::string& text);
FLOWGUI_API QString ClipAccelChar(const QString& text);

} // namespace FlowGui
