/*
 * Builds and maintains the part of the main menu that shows and hides tool windows, toolbars and
 * roll panels, and creates those windows on request. A creator looks up a dock by name, places the
 * new control and, if asked, calls RegisterTool, which files a visibility toggle under the View
 * menu and sorts the run it landed in. Destroying a window goes the other way: the toggle is found
 * by its control pointer and deleted, emptied submenus are pruned, and then the widget is deleted.
 * Menu items can also be placed by a backslash-separated path. The main menu is fetched from the
 * environment on each call, and the panels submenu is shared through one manager object.
 */
#include "FlowCoreGui/GUIPlugin.h"

#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QStackedWidget>
#include <QTabWidget>
#include <cstdint>

#include "FlowCore/Export.h"
#include "OrbelanCommon/Diagnostics.h"
#include "OrbelanComponents/OrbRollPanel.h"
#include "OrbelanComponents/QtText.h"
#include "Platform/Text.h"
#include "Platform/Translate.h"

namespace FlowGui {

namespace {

const char* const kSourceFile = "GUIPlugin";

constexpr auto& Tr = OrbComp::QTrIn<PLOTARA_DOMAIN>;

// The caller passes its own function name and line, so a failure found in a shared helper such as
// ViewMenu is reported against the function that asked for the menu.
void Report(const char* function, int line, const char* expression)
{
    PLCore::AssertFunction(__DATE__, kSourceFile, function, line, expression);
}

bool IsRollPanel(const QWidget* control)
{
    return dynamic_cast<const OrbComp::TOrbRollPanel*>(control) != nullptr;
}

// The owner a control was made for: the window given when a dockable window was created (its
// parent may be a dock, or none), else its parent widget.
QWidget* OwnerOf(QWidget* control)
{
    // For a dockable window parentWidget() would give the dock or null, so a floating or undocked
    // toolbar would look as if it had no owner and RegisterTool would refuse it.
    if (auto* window = dynamic_cast<TTBCustomDockableWindow*>(control))
        return window->Owner();
    return control->parentWidget();
}

// The item among `menu`'s sub-items whose caption is exactly `caption`.
TTBCustomItem* FindByCaption(TTBCustomItem* menu, const QString& caption)
{
    // The comparison includes the '&' mark, so "Вид" does not match "&Вид". SetMenuPath uses its
    // own lookup, which ignores the mark.
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Item(i)->Caption() == caption)
            return menu->Item(i);
    return nullptr;
}

// The view menu: found by caption; null (after the report "SubMenu" from `function`) when that
// item does not open a submenu, or when it is missing and `create` is false.
TTBCustomItem* ViewMenu(TTBXToolbar* mainMenu, bool create, const char* function, int line)
{
    TTBCustomItem* root = mainMenu->Items();
    TTBCustomItem* view = FindByCaption(root, ViewMenuCaption());
    if (view && !view->IsSubmenu()) {
        Report(function, line, "SubMenu");
        return nullptr;
    }
    if (!view && create) {
        view = new TTBXSubmenuItem(ViewMenuCaption());
        // A new View menu takes the second place in the main menu, or the first when the menu is
        // empty.
        root->Insert(root->Count() == 0 ? 0 : 1, view);
    }
    return view;
}

// Searches depth first, because toggles sit either directly in the View menu or inside its toolbar
// and panel submenus. Controls are matched by pointer, so the control must still exist when its
// toggle is looked up.
TTBVisibilityToggleItem* FindToggle(TTBCustomItem* menu, const QWidget* control)
{
    for (int i = 0; i < menu->Count(); ++i) {
        TTBCustomItem* item = menu->Item(i);
        if (auto* toggle = dynamic_cast<TTBVisibilityToggleItem*>(item))
            if (toggle->Control() == control)
                return toggle;
        if (TTBVisibilityToggleItem* found = FindToggle(item, control))
            return found;
    }
    return nullptr;
}

// Separators are left out so that a submenu holding nothing but dividing lines counts as empty.
int NonSeparatorCount(const TTBCustomItem* menu)
{
    int count = 0;
    for (int i = 0; i < menu->Count(); ++i)
        if (!menu->Item(i)->IsSeparator())
            ++count;
    return count;
}

// Removes `parent` when it holds nothing but separators, together with every ancestor that
// would be left empty; roots (the main menu, popup menus) stay.
void CleanUpParent(TTBCustomItem* parent)
{
    // An item without a parent is a root and is kept. A submenu that still has a real item is kept
    // as well.
    if (!parent || !parent->Parent() || NonSeparatorCount(parent) > 0)
        return;
    TTBCustomItem* highest = parent;
    // Climbs while the current item is the sole real entry of a parent that is not itself a root.
    // With main menu > A > B, where B is empty and A holds just B, the climb ends at A, because
    // A's parent is the root.
    while (highest->Parent()->Parent() && NonSeparatorCount(highest->Parent()) < 2)
        highest = highest->Parent();
    delete highest;
}

// The 8-bit sort key of a caption.
std::string SortKey(const QString& caption)
{
    // The accelerator mark is dropped first, otherwise "&Вид" would sort by '&' instead of by its
    // first letter.
    return Platform::Utf8ToCp1251(ClipAccelChar(caption).toStdString());
}

// Compares byte by byte, and on a common prefix the shorter key comes first, so "Log" precedes
// "Logs". The order is case-sensitive, and in this code page Latin letters come before Cyrillic
// ones.
bool KeyLess(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Cyrillic letters lie above 127 in this code page. Where char is signed they would
        // compare as negative numbers and land before the Latin letters.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// A tab page: the page widget of a tab widget (its parent is the tab widget's page stack).
QWidget* TabSheetOf(QWidget* dock)
{
    // QTabWidget keeps its pages in an internal QStackedWidget, so the chain checked is dock,
    // page, stack, tab widget. A dock nested deeper inside the page does not qualify and gives
    // null.
    QWidget* sheet = dock ? dock->parentWidget() : nullptr;
    auto* stack = sheet ? dynamic_cast<QStackedWidget*>(sheet->parentWidget()) : nullptr;
    return stack && dynamic_cast<QTabWidget*>(stack->parentWidget()) ? sheet : nullptr;
}

// Null or empty text gives an empty sequence, meaning no shortcut. PortableText makes strings such
// as "Ctrl+S" read the same in any interface language.
QKeySequence ShortcutOf(const char* text)
{
    return text && *text ? QKeySequence(QString::fromUtf8(text), QKeySequence::PortableText)
                         : QKeySequence();
}

} // namespace

// Null when there is no environment. The functions here that need the menu then return without
// touching anything.
TTBXToolbar* MainMenu()
{
    FlowCore::IEnvironmentInterface* environment = FlowCore::GetEnvironment();
    return environment ? AsQt(environment->GetMainMenu()) : nullptr;
}

// ---------------------------------------------------------------- window helpers

QWidget* FindWinControl(QWidget* parent, const QString& name)
{
    if (!parent)
        return nullptr;
    // Each child is tested before its own subtree is entered, and the first match wins, so names
    // should be unique below the parent.
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        if (widget->objectName() == name)
            return widget;
        if (QWidget* found = FindWinControl(widget, name))
            return found;
    }
    // Then the windows the parent owns that sit elsewhere (a toolbar whose dock was missing).
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // A toolbar that got no dock has its parent set to null by ExCreateToolBar, so the child
        // walk cannot reach it. Its Owner still ties it to the window. Windows that do have a
        // parent are skipped here.
        auto* window = dynamic_cast<TTBCustomDockableWindow*>(top);
        if (!window || window->Owner() != parent || window->parentWidget())
            continue;
        if (window->objectName() == name)
            return window;
        if (QWidget* found = FindWinControl(window, name))
            return found;
    }
    return nullptr;
}

