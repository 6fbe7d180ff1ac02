#pragma once
// Small conversions between the chart model's drawing types and Qt's (inside the library).

#include <QPen>
#include <QRect>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Types.h"

namespace DiagramKit {

// The Qt pen of a chart pen at `width` pixels; Qt::NoPen for an invisible or clear pen or a
// colour that draws nothing. Series and grids are drawn without antialiasing, so a pen of
// width 1 covers exactly the pixels a line passes.
QPen ToQPen(TColor color, int width, TPenStyle style, bool visible = true);
inline QPen ToQPen(const SPen& pen)
{
    return ToQPen(pen.Color, pen.Width, pen.Style, pen.Visible);
}

// The pixels left..right - 1, top..bottom - 1.
inline QRect ToQRect(const TRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

} // namespace DiagramKit
