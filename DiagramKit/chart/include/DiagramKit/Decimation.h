#pragma once
// The thinning of a line before it is drawn. A run of points whose pixel x never turns back
// is cut, in each pixel column, to the column's first point, its lowest and highest (in the
// order they come) and its last: without antialiasing and with a solid pen that line covers
// the same pixels as the whole run (a column's own segments are vertical and together span
// its lowest to its highest point). A run whose x turns back is kept whole.

#include <QLine>
#include <QPoint>
#include <cstddef>
#include <vector>

#include "DiagramKit/Export.h"

namespace DiagramKit {

// True when x never decreases or never increases along the points.
DIAGRAMKIT_API bool IsMonotonicX(const QPoint* points, std::size_t count);

// Appends the points of one run (no gaps) to `out` as they are drawn: decimated when
// `decimate` is set and the run is monotonic in x, else all of them. Consecutive equal points
// are appended once; the run's first point is never merged into a point already in `out`.
DIAGRAMKIT_API void AppendRun(const QPoint* points, std::size_t count, std::vector<QPoint>& out,
                              bool decimate = true);

// Appends the separate lines a run (no gaps) is drawn with by a thin solid pen, whose lines
// keep both end pixels. Decimated (when `decimate` is set and the run is monotonic in x): each
// pixel column's span from its lowest to its highest point (when they differ) and the segment
// from a column's last point to the next column's first. Otherwise every segment between two
// consecutive points that differ. Both cover the same pixels: a column's segments are
// vertical and together span its lowest to its highest point.
DIAGRAMKIT_API void AppendRunLines(const QPoint* points, std::size_t count, std::vector<QLine>& out,
                                   bool decimate = true);

} // namespace DiagramKit