// For a toolbar, the menu items and the widgets embedded in them are switched, and the toolbar
// widget itself stays as it is. For other widgets the direct children are enough, since Qt
// disables their descendants with them.
void EnableChildControls(QWidget* control, bool enable)
{
    if (!control)
        return;
    if (auto* toolbar = dynamic_cast<TTBXToolbar*>(control)) {
        for (int i = 0; i < toolbar->Items()->Count(); ++i) {
            TTBCustomItem* item = toolbar->Items()->Item(i);
            item->SetEnabled(enable);
            if (auto* controlItem = dynamic_cast<TTBControlItem*>(item))
                if (controlItem->Control())
                    controlItem->Control()->setEnabled(enable);
        }
        return;
    }
    for (QObject* child : control->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->setEnabled(enable);
}

// Returns 0 on success and a negative code for a null window: the cast turns 0x80004005 into
// -2147467259, so callers can test the sign.
int EnableThemeTabTexture(QWidget* window)
{
    constexpr auto kFail = static_cast<std::int32_t>(0x80004005u);
    if (!window)
        return kFail;
    // A child widget that does not fill its own background lets the one behind it show through,
    // here the tab page.
    window->setAutoFillBackground(false);
    window->setAttribute(Qt::WA_NoSystemBackground, false);
    return 0;
}

// ---------------------------------------------------------------- the view menu

QString ViewMenuCaption()
{
    // The translated text is also the key by which RegisterTool and UnregisterTool find the menu
    // again, so a lookup succeeds while the translation stays the same as when the menu was made.
    return Tr("&Вид");
}
QString ToolbarsMenuCaption()
{
    return Tr("&Панели инструментов");
}
QString PanelsMenuCaption()
{
    return Tr("Панели &управления");
}
QString ShowAllCaption()
{
    return Tr("Показать &все");
}
QString ShowDefaultCaption()
{
    return Tr("Показать по &умолчанию");
}

CPanelsMenuManager::CPanelsMenuManager() = default;

CPanelsMenuManager::~CPanelsMenuManager()
{
    Release();
}

// Appends a separator, "show all" and "show default" to the submenu, in that order. AddPanelItem
// and the click handlers rely on these three staying last. Items added to an earlier submenu are
// deleted first, and null just detaches the manager.
void CPanelsMenuManager::SetPanelsMenu(TTBCustomItem* menu)
{
    Release();
    m_pPanelsMenu = menu;
    if (!menu)
        return;
    auto* separator = new TTBXSeparatorItem;
    auto* showAll = new TTBXItem(ShowAllCaption());
    auto* showDefault = new TTBXItem(ShowDefaultCaption());
    // The panels' toggle items are all but the last three items of the submenu.
    auto toggles = [this] {
        // The list is built anew at each click, so panels registered after the menu was set up are
        // included.
        std::vector<TTBVisibilityToggleItem*> items;
        TTBCustomItem* panels = m_pPanelsMenu.data();
        if (!panels)
            return items;
        // With two panels the submenu has five items, and indexes 0 and 1 are visited. With no
        // panels the bound is 0 and the loop does not run.
        for (int i = 0; i < panels->Count() - 3; ++i)
            if (auto* toggle = dynamic_cast<TTBVisibilityToggleItem*>(panels->Item(i)))
                items.push_back(toggle);
        return items;
    };
    // The handler reaches the manager through the captured this, so the manager has to outlive
    // these items. Toggles already checked are skipped because a click on them would hide the
    // panel.
    showAll->OnClick = [toggles](TTBCustomItem*) {
        for (TTBVisibilityToggleItem* toggle : toggles())
            if (!toggle->Checked())
                toggle->Click();
    };
    showDefault->OnClick = [toggles](TTBCustomItem*) {
        for (TTBVisibilityToggleItem* toggle : toggles()) {
            const QWidget* panel = toggle->Control();
            // Bit 0 of the "tag" property marks a panel as shown by default: tag 3 shows it, tag 2
            // hides it, and a missing property reads as 0 and hides it.
            const bool byDefault = panel && (panel->property("tag").toInt() & 1) != 0;
            if (toggle->Checked() != byDefault)
                toggle->Click();
        }
    };
    for (TTBCustomItem* item : {static_cast<TTBCustomItem*>(separator),
                                static_cast<TTBCustomItem*>(showAll),
                                static_cast<TTBCustomItem*>(showDefault)}) {
        menu->Add(item);
        // Held as QPointer, so an item destroyed along with its menu reads as null in Release
        // instead of being deleted twice.
        m_items.emplace_back(item);
    }
}

// Inserts in front of the three fixed items: with 3 items in the menu the index is 0, with 5 it is
// 2. SetPanelsMenu must have been called for this same menu, otherwise the mismatch is reported.
void CPanelsMenuManager::AddPanelItem(TTBCustomItem* menu, TTBCustomItem* item)
{
    if (!m_pPanelsMenu || m_pPanelsMenu.data() != menu)
        Report("CPanelsMenuManager::AddPanelItem", __LINE__, "m_pPanelsMenu != NULL");
    menu->Insert(std::max(0, menu->Count() - 3), item);
}

// If the submenu itself is already destroyed, its pointer reads null and the items are not
// touched. Otherwise the three fixed items are deleted, while the panels' toggles stay in the
// menu.
void CPanelsMenuManager::Release()
{
    if (m_pPanelsMenu) {
        for (const QPointer<TTBCustomItem>& item : m_items)
            delete item.data();
    }
    m_items.clear();
    m_pPanelsMenu = nullptr;
}

CPanelsMenuManager& PanelsMenuManager()
{
    static CPanelsMenuManager manager;
    return manager;
}

// Returns the new toggle, or null when the control has no owner or the View menu cannot be had.
// Roll panels and toolbars go into their own submenus, created on first use, and other controls go
// straight into the View menu. A second call for the same control would add a second toggle.
TTBVisibilityToggleItem* RegisterTool(QWidget* control, const char* shortcut)
{
    if (!control || !OwnerOf(control))
        return nullptr;
    TTBXToolbar* mainMenu = MainMenu();
    if (!mainMenu)
        return nullptr;
    TTBCustomItem* view = ViewMenu(mainMenu, true, "RegisterTool", __LINE__);
    if (!view)
        return nullptr;

    const bool rollPanel = IsRollPanel(control);
    const bool toolbar = dynamic_cast<TTBXToolbar*>(control) != nullptr;
    auto* toggle = new TTBVisibilityToggleItem;
    if (rollPanel)
        toggle->SetCaption(QString::fromStdString(
            static_cast<OrbComp::TOrbRollPanel*>(control)->GetCaption()));
    toggle->SetControl(control);
    toggle->SetShortCut(ShortcutOf(shortcut));

    TTBCustomItem* target = view;
    if (toolbar || rollPanel) {
        const QString caption = rollPanel ? PanelsMenuCaption() : ToolbarsMenuCaption();
        TTBCustomItem* submenu = FindByCaption(view, caption);
        if (!submenu) {
            submenu = new TTBXSubmenuItem(caption);
            view->Insert(view->Count() == 0 ? 0 : 1, submenu);
            // This must come before AddPanelItem, which counts back over the three fixed items
            // added here.
            if (rollPanel)
                PanelsMenuManager().SetPanelsMenu(submenu);
        }
        target = submenu;
        if (rollPanel)
            PanelsMenuManager().AddPanelItem(submenu, toggle);
        else
            submenu->Add(toggle);
    } else {
        view->Add(toggle);
    }
    // Sorting works between separators, so the fixed items at the end of the panels submenu keep
    // their place. When the target is the View menu itself, its submenus are sorted along with the
    // toggles.
    SortMenuByName(target);
    return toggle;
}

// Must run while the control is alive, since both its owner and its pointer are used. It never
// creates a View menu, but it can remove one: when the last toggle goes and nothing else is left,
// DestroyMenuItem prunes the menu too.
void UnregisterTool(QWidget* control)
{
    if (!control || !OwnerOf(control))
        return;
    TTBXToolbar* mainMenu = MainMenu();
    if (!mainMenu)
        return;
    TTBCustomItem* view = ViewMenu(mainMenu, false, "UnregisterTool", __LINE__);
    if (!view)
        return;
    if (TTBVisibilityToggleItem* toggle = FindToggle(view, control))
        DestroyMenuItem(toggle);
}

// Applies to the tool windows whose toggles sit directly in the View menu; toggles in submenus are
// not visited. The control argument does not select windows: it must be non-null and is handed to
// the resize handlers as their sender.
void LockToolBars(QWidget* control, bool lock)
{
    if (!control)
        return;
    TTBXToolbar* mainMenu = MainMenu();
    if (!mainMenu)
        return;
    TTBCustomItem* view = ViewMenu(mainMenu, false, "LockToolBars", __LINE__);
    if (!view)
        return;
    std::vector<QPointer<TTBXToolWindow>> windows;
    for (int i = 0; i < view->Count(); ++i)
        if (auto* toggle = dynamic_cast<TTBVisibilityToggleItem*>(view->Item(i)))
            if (auto* window = dynamic_cast<TTBXToolWindow*>(toggle->Control()))
                windows.emplace_back(window);
    for (const QPointer<TTBXToolWindow>& window : windows) {
        window->SetDragHandleStyle(lock ? TTBDragHandleStyle::dhNone : TTBDragHandleStyle::dhSingle);
        window->SetBorderStyle(lock ? TTBBorderStyle::bsNone : TTBBorderStyle::bsSingle);
    }
    // Handlers run after the styles are set on all collected windows. One of them may destroy
    // another window, so the pointer is checked again before each call.
    for (const QPointer<TTBXToolWindow>& window : windows)
        if (window && window->OnResize)
            window->OnResize(control);
}

// ---------------------------------------------------------------- node windows

int ExCreateToolWindow(TTBXToolWindow*& window, QWidget* parent, const char* name,
                       const char* dockName, const char* caption, int dockRow, bool registerTool,
                       const char* shortcut)
{
    QWidget* place = parent;
    TTBDock* dock = nullptr;
    // An empty dock name is a valid request to place the window directly in the parent. A name
    // that finds no TTBDock is reported, and the parent is used as well.
    if (dockName && *dockName) {
        dock = dynamic_cast<TTBDock*>(FindWinControl(parent, QString::fromUtf8(dockName)));
        if (!dock)
            Report("ExCreateToolWindow", __LINE__, "Dock != NULL");
        else
            place = dock;
    }
    auto* tool = new TTBXToolWindow(parent);
    tool->SetDragHandleStyle(TTBDragHandleStyle::dhSingle);
    tool->SetDockMode(TTBDockMode::dmCannotFloatOrChangeDocks);
    tool->SetDragHandleStyle(TTBDragHandleStyle::dhNone);
    tool->setObjectName(QString::fromUtf8(name ? name : ""));
    tool->SetCaption(QString::fromUtf8(caption ? caption : ""));
    tool->SetDockRow(dockRow);
    tool->SetShowHint(true);
    if (dock)
        tool->SetCurrentDock(dock);
    else
        tool->SetParentControl(place);
    // On a tab page the window takes the page's inner width. Anywhere else it gets a client width
    // of 240.
    if (QWidget* sheet = TabSheetOf(dock))
        tool->SetWindowWidth(sheet->contentsRect().width());
    else
        tool->SetClientAreaWidth(240);
    if (registerTool)
        RegisterTool(tool, shortcut);
    else
        tool->SetCloseButton(false);
    window = tool;
    return 0;
}

int ExCreateToolBar(TTBXToolbar*& toolbar, QWidget* parent, const char* name,
                    const char* dockName, const char* caption, int dockRow, bool registerTool)
{
    auto* bar = new TTBXToolbar(parent);
    auto* dock = dockName && *dockName
                     ? dynamic_cast<TTBXDock*>(FindWinControl(parent, QString::fromUtf8(dockName)))
                     : nullptr;
    // Unlike ExCreateToolWindow, an empty dock name is reported here too, because a toolbar has no
    // fallback place in the parent.
    if (!dock)
        Report("ExCreateToolBar", __LINE__, "Dock != NULL");
    bar->SetDockRow(dockRow);
    if (dock)
        bar->SetCurrentDock(dock);
    else
        bar->setParent(nullptr);
    bar->SetCaption(QString::fromUtf8(caption ? caption : ""));
    // The suffix is part of the object name, so a toolbar made as "Main" has to be looked up as
    // "Main___TB".
    bar->setObjectName(QString::fromUtf8(name ? name : "") + QStringLiteral("___TB"));
    bar->SetShowHint(true);
    if (registerTool)
        RegisterTool(bar, nullptr);
    else
        bar->SetCloseButton(false);
    toolbar = bar;
    return 0;
}

// The toggle goes first, because it is found through the control and would otherwise be left
// pointing at a deleted widget. Null is accepted, and the result is 0 either way.
int DestroyToolWindow(QWidget* control)
{
    if (!control)
        return 0;
    UnregisterTool(control);
    delete control;
    return 0;
}

// Replaces the handler set before, and an empty one switches the notification off. Returns -1 if
// the control is null or not a tool window.
int TWOnResize(QWidget* control, TNotifyEvent handler)
{
    auto* window = dynamic_cast<TTBXToolWindow*>(control);
    if (!window)
        return -1;
    window->OnResize = std::move(handler);
    return 0;
}

namespace {

// Calls a handler when the watched widget is resized. It is a child of that widget, so Qt deletes
// it together with the widget.
class CResizeWatch : public QObject {
public:
    CResizeWatch(QWidget* watched, TNotifyEvent handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_handler)
            m_handler(watched);
        // False lets the event travel on, so the widget still handles its own resize.
        return false;
    }

private:
    TNotifyEvent m_handler;
};

} // namespace

