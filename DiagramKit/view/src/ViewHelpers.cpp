#include "DiagramKit/ViewHelpers.h"

#include "DiagramKit/PropPageBase.h"

#include <QAction>
#include <QMenu>

#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

namespace {
constexpr TColor kFuchsia = 0xFF00FF;
constexpr TColor kWhite = 0xFFFFFF;
} // namespace

TColor FromQColor(const QColor& color)
{
    if (!color.isValid())
        return clNone;
    return static_cast<TColor>(color.red()) | (static_cast<TColor>(color.green()) << 8) |
           (static_cast<TColor>(color.blue()) << 16);
}

QImage& ColorizeBitmap(QImage& bitmap, TColor tint, TColor key)
{
    if (bitmap.format() != QImage::Format_RGB32 && bitmap.format() != QImage::Format_ARGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    if (bitmap.isNull())
        return bitmap;
    if (key == kFuchsia && bitmap.height() > 7)
        key = FromQColor(QColor::fromRgb(bitmap.pixel(0, 7)));
    const unsigned tr = tint & 0xFF;
    const unsigned tg = (tint >> 8) & 0xFF;
    const unsigned tb = (tint >> 16) & 0xFF;
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = line[x];
            const TColor c = static_cast<TColor>(qRed(p)) |
                             (static_cast<TColor>(qGreen(p)) << 8) |
                             (static_cast<TColor>(qBlue(p)) << 16);
            if (c == key)
                line[x] = qRgba(255, 255, 255, qAlpha(p));
            else
                line[x] = qRgba(static_cast<int>(qRed(p) * tr / 256),
                                static_cast<int>(qGreen(p) * tg / 256),
                                static_cast<int>(qBlue(p) * tb / 256), qAlpha(p));
        }
    }
    bitmap.setText("TransparentColor", QString::number(kWhite, 16));
    return bitmap;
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

std::uint16_t VirtualKey(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return static_cast<std::uint16_t>(qtKey); // the same codes
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<std::uint16_t>(kVkF1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kVkReturn;
    case Qt::Key_Escape:
        return kVkEscape;
    case Qt::Key_Insert:
        return kVkInsert;
    case Qt::Key_Delete:
        return kVkDelete;
    default:
        return 0;
    }
}

unsigned ShiftBits(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? kShiftShift : 0u) |
           (modifiers & Qt::AltModifier ? kShiftAlt : 0u) |
           (modifiers & Qt::ControlModifier ? kShiftCtrl : 0u);
}

} // namespace DiagramKit
