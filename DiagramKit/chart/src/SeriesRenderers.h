#pragma once
// The drawing of each series kind (inside the library; ChartPainter calls them in its order).
// Every place comes from AxisMapping or SeriesGeometry.

#include <QLine>
#include <QPoint>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Seams.h"

class QPainter;

namespace DiagramKit {

// What a line's geometry was computed from: the chart's state (serial and revision), the
// plot, the mapping fields of both axes, the point count and how it is drawn.
struct LineGeometryKey {
    std::uint64_t Serial = 0;
    std::uint64_t Revision = 0;
    TRect Plot;
    double HorizMin = 0, HorizMax = 0, VertMin = 0, VertMax = 0;
    bool HorizFlags[3] = {}; // horizontal, inverted, logarithmic
    bool VertFlags[3] = {};
    std::size_t Count = 0;
    bool Decimate = false;
    bool Thin = false;
    bool operator==(const LineGeometryKey&) const = default;
};

// The pixel columns a reduced thin line was cut into, kept for the next points of the same x:
// a sweep brings new values at the same stimulus, so only the values of each column need
// reading again. It holds the x values, null flags and horizontal mapping it was made from, and
// is made only where the columns follow from those alone (every run monotonic in x, no value
// without a pixel outside the null points).
struct ColumnPlan {
    struct Column {
        std::size_t Begin = 0;  // the column's first point
        std::size_t End = 0;    // one past its last point
        int Pixel = 0;          // its x pixel
        bool StartsRun = false; // first column after a gap: not joined to the one before
    };
    bool Valid = false;
    AxisMapping::Constants Horiz;
    std::vector<double> X;
    std::vector<bool> Null;
    std::vector<Column> Columns;
};

// The pixels a line series is drawn with, kept while its key holds.
struct LineGeometry {
    LineGeometryKey Key;
    bool Valid = false;
    std::vector<QLine> Lines;           // a thin solid pen: separate lines
    std::vector<QPoint> Points;         // other pens: the polylines' points, run after run
    std::vector<std::size_t> RunEnds;   // where each run of Points ends
    std::uint64_t Paint = 0;            // the paint that used it last
    ColumnPlan Plan;                    // a reduced thin line's columns, kept across new values
};

// Scratch vectors of one painter, kept between paints so a repaint allocates nothing, and the
// geometry of the line series drawn in the last paint.
struct SeriesScratch {
    std::vector<QPoint> Pixels; // the pixels of the current run
    std::vector<QPoint> Line;   // the points drawn for it
    std::vector<int> X, Y;      // the pixels of a series' x and y values
    std::unordered_map<const SeriesData*, LineGeometry> Geometry;
    std::uint64_t Paint = 0;
};

// Line, fast line and the line of a logarithmic series: null points and values without a
// pixel are gaps; x in insertion order; each run decimated when `decimate` is set. The
// geometry is computed again only when its key changes (`serial` and `revision` name the
// chart's state: whoever changes a series' points says so with ChartModel::Changed).
void DrawLineSeries(QPainter& painter, const SeriesData& series, const AxisMapping& horiz,
                    const AxisMapping& vert, bool decimate, SeriesScratch& scratch,
                    std::uint64_t serial, std::uint64_t revision);
// The geometry of a thin solid line (separate lines), mapped in full: every value to its
// pixel, then each run cut per pixel column when `decimate` is set (the reference the
// reduction in value space must equal).
void MapThinLineWhole(const SeriesData& series, const AxisMapping& horiz,
                      const AxisMapping& vert, bool decimate, SeriesScratch& scratch,
                      std::vector<QLine>& out);
// The same lines, reduced in value space where a run's x is monotonic: each pixel column's
// range of points is found by searching the mapping of x, and only its first and last point
// and its lowest and highest value are mapped. Other runs and degenerate axes are mapped in
// full. With `plan`, the columns are taken from it while the series' x values, null flags and
// horizontal mapping are those it was made from, and it is made again otherwise.
void ReduceThinLine(const SeriesData& series, const AxisMapping& horiz, const AxisMapping& vert,
                    SeriesScratch& scratch, std::vector<QLine>& out, ColumnPlan* plan = nullptr);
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
// Forgets the geometry of the series not drawn in the last paint.
void DropUnusedGeometry(SeriesScratch& scratch);

} // namespace DiagramKit
