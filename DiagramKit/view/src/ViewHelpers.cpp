/*
 * Translates Qt colours, keys and modifiers into the diagram's own codes, and puts actions into
 * menus. The functions keep no state. Input without a counterpart gets a neutral value: clNone for
 * an invalid colour, 0 for an unmapped key.
 */
#include "DiagramKit/ViewHelpers.h"

#include "DiagramKit/PropPageBase.h"

#include <QAction>
#include <QMenu>

#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

TColor FromQColor(const QColor& color)
{
    if (!color.isValid())
        return clNone;
    // Red goes into the lowest byte: red 1, green 2, blue 3 give 0x030201. Alpha is dropped.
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
    // An action stands for its submenu. A parent that is neither, null included, ends at the
    // assertion and the item is not added.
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
    // F3, for instance, becomes kVkF1 + 2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return static_cast<std::uint16_t>(kVkF1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Left:
        return kVkLeft;
    // The arrow codes follow each other as left, up, right, down.
    case Qt::Key_Up:
        return kVkLeft + 1;
    case Qt::Key_Right:
        return kVkLeft + 2;
    case Qt::Key_Down:
        return kVkLeft + 3;
    case Qt::Key_Space:
        return kVkSpace;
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
    // Ctrl+Shift gives kShiftShift | kShiftCtrl; other modifiers, such as Meta, are ignored.
    return (modifiers & Qt::ShiftModifier ? kShiftShift : 0u) |
           (modifiers & Qt::AltModifier ? kShiftAlt : 0u) |
           (modifiers & Qt::ControlModifier ? kShiftCtrl : 0u);
}

} // namespace DiagramKit
