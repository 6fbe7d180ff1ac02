// Menu items placed by path below the main menu.

#include <QMenu>

#include "GuiFixture.h"

using namespace FlowGui;
using Names = std::vector<std::string>;

namespace {

class MenuPathTest : public GuiFixture {
protected:
    // The item reached from the main menu through these captions, or null.
    TTBCustomItem* At(std::initializer_list<const char*> captions) const
    {
        TTBCustomItem* menu = Root();
        for (const char* caption : captions) {
            TTBCustomItem* next = nullptr;
            for (int i = 0; i < menu->Count(); ++i)
                if (menu->Item(i)->Caption() == QString::fromUtf8(caption))
                    next = menu->Item(i);
            if (!next)
                return nullptr;
            menu = next;
        }
        return menu;
    }
};

TEST_F(MenuPathTest, APathCreatesOrReusesItsSubmenus)
{
    auto* item = new TTBXItem;
    SetMenuPath(frame.get(), item, QStringLiteral("Сервис\\Опции"));
    ASSERT_EQ(At({"Сервис", "Опции"}), item);
    EXPECT_EQ(item->Caption(), QStringLiteral("Опции"));
    EXPECT_EQ(item->Hint(), QStringLiteral("Сервис\\Опции"));
    EXPECT_EQ(Captions(Root()), (Names{"Сервис"}));   // index 0 of the empty main menu
    // The same path again changes nothing.
    item->SetCaption(QStringLiteral("Изменено"));
    SetMenuPath(frame.get(), item, QStringLiteral("Сервис\\Опции"));
    EXPECT_EQ(item->Caption(), QStringLiteral("Изменено"));

    // An existing "&Сервис" is taken for "Сервис", and the other way round.
    Root()->Insert(0, new TTBXSubmenuItem(QStringLiteral("&Файл")));
    auto* service = new TTBXSubmenuItem(QStringLiteral("&Сервис"));
    Root()->Insert(0, service);
    TTBCustomItem* second = CreateMenuItem(frame.get(), QStringLiteral("Сервис\\Второй"), false);
    EXPECT_EQ(second->Parent(), service);
    TTBCustomItem* third = CreateMenuItem(frame.get(), QStringLiteral("&Файл\\&Выход"), false);
    EXPECT_EQ(third->Parent(), At({"&Файл"}));
    EXPECT_EQ(third->Caption(), QStringLiteral("&Выход"));
    // A new top-level submenu goes second in a main menu that has items.
    CreateMenuItem(frame.get(), QStringLiteral("Окна\\Список"), false);
    EXPECT_EQ(Captions(Root()), (Names{"&Сервис", "Окна", "&Файл", "Сервис"}));
}

TEST_F(MenuPathTest, MovingTheLastItemOutRemovesTheEmptiedSubmenusButNeverTheMainMenu)
{
    TTBCustomItem* item = CreateMenuItem(frame.get(), QStringLiteral("A\\B\\C\\Item"), false);
    TTBCustomItem* keep = CreateMenuItem(frame.get(), QStringLiteral("A\\Keep"), false);
    ASSERT_NE(At({"A", "B", "C", "Item"}), nullptr);
    SetMenuPath(frame.get(), item, QStringLiteral("X\\Item"));
    // C and B held only the item; A keeps its other item.
    EXPECT_EQ(At({"A", "B"}), nullptr);
    EXPECT_EQ(Captions(At({"A"})), (Names{"Keep"}));
    EXPECT_EQ(At({"X", "Item"}), item);

    DestroyMenuItem(item);
    EXPECT_EQ(At({"X"}), nullptr);
    DestroyMenuItem(keep);
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_EQ(frame->MainMenu()->Items(), Root());

    // An item directly under the main menu leaves the main menu alone.
    TTBCustomItem* top = CreateMenuItem(frame.get(), QStringLiteral("Top"), false);
    ASSERT_EQ(At({"Top", "Top"}), top);   // a path without backslash: a submenu of its own name
    DestroyMenuItem(top);
    EXPECT_EQ(Root()->Count(), 0);
}

TEST_F(MenuPathTest, SeparatorsDoNotKeepASubmenu)
{
    TTBCustomItem* item = CreateMenuItem(frame.get(), QStringLiteral("Menu\\Item"), false);
    EXPECT_EQ(CreateMenuItem(frame.get(), QStringLiteral("Menu\\"), true), nullptr);
    EXPECT_EQ(Captions(At({"Menu"})), (Names{"Item", "-"}));
    DestroyMenuItem(item);
    EXPECT_EQ(At({"Menu"}), nullptr);
}

TEST_F(MenuPathTest, AnItemMovedWithinItsSubmenuKeepsItsPlace)
{
    TTBCustomItem* a = CreateMenuItem(frame.get(), QStringLiteral("M\\a"), false);
    CreateMenuItem(frame.get(), QStringLiteral("M\\b"), false);
    CreateMenuItem(frame.get(), QStringLiteral("M\\c"), false);
    SetMenuPath(frame.get(), a, QStringLiteral("M\\renamed"));
    EXPECT_EQ(Captions(At({"M"})), (Names{"renamed", "b", "c"}));
}

TEST_F(MenuPathTest, AnItemThatCannotBePlacedStaysWhereItIs)
{
    TTBCustomItem* item = CreateMenuItem(frame.get(), QStringLiteral("Menu\\Item"), false);
    // A component that names an ordinary item.
    CreateMenuItem(frame.get(), QStringLiteral("Menu\\Plain"), false);
    SetMenuPath(frame.get(), item, QStringLiteral("Menu\\Plain\\Item"));
    EXPECT_EQ(At({"Menu", "Item"}), item);
    TTBCustomItem* menu = At({"Menu"});
    // No parent control, or no main menu.
    SetMenuPath(nullptr, item, QStringLiteral("Other\\Item"));
    EXPECT_EQ(At({"Menu", "Item"}), item);
    QWidget plain;
    FlowCore::CreateEnvironment(AsWinControl(&plain));
    SetMenuPath(frame.get(), item, QStringLiteral("Other\\Item"));
    EXPECT_EQ(item->Parent(), menu);
    // A separator that finds no place is freed (the leak checker watches).
    EXPECT_EQ(CreateMenuItem(frame.get(), QStringLiteral("Other\\"), true), nullptr);
    std::unique_ptr<TTBCustomItem> unplaced(CreateMenuItem(frame.get(), QStringLiteral("Other\\New"), false));
    EXPECT_EQ(unplaced->Parent(), nullptr);
}

TEST_F(MenuPathTest, ItemsShowInTheMenusOfTheMainMenu)
{
    TTBCustomItem* item = CreateMenuItem(frame.get(), QStringLiteral("&Сервис\\&Опции"), false);
    int clicks = 0;
    item->OnClick = [&](TTBCustomItem*) { ++clicks; };
    item->SetShortCut(QKeySequence(Qt::CTRL | Qt::Key_O));
    TTBCustomItem* service = At({"&Сервис"});
    QMenu* menu = service->Menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front(), item->Action());
    EXPECT_EQ(item->Action()->text(), QStringLiteral("&Опции"));
    EXPECT_EQ(item->Action()->toolTip(), QStringLiteral("&Сервис\\&Опции"));
    EXPECT_TRUE(frame->MainMenu()->actions().contains(item->Action()));
    item->Action()->trigger();
    EXPECT_EQ(clicks, 1);
    item->SetEnabled(false);
    EXPECT_FALSE(item->Action()->isEnabled());
    DestroyMenuItem(item);
    EXPECT_EQ(Root()->Count(), 0);
    EXPECT_TRUE(frame->MainMenu()->actions().isEmpty());
}

} // namespace
