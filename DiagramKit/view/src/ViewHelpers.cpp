#include "DiagramKit/ViewHelpers.h"

#include <QAction>
#include <QMenu>

#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

TColor FromQColor(const QColor& color)
{
    if (!color.isValid())
        return clNone;
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
           (static_cast<TColor>(color.blue()) << 16);
}

QImage TransparentByCorner(const QImage& image)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    const QRgb corner = out.pixel(0, 0) | 0xFF000000u;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] | 0xFF000000u) == corner)
                line[x] = 0;
    }
    return out;
}

void AddMenuItem(QObject* parent, QAction* item)
{
    if (auto* menu = qobject_cast<QMenu*>(parent)) {
        menu->addAction(item);
        return;
    }
    if (auto* action = qobject_cast<QAction*>(parent); action && action->menu()) {
        action->menu()->addAction(item);
        return;
    }
    PLCore::Assert("PopupMenu != NULL", "DiagCommonLib", "AddMenuItem");
}

void AddMenuSeparator(QObject* parent)
{
    auto* separator = new QAction(parent);
    separator->setSeparator(true);
    AddMenuItem(parent, separator);
}

} // namespace DiagramKit
