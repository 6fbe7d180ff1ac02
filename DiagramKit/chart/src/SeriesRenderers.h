#pragma once
// The drawing of each series kind (inside the library; ChartPainter calls them in its order).
// Every place comes from AxisMapping or SeriesGeometry.

#include <QLine>
#include <QPoint>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Seams.h"

class QPainter;

namespace DiagramKit {

// Scratch vectors of one painter, kept between paints so a repaint allocates nothing.
struct SeriesScratch {
    std::vector<QPoint> Pixels; // the pixels of the current run
    std::vector<QPoint> Line;   // the points drawn for it
    std::vector<QLine> Lines;   // the lines drawn for it (a thin solid pen)
    std::vector<int> X, Y;      // the pixels of a series' x and y values
};

// Line, fast line and the line of a logarithmic series: null points and values without a
// pixel are gaps; x in insertion order; each run decimated when `decimate` is set.
void DrawLineSeries(QPainter& painter, const SeriesData& series, const AxisMapping& horiz,
                    const AxisMapping& vert, bool decimate, SeriesScratch& scratch);
// Filled circles without outline of radius Pen.Width around each point's pixel.
void DrawPointsSeries(QPainter& painter, const SeriesData& series, const AxisMapping& horiz,
                      const AxisMapping& vert);
// The grid lines of a logarithmic series at its grid values, with a tick under the plot.
void DrawLogGrid(QPainter& painter, const ChartModel& chart, const SeriesData& series,
                 const TRect& plot);
// The read-out's texts, verbatim, at DigitTextPlacement.
void DrawDigitSeries(QPainter& painter, const ChartModel& chart, const SeriesData& series,
                     const TRect& plot, const ITextMetrics& metrics);
// The Smith chart's circle, its constant-resistance circles and constant-reactance arcs.
void DrawSmithGrid(QPainter& painter, const ChartModel& chart, const SeriesData& series,
                   const TRect& plot);
// The points of a Smith series as a polyline of reflection coefficients; null points and
// points without a finite value are gaps.
void DrawSmithSeries(QPainter& painter, const SeriesData& series, const TRect& plot,
                     SeriesScratch& scratch);

} // namespace DiagramKit
