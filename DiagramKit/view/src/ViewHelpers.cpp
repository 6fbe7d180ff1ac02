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
    return TransparentByPixel(image, 0, 0);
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
