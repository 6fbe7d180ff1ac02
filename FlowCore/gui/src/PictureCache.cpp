#include "PictureCache.h"

#include <QApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <climits>
#include <cstdlib>
#include <vector>

namespace FlowGui {

namespace {

// A picture drawn from the compiled-in images, chosen and scaled as the theme's look-up does for
// folders of fixed size: the image of the requested size, else the one of the nearest size (the
// first of equals), scaled down when larger than asked and never up, then given the style's look
// of the mode. Without a QApplication (no style to ask), and at device pixel ratios other than 1,
// the theme's own engine answers.
class CCachedPictureEngine final : public QIconEngine {
public:
    CCachedPictureEngine(QString name, std::vector<const SCachedPictureImage*> images)
        : m_name(std::move(name)), m_images(std::move(images)), m_bases(m_images.size())
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app)
            return Theme().pixmap(size, mode, state);
        const std::size_t which = ImageFor(size);
        const QPixmap& base = Base(which);
        QSize actual = base.size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        const QString key = QStringLiteral("flowgui_picture_%1_%2_%3_%4_%5")
                                .arg(base.cacheKey())
                                .arg(static_cast<int>(mode))
                                .arg(QGuiApplication::palette().cacheKey())
                                .arg(actual.width())
                                .arg(actual.height());
        QPixmap made;
        if (QPixmapCache::find(key, &made))
            return made;
        made = base.size() == actual ? base
                                     : base.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QStyleOption option(0);
        option.palette = QGuiApplication::palette();
        made = QApplication::style()->generatedIconPixmap(mode, made, &option);
        QPixmapCache::insert(key, made);
        return made;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (painter->device()->devicePixelRatio() != 1.0) {
            Theme().paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int result = std::min(m_images[ImageFor(size)]->folderSize, std::min(size.width(), size.height()));
        return {result, result};
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const SCachedPictureImage* image : m_images)
            sizes.append(QSize(image->folderSize, image->folderSize));
        return sizes;
    }

    QString iconName() override { return m_name; }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("FlowGuiCachedPicture"); }
    QIconEngine* clone() const override { return new CCachedPictureEngine(m_name, m_images); }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (scale == 1.0)
            return pixmap(size, mode, state);
        return Theme().pixmap(size / scale, scale, mode, state);
    }

private:
    // The image the theme would choose for a square of the smaller side of `size`.
    std::size_t ImageFor(const QSize& size) const
    {
        const int side = std::min(size.width(), size.height());
        std::size_t nearest = 0;
        int distance = INT_MAX;
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            if (m_images[i]->folderSize == side)
                return i;
            if (const int d = std::abs(m_images[i]->folderSize - side); d < distance) {
                distance = d;
                nearest = i;
            }
        }
        return nearest;
    }

    const QPixmap& Base(std::size_t which)
    {
        if (m_bases[which].isNull()) {
            const SCachedPictureImage& image = *m_images[which];
            m_bases[which] = QPixmap::fromImage(QImage(image.pixels, image.width, image.height,
                                                       image.width * 4,
                                                       static_cast<QImage::Format>(image.format)));
        }
        return m_bases[which];
    }

    QIcon& Theme()
    {
        if (m_theme.isNull())
            m_theme = QIcon::fromTheme(m_name);
        return m_theme;
    }

    QString m_name;
    std::vector<const SCachedPictureImage*> m_images; // in the theme's folder order, not empty
    std::vector<QPixmap> m_bases;                      // made from m_images when first drawn
    QIcon m_theme;                                     // the theme's look-up, made when needed
};

} // namespace

QIcon CachedPictureIcon(EPicture picture, const char* iconName)
{
    std::vector<const SCachedPictureImage*> images;
    for (int i = 0; i < kCachedPictureImageCount; ++i)
        if (kCachedPictureImages[i].picture == static_cast<int>(picture))
            images.push_back(&kCachedPictureImages[i]);
    if (images.empty())
        return {};
    return QIcon(new CCachedPictureEngine(QLatin1String(iconName), std::move(images)));
}

} // namespace FlowGui