// For widgets that have no OnResize of their own. Each call adds another watcher beside the
// earlier ones, and deleting the returned object ends the watch.
QObject* WatchResize(QWidget* watched, TNotifyEvent handler)
{
    return watched ? new CResizeWatch(watched, std::move(handler)) : nullptr;
}

int TWOnDockChanged(QWidget* control, TNotifyEvent handler)
{
    auto* window = dynamic_cast<TTBXToolWindow*>(control);
    if (!window)
        return -1;
    window->OnDockChanged = std::move(handler);
    return 0;
}

QString TWCaption(QWidget* control)
{
    auto* window = dynamic_cast<TTBCustomDockableWindow*>(control);
    return window ? window->Caption() : QString();
}

// ---------------------------------------------------------------- menu paths

void SetMenuPath(QWidget* parent, TTBCustomItem* item, const QString& path)
{
    if (!item)
        return;
    // The hint stores the last path, so repeating a call does nothing. An empty hint does not
    // count as a match, since a new item has not been placed yet.
    if (!item->Hint().isEmpty() && item->Hint() == path)
        return;
    TTBXToolbar* mainMenu = parent ? MainMenu() : nullptr;
    if (!mainMenu)
        return;   // nowhere to place it: the item stays where it is

    // "File\Export\Image" gives the submenus File and Export and the caption "Image". A path
    // without a backslash serves as both: "Tools" becomes an item "Tools" inside a submenu
    // "Tools".
    const int slash = path.lastIndexOf(QLatin1Char('\\'));
    const QString submenuPath = slash < 0 ? path : path.left(slash);
    const QString caption = slash < 0 ? path : path.mid(slash + 1);
    const QStringList components = submenuPath.split(QLatin1Char('\\'));

    // The item leaves its menu before the chain is looked up, so it never matches a component.
    auto find = [item](TTBCustomItem* menu, const QString& component) -> TTBCustomItem* {
        const QString key = ClipAccelChar(component);
        for (int i = 0; i < menu->Count(); ++i) {
            TTBCustomItem* candidate = menu->Item(i);
            // The item may still sit in the menu during the first walk, so it is excluded here and
            // cannot be taken for a submenu on its own path.
            if (candidate != item && ClipAccelChar(candidate->Caption()) == key)
                return candidate;
        }
        return nullptr;
    };
    {
        // A trial walk that changes nothing. If a component exists but is not a submenu, the
        // function returns with the item still in its old place. A missing component ends the
        // walk, as the rest will be created.
        TTBCustomItem* menu = mainMenu->Items();
        for (const QString& component : components) {
            TTBCustomItem* next = find(menu, component);
            if (!next)
                break;
            if (!next->IsSubmenu())
                return;   // the existing part of the chain must consist of submenus
            menu = next;
        }
    }

    // The old position is noted before removal, so that a mere change of caption can put the item
    // back where it was.
    TTBCustomItem* oldParent = item->Parent();
    const int oldIndex = oldParent ? oldParent->IndexOf(item) : -1;
    if (oldParent)
        oldParent->Remove(item);

    TTBCustomItem* menu = mainMenu->Items();
    for (const QString& component : components) {
        TTBCustomItem* next = find(menu, component);
        if (!next) {
            next = new TTBXSubmenuItem(component);
            // A new top-level menu goes to second place, while deeper submenus are appended.
            if (menu == mainMenu->Items())
                menu->Insert(menu->Count() == 0 ? 0 : 1, next);
            else
                menu->Add(next);
        }
        menu = next;
    }
    item->SetCaption(caption);
    item->SetHint(path);
    menu->Add(item);
    // Renaming B in A, B, C: the old index is 1, the item is added back at index 2 and then moved
    // to 1.
    if (menu == oldParent && oldIndex >= 0 && oldIndex < menu->Count())
        menu->Move(menu->IndexOf(item), oldIndex);
    // Cleaning has to wait until the item is in its new menu. Moving it from A\B to A leaves B
    // empty; before the Add, A would hold just B and be deleted with it, although it is the
    // target.
    if (oldParent != menu)
        CleanUpParent(oldParent);
}

