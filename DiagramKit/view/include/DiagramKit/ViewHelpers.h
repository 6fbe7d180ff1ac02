#pragma once
#include <cstdint>
// Small helpers the display's widgets share: colours in the system's 0x00BBGGRR form, glyph
// tinting and the two menu helpers the display's menus are built with. UI thread only.

#include <QColor>
#include <QImage>

#include "DiagramKit/Export.h"
#include "DiagramKit/Types.h"

class QAction;
class QObject;

namespace DiagramKit {

// The 0x00BBGGRR form of a colour; clNone for an invalid one.
DIAGRAMKIT_API TColor FromQColor(const QColor& color);

// Tints a glyph: every pixel of the key colour becomes white, every other pixel has each of its
// red, green and blue bytes scaled by the tint's byte / 256 (truncated). A key of clFuchsia
// (0xFF00FF) stands for the colour of the pixel at (0, 7). The image is converted to 32 bits
// and returned; white is its transparent colour (see TransparentByCorner).
DIAGRAMKIT_API QImage& ColorizeBitmap(QImage& bitmap, TColor tint, TColor key);

// The image with every pixel of the colour at (0, 0) made transparent.
DIAGRAMKIT_API QImage TransparentByCorner(const QImage& image);

// Appends the item to a menu (a QMenu, or a QAction that carries a submenu). Anything else is a
// broken assumption, reported, and the item is not added.
DIAGRAMKIT_API void AddMenuItem(QObject* parent, QAction* item);
// A Qt key as the pages' virtual key (PropPageBase.h): letters, digits, Return, Escape,
// Insert, Delete, F1..F12; 0 for any other key.
DIAGRAMKIT_API std::uint16_t VirtualKey(int qtKey);
// Qt's modifiers as the pages' shift bits.
DIAGRAMKIT_API unsigned ShiftBits(Qt::KeyboardModifiers modifiers);
// AddMenuItem with a new separator owned by the parent.
DIAGRAMKIT_API void AddMenuSeparator(QObject* parent);

} // namespace DiagramKit
