#pragma once
// The markers on the chart: the records of a diagram's marker layer painted in z-order over the
// painted chart, and the markers' program-drawn 16 x 16 icons. Nothing here computes geometry:
// every record is drawn at the bounds the model gave it. Screen only; pictures of the chart get
// the diagram's marker lines instead. UI thread only.

#include <QImage>

#include "DiagramKit/Export.h"
#include "DiagramKit/MarkerLayer.h"

class QPainter;

namespace DiagramKit {

// Tints a glyph: every pixel of the key colour becomes white, every other pixel has each of its
// red, green and blue bytes scaled by the tint's byte / 256 (truncated). A key of clFuchsia
// (0xFF00FF) stands for the colour of the pixel at (0, 7). The image is converted to 32 bits
// and returned; white is its transparent colour.
DIAGRAMKIT_API QImage& ColorizeBitmap(QImage& bitmap, TColor tint, TColor key);

// The image with every pixel of the colour at (x, y) made transparent (a null image stays null).
DIAGRAMKIT_API QImage TransparentByPixel(const QImage& image, int x, int y);

// The markers' image list: 7 free, 8 level, 9 minimum, 10 maximum, 14, 16 and 18 the level,
// minimum and maximum of a difference (their right halves 15, 17 and 19, drawn over them in
// the second trace's colour), 21 the trace picture of the dialogs, 22 fixed, 23 the
// synchronisation point. Each is drawn white on the key colour fuchsia, so ColorizeBitmap
// with that key tints the drawing and whitens the ground. An index without a picture gives a
// null image.
DIAGRAMKIT_API QImage MarkerImage(int index);
// The indicator picture a layer record shows: the image tinted as a marker does it (key pixel
// (0, 7)), its overlay tinted and drawn over it, transparent where the pixel (0, 6) is.
DIAGRAMKIT_API QImage MarkerIndicator(const SLayerRecord& record);

// Paints the visible records of the layer in z-order with the painter as it is (chart pixels).
// Labels with an empty face use labelFace.
DIAGRAMKIT_API void PaintMarkerLayer(QPainter& painter, const CMarkerLayer& layer,
                                     const char* labelFace = nullptr);

} // namespace DiagramKit