// Returns the new item, or null for a separator in any case. An item that could not be placed is
// still returned, with no parent menu.
TTBCustomItem* CreateMenuItem(QWidget* parent, const QString& path, bool separator)
{
    if (separator) {
        auto* line = new TTBXSeparatorItem;
        SetMenuPath(parent, line, path);
        // A separator that found no place would be lost to everybody.
        if (!line->Parent())
            delete line;
        return nullptr;
    }
    auto* item = new TTBXItem;
    SetMenuPath(parent, item, path);
    return item;
}

// The parent is read before the delete, since the item cannot be asked afterwards. Submenus left
// empty are then removed as well.
void DestroyMenuItem(TTBCustomItem* item)
{
    if (!item)
        return;
    TTBCustomItem* parent = item->Parent();
    delete item;
    CleanUpParent(parent);
}

// Accepts either a menu item or a popup menu as the target. With anything else, null included, the
// item is not added and a report is made.
void AddMenuItem(QObject* target, TTBCustomItem* item)
{
    if (auto* menu = dynamic_cast<TTBCustomItem*>(target)) {
        menu->Add(item);
        return;
    }
    if (auto* popup = dynamic_cast<TTBPopupMenu*>(target)) {
        popup->Items()->Add(item);
        return;
    }
    Report("AddMenuItem", __LINE__, "PopupMenu != NULL");
}

// Sorts each run between separators on its own, so groups keep their order: Б, А, separator, Г, В
// becomes А, Б, separator, В, Г.
void SortMenuByName(TTBCustomItem* item)
{
    if (!item)
        return;
    int start = 0;
    const int count = item->Count();
    while (start < count) {
        int end = start;
        while (end < count && !item->Item(end)->IsSeparator())
            ++end;
        // Stable exchange sort of [start, end).
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int i = start; i + 1 < end; ++i) {
                // The strict comparison leaves equal captions in place. Swapping on equality would
                // also keep the loop from ending.
                if (KeyLess(SortKey(item->Item(i + 1)->Caption()),
                            SortKey(item->Item(i)->Caption()))) {
                    item->Move(i + 1, i);
                    swapped = true;
                }
            }
        }
        // Steps over the separator at end to the start of the next run.
        start = end + 1;
    }
}

// Removes each '&', doubled ones too, so "A && B" becomes "A  B" with two spaces.
std::string ClipAccelChar(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '&')
            out += c;
    return out;
}

QString ClipAccelChar(const QString& text)
{
    return QString(text).remove(QLatin1Char('&'));
}

} // namespace FlowGui
