// The pictures of buttons and menus: the fallback theme's pictures compiled into the library
// look exactly as the theme's own look-up draws them, and drawing them loads none of Qt's
// image-format plug-ins.

#include <gtest/gtest.h>

#include <QFile>
#include <QWidget>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FlowCoreGui/Pictures.h"
#include "TestSupport/QtTestApp.h"

using namespace FlowGui;

namespace {

constexpr int kLastPicture = static_cast<int>(EPicture::Center);

QImage Pixels(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The image-format plug-ins this process has loaded, one per line.
std::string LoadedImageFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return "/proc/self/maps unreadable";
    std::string found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const std::string path = line.mid(line.lastIndexOf(' ') + 1).toStdString();
        if (path.find("/imageformats/") != std::string::npos && found.find(path) == std::string::npos)
            found += path + "\n";
    }
    return found;
}

} // namespace

// Every size from 8 to 64 pixels (the theme has 24 and 48: exact, nearer, equally near, larger and
// smaller than both), in every mode: the same pixels, the same actual size, the same sizes
// offered as the icon the theme's look-up makes of the same name.
TEST(Pictures, CompiledPicturesLookAsTheThemeDrawsThem)
{
    QtTestApp();
    for (int i = 0; i <= kLastPicture; ++i) {
        const auto picture = static_cast<EPicture>(i);
        SCOPED_TRACE(PictureIconName(picture));
        const QIcon ours = PictureIcon(picture);
        ASSERT_EQ(QIcon::themeName().toStdString(), "Adwaita");
        const QIcon theirs = QIcon::fromTheme(QLatin1String(PictureIconName(picture)));
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(ours.name(), theirs.name());
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
        for (int side = 8; side <= 64; ++side) {
            SCOPED_TRACE(side);
            const QSize size(side, side);
            EXPECT_EQ(ours.actualSize(size), theirs.actualSize(size));
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                const QImage mine = Pixels(ours.pixmap(size, mode));
                ASSERT_FALSE(mine.isNull());
                EXPECT_EQ(mine, Pixels(theirs.pixmap(size, mode))) << "mode " << mode;
            }
        }
        // Painted into a rectangle, as a tool button draws it.
        QImage painted(40, 40, QImage::Format_ARGB32_Premultiplied);
        QImage expected(40, 40, QImage::Format_ARGB32_Premultiplied);
        for (QImage* image : {&painted, &expected})
            image->fill(Qt::white);
        {
            QPainter p(&painted);
            ours.paint(&p, QRect(3, 5, 16, 16), Qt::AlignCenter, QIcon::Disabled);
            ours.paint(&p, QRect(20, 12, 20, 20));
        }
        {
            QPainter p(&expected);
            theirs.paint(&p, QRect(3, 5, 16, 16), Qt::AlignCenter, QIcon::Disabled);
            theirs.paint(&p, QRect(20, 12, 20, 20));
        }
        EXPECT_EQ(painted, expected);
    }
}

// A program that draws only these pictures (as the Launcher's toolbars do) loads no
// image-format plug-in: the theme's PNG files go through Qt's image reader, which loads them all.
TEST(Pictures, DrawingThePicturesLoadsNoImageFormatPlugin)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto drawAll = [] {
        QtTestApp();
        int drawn = 0;
        for (int i = 0; i <= kLastPicture; ++i) {
            const QIcon icon = PictureIcon(static_cast<EPicture>(i));
            for (int side : {16, 24, 32})
                for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
                    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    icon.paint(&painter, image.rect(), Qt::AlignCenter, mode);
                    painter.end();
                    // Something was drawn: some pixel is not transparent.
                    bool inked = false;
                    for (int y = 0; y < side && !inked; ++y)
                        for (int x = 0; x < side && !inked; ++x)
                            inked = qAlpha(image.pixel(x, y)) != 0;
                    drawn += inked ? 1 : 0;
                }
        }
        const std::string plugins = LoadedImageFormatPlugins();
        std::fprintf(stderr, "drawn %d of %d; image-format plug-ins loaded:\n%s", drawn,
                     (kLastPicture + 1) * 6, plugins.c_str());
        std::exit(drawn == (kLastPicture + 1) * 6 && plugins.empty() ? 0 : 1);
    };
    EXPECT_EXIT(drawAll(), ::testing::ExitedWithCode(0), "");
}
