#pragma once
#include <cstdint>
// Small helpers the display's widgets share: colours in the system's 0x00BBGGRR form, glyph
// tinting and the two menu helpers the display's menus are built with. UI thread only.

#include <QColor>
#include <QImage>

#include "DiagramKit/Export.h"
#include "DiagramKit/MarkerLayerPainter.h"
#include "DiagramKit/Types.h"

class QAction;
class QObject;

namespace DiagramKit {

// The 0x00BBGGRR form of a colour; clNone for an invalid one.
DIAGRAMKIT_API TColor FromQColor(const QColor& color);

// ColorizeBitmap: MarkerLayerPainter.h (the chart library), shared with the markers.

// The image with every pixel of the colour at (0, 0) made transparent.
DIAGRAMKIT_API QImage TransparentByCorner(const QImage& image);

// Appends the item to a menu (a QMenu, or a QAction that carries a submenu). Anything else is a
// broken assumption, reported, and the item is not added.
DIAGRAMKIT_API void AddMenuItem(QObject* parent, QAction* item);
// A Qt key as the pages' and markers' virtual key (PropPageBase.h): letters, digits, Return,
// Escape, Space, the arrows, Insert, Delete, F1..F24; 0 for any other key.
DIAGRAMKIT_API std::uint16_t VirtualKey(int qtKey);
// Qt's modifiers as the pages' shift bits.
DIAGRAMKIT_API unsigned ShiftBits(Qt::KeyboardModifiers modifiers);
// AddMenuItem with a new separator owned by the parent.
DIAGRAMKIT_API void AddMenuSeparator(QObject* parent);

} // namespace DiagramKit
