// The view menu: toggle items of tool windows, toolbars and roll panels; sorting.

#include <QMenu>

#include "GuiFixture.h"
#include "OrbelanComponents/OrbRollPanel.h"

using namespace FlowGui;
using Names = std::vector<std::string>;

namespace {

// Checks how registering tools builds the view menu and how unregistering takes it down again.
// RegisterTool creates the menu and the submenu it needs on first use, adds a toggle item and
// keeps the captions sorted; toolbars and roll panels get a submenu each, while tool windows go
// straight into the view menu. The tests compare whole caption lists, so order counts as much as
// presence. Failed preconditions are counted through Reports, whose numbers add up within a test.
class ViewMenuTest : public GuiFixture {
protected:
    // The caption set here becomes the caption of the toggle item, and the frame passed as owner
    // is needed for registration to succeed.
    TTBXToolbar* Bar(const char* name)
    {
        auto* bar = new TTBXToolbar(frame.get());
        bar->setObjectName(QString::fromUtf8(name));
        bar->SetCaption(QString::fromUtf8(name));
        bar->SetCurrentDock(frame->DockTop());
        return bar;
    }
    OrbComp::TOrbRollPanel* Panel(const char* caption, int tag)
    {
        auto* panel = new OrbComp::TOrbRollPanel(frame->MainPanel());
        panel->SetCaption(caption);
        // The tag decides what the default command does: a panel with 0 is hidden, one with
        // another value is shown.
        panel->setProperty("tag", tag);
        return panel;
    }
    // Searches by caption because the menu's position varies: first in an empty main menu, second
    // otherwise. Gives null before the first registration and after the menu is removed, so tests
    // that use the result directly must register a tool first.
    TTBCustomItem* View() const
    {
        for (int i = 0; i < Root()->Count(); ++i)
            if (Root()->Item(i)->Caption() == QStringLiteral("&Вид"))
                return Root()->Item(i);
        return nullptr;
    }
};

TEST_F(ViewMenuTest, TheFirstToolbarCreatesTheViewMenuAndItsToolbarSubmenu)
{
    TTBVisibilityToggleItem* first = RegisterTool(Bar("Zeta"));
    ASSERT_NE(first, nullptr);
    // The main menu was empty: the view menu is its first item, the submenu the view menu's.
    EXPECT_EQ(Captions(Root()), (Names{"&Вид"}));
    EXPECT_EQ(Captions(View()), (Names{"&Панели инструментов"}));
    TTBCustomItem* toolbars = View()->Item(0);
    EXPECT_EQ(first->Parent(), toolbars);

    // Alpha is registered later but listed first, and the existing submenu is reused instead of a
    // second one being made.
    RegisterTool(Bar("Alpha"));
    EXPECT_EQ(Captions(toolbars), (Names{"Alpha", "Zeta"}));
    EXPECT_EQ(View()->Count(), 1);
}

TEST_F(ViewMenuTest, TheViewMenuGoesSecondInAMainMenuThatHasItems)
{
    Root()->Add(new TTBXSubmenuItem(QStringLiteral("&Файл")));
    Root()->Add(new TTBXSubmenuItem(QStringLiteral("&Справка")));
    auto* tool = new TTBXToolWindow(frame.get());
    tool->SetCaption(QStringLiteral("Маркеры"));
    RegisterTool(tool);
    // The new menu was inserted at index 1, pushing the last item back.
    EXPECT_EQ(Captions(Root()), (Names{"&Файл", "&Вид", "&Справка"}));
    // Tool windows go directly into the view menu; submenus come second in it.
    EXPECT_EQ(Captions(View()), (Names{"Маркеры"}));
    RegisterTool(Bar("Bar"));
    EXPECT_EQ(Captions(View()), (Names{"Маркеры", "&Панели инструментов"}));
    // The main menu shows a button per item.
    EXPECT_NE(frame->MainMenu()->ButtonOf(View()), nullptr);
}

TEST_F(ViewMenuTest, RollPanelsGetTheirSubmenuWithTheFixedItemsKeptLast)
{
    RegisterTool(Panel("Развёртка", 1));
    TTBCustomItem* panels = View()->Item(0);
    EXPECT_EQ(panels->Caption(), QStringLiteral("Панели &управления"));
    // The manager keeps hold of the submenu it filled, which lets later registrations recognise
    // it.
    EXPECT_EQ(PanelsMenuManager().PanelsMenu(), panels);
    EXPECT_EQ(Captions(panels),
              (Names{"Развёртка", "-", "Показать &все", "Показать по &умолчанию"}));

    RegisterTool(Panel("Маркеры", 0));
    RegisterTool(Panel("Калибровка", 1));
    RegisterTool(Panel("Zoom", 0));
    // Only the part above the separator is sorted, so the fixed commands stay at the end. Latin
    // captions come before Cyrillic ones.
    EXPECT_EQ(Captions(panels), (Names{"Zoom", "Калибровка", "Маркеры", "Развёртка", "-",
                                       "Показать &все", "Показать по &умолчанию"}));
    EXPECT_EQ(Reports("m_pPanelsMenu"), 0);
}

TEST_F(ViewMenuTest, ShowAllAndShowDefaultSetThePanelsVisible)
{
    OrbComp::TOrbRollPanel* a = Panel("A", 1);
    OrbComp::TOrbRollPanel* b = Panel("B", 0);
    OrbComp::TOrbRollPanel* c = Panel("C", 3);
    for (QWidget* p : {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(c)})
        RegisterTool(p);
    TTBCustomItem* panels = View()->Item(0);
    a->hide();
    c->hide();
    // The fixed commands are counted from the end. With three panels there are six items, so this
    // is index 4 and the default command is index 5.
    panels->Item(panels->Count() - 2)->Click();   // Показать все
    // isHidden tells whether the panel itself was hidden, whether or not its parent is on screen;
    // isVisible would depend on the parent too.
    EXPECT_TRUE(!a->isHidden() && !b->isHidden() && !c->isHidden());
    panels->Item(panels->Count() - 1)->Click();   // Показать по умолчанию
    // The tags are 1, 0 and 3, so b alone is hidden.
    EXPECT_FALSE(a->isHidden());
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(c->isHidden());
    // The check marks follow.
    EXPECT_FALSE(panels->Item(1)->Checked());
    EXPECT_TRUE(panels->Item(0)->Checked());
}

TEST_F(ViewMenuTest, ThePanelsMenuManagerReleasesItsItems)
{
    RegisterTool(Panel("A", 1));
    TTBCustomItem* panels = View()->Item(0);
    PanelsMenuManager().Release();
    // The separator and both fixed commands are gone, while the panel's own item stays in the
    // menu.
    EXPECT_EQ(Captions(panels), (Names{"A"}));
    // A panels submenu this library did not make is reported, the panel still listed.
    RegisterTool(Panel("B", 1));
    EXPECT_EQ(Reports("m_pPanelsMenu != NULL"), 1);
    EXPECT_EQ(Captions(panels), (Names{"A", "B"}));
}

TEST_F(ViewMenuTest, SortingIsByteOrderOfTheCodePageWithAcceleratorsIgnored)
{
    TTBXSubmenuItem menu;
    for (const char* caption : {"яблоко", "&Zoom", "Арбуз", "abc", "Beta", "б", "Ёж", "Zo", "ab"})
        menu.Add(new TTBXItem(QString::fromUtf8(caption)));
    // Index 4 puts the separator after the first four captions, leaving five below it.
    menu.Insert(4, new TTBXSeparatorItem);
    SortMenuByName(&menu);
    // Groups on both sides of the separator are sorted on their own.
    EXPECT_EQ(Captions(&menu), (Names{"&Zoom", "abc", "Арбуз", "яблоко", "-", "Beta", "Zo", "ab",
                                      "Ёж", "б"}));
    // A doubled ampersand is dropped completely, not reduced to a literal one.
    EXPECT_EQ(ClipAccelChar(std::string("&&Да&лее")), "Далее");
    EXPECT_EQ(ClipAccelChar(QStringLiteral("&Вид")), QStringLiteral("Вид"));
}

TEST_F(ViewMenuTest, UnregisterToolRemovesTheToggleItemWhereverItIs)
{
    TTBXToolbar* bar = Bar("Bar");
    TTBXToolbar* other = Bar("Other");
    RegisterTool(bar);
    RegisterTool(other);
    // Other is still listed, so the submenu and the view menu must survive this call.
    UnregisterTool(bar);
    TTBCustomItem* toolbars = View()->Item(0);
    EXPECT_EQ(Captions(toolbars), (Names{"Other"}));
    // The last one goes with its submenu and the view menu that held only that.
    UnregisterTool(other);
    EXPECT_EQ(View(), nullptr);
    EXPECT_EQ(Root()->Count(), 0);
}

TEST_F(ViewMenuTest, NothingIsRegisteredWithoutAMainMenuOrAnOwner)
{
    QWidget plain;
    auto* tool = new TTBXToolWindow(&plain);
    // Makes a widget without a main menu the main window, so registration has nowhere to put an
    // item.
    FlowCore::CreateEnvironment(AsWinControl(&plain));
    EXPECT_EQ(RegisterTool(tool), nullptr);
    // Puts the frame back before the plain widget goes out of scope. It also means that the
    // refusal below comes from the missing owner, not from a missing menu.
    FlowCore::CreateEnvironment(AsWinControl(frame.get()));

    TTBXToolWindow orphan(nullptr);
    EXPECT_EQ(RegisterTool(&orphan), nullptr);
    EXPECT_EQ(Root()->Count(), 0);
}

TEST_F(ViewMenuTest, AViewMenuItemWithoutSubmenuIsReported)
{
    // A plain item with the view menu's caption: the lookup finds it, but it cannot hold children.
    Root()->Add(new TTBXItem(QStringLiteral("&Вид")));
    auto* tool = new TTBXToolWindow(frame.get());
    UnregisterTool(tool);
    EXPECT_EQ(Reports("SubMenu"), 1);
    LockToolBars(frame.get(), true);
    EXPECT_EQ(Reports("SubMenu"), 2);
    // The existing item is neither replaced nor joined by a second view menu, so the main menu
    // keeps its single item.
    EXPECT_EQ(RegisterTool(tool), nullptr);
    EXPECT_EQ(Root()->Count(), 1);
}

TEST_F(ViewMenuTest, AddMenuItemTakesMenuItemsAndPopupMenus)
{
    TTBXSubmenuItem menu;
    TTBPopupMenu popup;
    AddMenuItem(&menu, new TTBXItem(QStringLiteral("a")));
    AddMenuItem(&popup, new TTBXItem(QStringLiteral("b")));
    EXPECT_EQ(Captions(&menu), (Names{"a"}));
    EXPECT_EQ(Captions(popup.Items()), (Names{"b"}));
    // The item must also reach the Qt menu behind the popup, not just the item list.
    EXPECT_EQ(popup.Menu()->actions().size(), 1);

    QObject other;
    // A refused item is not taken over by the call, so the test keeps ownership; the items added
    // above are left to their menus.
    auto item = std::make_unique<TTBXItem>(QStringLiteral("c"));
    AddMenuItem(&other, item.get());
    EXPECT_EQ(Reports("PopupMenu != NULL"), 1);
    EXPECT_EQ(item->Parent(), nullptr);
}

} // namespace
