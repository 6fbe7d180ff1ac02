/*
 * These tests cover the helpers behind the views: tinting of bitmaps, adding to menus, the menu
 * builder and the image lists. The bitmap cases compare single pixels with integer results worked
 * out by hand, and the glyph case chains tinting with transparency as a trace's icon needs it. The
 * menu cases build real QMenu trees and inspect or trigger their actions without showing them.
 * Each test calls QtTestApp() first, since Qt's menus and pixmaps need an application object.
 */
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include "DiagramKit/DataModule.h"
#include "DiagramKit/MenuBuilder.h"
#include "DiagramKit/ViewHelpers.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/QtTestApp.h"

using namespace DiagramKit;

namespace {

// The image is one flat colour, so a test may sample whichever pixel it has not overwritten.
QImage Filled(QRgb colour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(ColorizeBitmap, ScalesEachByteByTheTintAndWhitensTheKey)
{
    QtTestApp();
    // The byte orders differ: QRgb holds red above blue, TColor blue above red. The key 0x563412
    // therefore matches the pixel qRgb(0x12, 0x34, 0x56).
    struct Case {
        const char* name;
        QRgb pixel;
        TColor tint;
        TColor key;
        QRgb expected;
    };
    // The products are cut to whole numbers: the first case gives 200 * 128 / 256 = 100, 100 * 64
    // / 256 = 25 and 255 * 255 / 256 = 254. The last case uses a green key, because a black one
    // would turn its pixel white.
    const Case cases[] = {
        // 0x00BBGGRR tint: red 0x80, green 0x40, blue 0xFF.
        {"scaled", qRgb(200, 100, 255), 0xFF4080, 0x000000,
         qRgb(200 * 0x80 / 256, 100 * 0x40 / 256, 255 * 0xFF / 256)},
        {"white takes the tint less one step", qRgb(255, 255, 255), 0x0000FF, 0x000000,
         qRgb(254, 0, 0)},
        {"key becomes white", qRgb(0x12, 0x34, 0x56), 0x0000FF, 0x563412, qRgb(255, 255, 255)},
        {"black stays black", qRgb(0, 0, 0), 0xFFFFFF, 0x00FF00, qRgb(0, 0, 0)},
    };
    for (const Case& c : cases) {
        QImage image = Filled(c.pixel);
        ColorizeBitmap(image, c.tint, c.key);
        EXPECT_EQ(image.pixel(3, 3), c.expected) << c.name;
    }
}

TEST(ColorizeBitmap, FuchsiaKeyStandsForThePixelAtZeroSeven)
{
    QtTestApp();
    QImage image = Filled(qRgb(10, 20, 30));
    // This pixel supplies the key, so the same green at (5, 5) must turn white too.
    image.setPixel(0, 7, qRgb(0, 200, 0));
    image.setPixel(5, 5, qRgb(0, 200, 0));
    image.setPixel(6, 6, qRgb(255, 0, 255));
    ColorizeBitmap(image, 0x0000FF, 0xFF00FF);
    EXPECT_EQ(image.pixel(0, 7), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    // Fuchsia itself is not the key then: it is tinted like any colour.
    EXPECT_EQ(image.pixel(6, 6), qRgb(254, 0, 0));
    // The background is not the key and is tinted: red becomes 10 * 255 / 256 = 9, while green and
    // blue are multiplied by zero.
    EXPECT_EQ(image.pixel(1, 1), qRgb(9, 0, 0));
}

TEST(ColorizeBitmap, TraceGlyphTakesTheTraceColourOnATransparentGround)
{
    QtTestApp();
    QImage glyph = TDiagramDataModule::ChannelGlyph();
    // The tint has only green, 0x80, so white becomes 255 * 128 / 256 = 127, the 0x7F expected
    // below.
    ColorizeBitmap(glyph, 0x008000, 0xFF00FF);
    const QImage shown = TransparentByCorner(glyph);
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    // The white inside of the sign carries the tint.
    EXPECT_EQ(shown.pixel(4, 5), qRgb(0, 0x7F, 0));
}

TEST(MenuHelpers, AddMenuItemTakesMenusAndSubmenusAndReportsAnythingElse)
{
    QtTestApp();
    QMenu menu;
    auto* item = new QAction("a", &menu);
    AddMenuItem(&menu, item);
    auto* sub = new QMenu("sub", &menu);
    AddMenuItem(&menu, sub->menuAction());
    // The QObject parent only settles ownership. This action belongs to the top menu but must
    // appear in the submenu, which is why the top menu counts two actions.
    auto* inner = new QAction("b", &menu);
    AddMenuItem(sub->menuAction(), inner);
    AddMenuSeparator(sub->menuAction());
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[0], item);
    ASSERT_EQ(sub->actions().size(), 2);
    EXPECT_EQ(sub->actions()[0], inner);
    EXPECT_TRUE(sub->actions()[1]->isSeparator());

    // The two bad targets are an object that is no menu and an action that has no submenu. Each
    // must give one report, collected here.
    AssertCapture reports;
    QObject notAMenu;
    QAction plain("plain");
    auto* lost = new QAction("c", &notAMenu);
    AddMenuItem(&notAMenu, lost);
    AddMenuItem(&plain, lost);
    EXPECT_EQ(reports.Expressions(),
              (std::vector<std::string>{"PopupMenu != NULL", "PopupMenu != NULL"}));
    // The action is still a child of notAMenu, but ownership is no association: neither call
    // attached it anywhere.
    EXPECT_TRUE(lost->associatedObjects().isEmpty());
}

TEST(QMenuBuilder, ItemsCarryTagsChecksImagesAndTheirHandlers)
{
    QtTestApp();
    TDiagramDataModule images;
    QMenu menu;
    // The handlers hold this vector by reference and run after the builder's scope has ended, so
    // it has to be declared outside it.
    std::vector<int> chosen;
    {
        CQMenuBuilder builder(&menu, [&](int i) { return images.Icon(i); });
        builder.AddItem("Первый", 7, false, 2, [&](int tag) { chosen.push_back(tag); });
        builder.AddSeparator();
        IMenuBuilder* view = builder.AddSubmenu("Вид", 13);
        IMenuBuilder* axis = view->AddSubmenu("Правая ось", -1);
        axis->AddItem("Выключена", -2, true, -1, [&](int tag) { chosen.push_back(tag); });
        // An item without a handler must come out disabled.
        axis->AddItem("(пусто)", 0, false, -1, nullptr);
    }
    const QList<QAction*> top = menu.actions();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), QString("Первый"));
    EXPECT_EQ(top[0]->data().toInt(), 7);
    EXPECT_FALSE(top[0]->isChecked());
    EXPECT_FALSE(top[0]->icon().isNull());
    EXPECT_TRUE(top[1]->isSeparator());
    ASSERT_NE(top[2]->menu(), nullptr);
    EXPECT_EQ(top[2]->text(), QString("Вид"));
    QMenu* axis = top[2]->menu()->actions().at(0)->menu();
    ASSERT_NE(axis, nullptr);
    const QList<QAction*> items = axis->actions();
    ASSERT_EQ(items.size(), 2);
    // The tag travels as the action's data, and negative values have to survive.
    EXPECT_EQ(items[0]->data().toInt(), -2);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isEnabled());

    // The builders are gone; the items still reach their handlers.
    top[0]->trigger();
    items[0]->trigger();
    // Each handler is passed its own item's tag, in the order of triggering.
    EXPECT_EQ(chosen, (std::vector<int>{7, -2}));
}

TEST(DataModule, HoldsTheImageListsOfTheirSizesAndCounts)
{
    QtTestApp();
    TDiagramDataModule module;
    struct List {
        const std::vector<QPixmap>& images;
        std::size_t count;
        int size;
    };
    // The entries refer to the module's own vectors, so the module has to outlive them.
    const List lists[] = {{module.ImageList(), 14, 16},
                          {module.TBImageList(), 4, 8},
                          {module.ImageList32(), 1, 32}};
    for (const List& l : lists) {
        ASSERT_EQ(l.images.size(), l.count) << l.size;
        for (const QPixmap& p : l.images)
            EXPECT_EQ(p.size(), QSize(l.size, l.size)) << l.size;
    }
    // The list has 14 images, indexes 0 to 13, so 14 is the first index past the end and must give
    // a null icon. Index 3 is the last of the four small ones.
    EXPECT_TRUE(module.Icon(14).isNull());
    EXPECT_FALSE(module.TBIcon(3).isNull());
}
