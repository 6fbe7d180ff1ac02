#include "SeriesRenderers.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "DiagramKit/ChartCanvas.h"
#include "DiagramKit/Decimation.h"
#include "DiagramKit/QtTextMetrics.h"
#include "DiagramKit/SeriesGeometry.h"
#include "QtDrawing.h"

namespace DiagramKit {

namespace {

// The reactance values of the Smith chart's grid.
constexpr double kReactances[] = {0.0, 0.2, 0.5, 1.0, 2.0, 5.0};
// The number that sets the constant-resistance circles (5, 2, 1, 0.5, 0.2).
constexpr unsigned kResistanceCircles = 6;
// Larger reflection magnitudes have no pixel worth drawing (and would overflow one).
constexpr double kMaxSmithMagnitude = 1e5;

std::size_t PointCount(const SeriesData& series)
{
    return std::min({series.X.size(), series.Y.size(), series.Null.size()});
}

// A thin solid pen: drawn as separate lines, which keep both end pixels, so every point's
// pixel is drawn (a polyline leaves out the end pixel of some steep segments).
bool IsThin(const QPen& pen)
{
    return pen.width() <= 1 && pen.style() == Qt::SolidLine;
}

// A run of a Smith series, drawn whole.
void DrawRun(QPainter& painter, SeriesScratch& scratch)
{
    const std::size_t size = scratch.Pixels.size();
    if (size >= 2 && IsThin(painter.pen())) {
        std::vector<QLine> lines;
        AppendRunLines(scratch.Pixels.data(), size, lines, false);
        if (!lines.empty())
            painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    } else if (size >= 2) {
        scratch.Line.clear();
        AppendRun(scratch.Pixels.data(), size, scratch.Line, false);
        if (scratch.Line.size() >= 2)
            painter.drawPolyline(scratch.Line.data(), static_cast<int>(scratch.Line.size()));
    }
    scratch.Pixels.clear();
}

// Maps the values of points first .. first + count - 1 of the series and calls run(pixels,
// size) for each run between gaps (null points and values without a pixel).
template <typename Run>
void ForEachMappedRun(const SeriesData& series, std::size_t first, std::size_t count,
                      const AxisMapping& horiz, const AxisMapping& vert, SeriesScratch& scratch,
                      Run run)
{
    scratch.X.resize(count);
    scratch.Y.resize(count);
    horiz.ValuesToPixels(series.X.data() + first, count, scratch.X.data());
    vert.ValuesToPixels(series.Y.data() + first, count, scratch.Y.data());
    scratch.Pixels.clear();
    scratch.Pixels.reserve(count);
    const auto flush = [&] {
        if (scratch.Pixels.size() >= 2)
            run(scratch.Pixels.data(), scratch.Pixels.size());
        scratch.Pixels.clear();
    };
    for (std::size_t i = 0; i < count; ++i) {
        const int x = scratch.X[i];
        const int y = scratch.Y[i];
        if (series.Null[first + i] || x == AxisMapping::kNoPixel || y == AxisMapping::kNoPixel)
            flush();
        else
            scratch.Pixels.emplace_back(x, y);
    }
    flush();
}

// The first null flag at or after `from`, or `count`.
std::size_t NextNull(const std::vector<bool>& null, std::size_t from, std::size_t count)
{
#if defined(__GLIBCXX__)
    // Whole words of flags without a null are passed at once.
    const std::_Bit_type* words = null.begin()._M_p;
    constexpr std::size_t kBits = sizeof(std::_Bit_type) * 8;
    for (std::size_t k = from; k < count; k = (k / kBits + 1) * kBits) {
        const std::_Bit_type word = words[k / kBits] >> (k % kBits);
        if (word)
            return std::min(k + static_cast<std::size_t>(std::countr_zero(word)), count);
    }
    return count;
#else
    while (from < count && !null[from])
        ++from;
    return from;
#endif
}

// The end of the pixel column that starts at point i (x pixel px): the first point after i
// whose x maps to another pixel, or `count`. Searched from i + guess (the length of the last
// column), galloping when the column is longer; exact only where x is monotonic, which the
// caller checks.
std::size_t ColumnEnd(const double* x, std::size_t count, std::size_t i, int px,
                      const AxisMapping::Constants& map, std::size_t guess)
{
    const auto same = [&](std::size_t j) { return j < count && map.Pixel(x[j]) == px; };
    std::size_t lo = i; // maps to px
    std::size_t hi;     // maps elsewhere, or count
    std::size_t j = i + guess;
    if (same(j)) {
        if (!same(j + 1))
            return j + 1;
        lo = j + 1;
        for (std::size_t step = guess;; step *= 2) {
            j = lo + step;
            if (!same(j)) {
                hi = std::min(j, count);
                break;
            }
            lo = j;
        }
    } else {
        hi = std::min(j, count);
        if (hi - 1 > lo) {
            if (same(hi - 1))
                return hi;
            --hi;
        }
    }
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (same(mid))
            lo = mid;
        else
            hi = mid;
    }
    return hi;
}

// Rounding to the nearest integer, halves to the even one, whatever the rounding mode.
int RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double rest = value - floor;
    double rounded = rest > 0.5 ? floor + 1 : floor;
    if (rest == 0.5)
        rounded = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    return static_cast<int>(rounded);
}

// The angle of a point seen from the centre of the ellipse, in degrees counter-clockwise from
// the positive x axis (y grows downwards on the device).
double AngleOf(const QPointF& centre, const QPoint& p, double rx, double ry)
{
    const double dx = rx > 0 ? (p.x() - centre.x()) / rx : 0.0;
    const double dy = ry > 0 ? (centre.y() - p.y()) / ry : 0.0;
    return std::atan2(dy, dx) * 180.0 / std::numbers::pi;
}

// The arc of the ellipse with the bounds (corner1, corner2) (right and bottom outside),
// counter-clockwise from the radial through `from` to the radial through `to`.
void DrawArc(QPainter& painter, QPoint corner1, QPoint corner2, QPoint from, QPoint to)
{
    const int left = std::min(corner1.x(), corner2.x());
    const int right = std::max(corner1.x(), corner2.x());
    const int top = std::min(corner1.y(), corner2.y());
    const int bottom = std::max(corner1.y(), corner2.y());
    const double rx = (right - left) / 2.0;
    const double ry = (bottom - top) / 2.0;
    const QPointF centre(left + rx, top + ry);
    const double start = AngleOf(centre, from, rx, ry);
    double span = AngleOf(centre, to, rx, ry) - start;
    while (span <= 0)
        span += 360.0;
    painter.drawArc(QRectF(left, top, right - left, bottom - top),
                    static_cast<int>(std::lround(start * 16)),
                    static_cast<int>(std::lround(span * 16)));
}

} // namespace

void MapThinLineWhole(const SeriesData& series, const AxisMapping& horiz, const AxisMapping& vert,
                      bool decimate, SeriesScratch& scratch, std::vector<QLine>& out)
{
    ForEachMappedRun(series, 0, PointCount(series), horiz, vert, scratch,
                     [&](const QPoint* pixels, std::size_t size) {
                         AppendRunLines(pixels, size, out, decimate);
                     });
}

namespace {

// The lines of one pixel column: the segment from the last column's last point (when there is
// one) to its first point, then its span from the lowest to the highest value. Returns its last
// point.
QPoint AppendColumn(std::vector<QLine>& out, const AxisMapping::Constants& vy, int px,
                    double firstValue, double low, double high, double lastValue,
                    const QPoint* last)
{
    const QPoint first(px, vy.Pixel(firstValue));
    if (last)
        out.emplace_back(*last, first);
    int top = vy.Pixel(low);
    int bottom = vy.Pixel(high);
    if (top > bottom)
        std::swap(top, bottom);
    if (top != bottom)
        out.emplace_back(px, top, px, bottom);
    return {px, vy.Pixel(lastValue)};
}

// The reduction read point by point; records its columns into `plan` when given. Returns
// false when a run's x turns back (its columns do not follow from x alone).
bool ReduceThinLineFully(const SeriesData& series, const AxisMapping& horiz,
                         const AxisMapping& vert, SeriesScratch& scratch, std::vector<QLine>& out,
                         ColumnPlan* plan)
{
    const AxisMapping::Constants hx = horiz.MappingConstants();
    const AxisMapping::Constants vy = vert.MappingConstants();
    const std::size_t count = PointCount(series);
    bool turnsBack = false;
    const double* x = series.X.data();
    const double* y = series.Y.data();
    const std::vector<bool>& null = series.Null;
    const auto gap = [&](std::size_t k) {
        return null[k] || !hx.HasPixel(x[k]) || !vy.HasPixel(y[k]);
    };
    const int columns = std::max(std::abs(horiz.EndPixel() - horiz.StartPixel()) + 1, 1);
    std::size_t guess = std::max<std::size_t>(count / static_cast<std::size_t>(columns), 1);
    std::size_t i = 0;
    while (i < count) {
        while (i < count && gap(i))
            ++i;
        if (i >= count)
            break;
        // One run: i .. the next gap. Each consecutive pair is compared once, so a run whose
        // x turns back is found before its lines are kept.
        const std::size_t runStart = i;
        const std::size_t linesBefore = out.size();
        const std::size_t nextNull = NextNull(null, i, count);
        bool rises = false;
        bool falls = false;
        bool haveLast = false;
        QPoint last;
        int px = hx.Pixel(x[i]);
        for (;;) {
            const std::size_t end = ColumnEnd(x, count, i, px, hx, guess);
            // Most columns hold no gap: their values are checked and their extremes found
            // in loops without branches; a column with a gap is read point by point.
            const std::size_t limit = std::min(end, nextNull);
            double low = y[i];
            double high = low;
            bool bad = false;
            for (std::size_t j = i; j < limit; ++j) {
                low = std::min(low, y[j]);
                high = std::max(high, y[j]);
                bad |= !vy.HasPixel(y[j]) | !hx.HasPixel(x[j]);
            }
            bool up = false;
            bool down = false;
            for (std::size_t j = std::max(i, runStart + 1); j < limit; ++j) {
                const double step = x[j] - x[j - 1];
                up |= step > 0;
                down |= step < 0;
            }
            std::size_t k = limit;
            if (bad) {
                low = high = y[i];
                up = down = false;
                for (k = i; k < end; ++k) {
                    if (k > i && gap(k))
                        break;
                    if (k > runStart) {
                        const double step = x[k] - x[k - 1];
                        up |= step > 0;
                        down |= step < 0;
                    }
                    low = std::min(low, y[k]);
                    high = std::max(high, y[k]);
                }
            }
            rises |= up;
            falls |= down;
            if (rises && falls)
                break;
            // The column i .. k - 1.
            if (plan)
                plan->Columns.push_back({i, k, px, !haveLast});
            last = AppendColumn(out, vy, px, y[i], low, high, y[k - 1], haveLast ? &last : nullptr);
            haveLast = true;
            guess = k - i;
            i = k;
            if (i >= count || gap(i))
                break;
            px = hx.Pixel(x[i]);
        }
        if (rises && falls) {
            // x turns back: the run is mapped in full and drawn as it comes.
            out.resize(linesBefore);
            turnsBack = true;
            std::size_t runEnd = i;
            while (runEnd < count && !gap(runEnd))
                ++runEnd;
            ForEachMappedRun(series, runStart, runEnd - runStart, horiz, vert, scratch,
                             [&](const QPoint* pixels, std::size_t size) {
                                 AppendRunLines(pixels, size, out, true);
                             });
            i = runEnd;
        }
    }
    return !turnsBack;
}

// Whether the first a.size() flags of b are those of a.
bool SameFlags(const std::vector<bool>& a, const std::vector<bool>& b)
{
    if (b.size() < a.size())
        return false;
#if defined(__GLIBCXX__)
    // Whole words at once; the bits past the end of the last word are not the flags'.
    constexpr std::size_t kBits = sizeof(std::_Bit_type) * 8;
    const std::_Bit_type* wa = a.begin()._M_p;
    const std::_Bit_type* wb = b.begin()._M_p;
    const std::size_t whole = a.size() / kBits;
    if (whole != 0 && std::memcmp(wa, wb, whole * sizeof(std::_Bit_type)) != 0)
        return false;
    const std::size_t rest = a.size() % kBits;
    if (rest == 0)
        return true;
    const std::_Bit_type mask = (std::_Bit_type(1) << rest) - 1;
    return ((wa[whole] ^ wb[whole]) & mask) == 0;
#else
    return std::equal(a.begin(), a.end(), b.begin());
#endif
}

bool SameMapping(const AxisMapping::Constants& a, const AxisMapping::Constants& b)
{
    return a.Usable == b.Usable && a.Log == b.Log && a.Start == b.Start && a.Low == b.Low &&
           a.Scale == b.Scale;
}

// The lines from the kept columns; false (with `out` as it came) when a value has no pixel.
template <bool kLog>
bool ReduceByPlan(const ColumnPlan& plan, const double* y, const AxisMapping::Constants& vy,
                  std::vector<QLine>& out)
{
    const std::size_t before = out.size();
    out.reserve(before + 2 * plan.Columns.size());
    QPoint last;
    for (const ColumnPlan::Column& c : plan.Columns) {
        // Four lowest and highest values side by side, so that no comparison waits for the
        // one before; without NaN their order does not change the result. NaN is found by the
        // sum, which it makes NaN (as do infinities of both signs: read again point by point).
        double low[4], high[4], sum[4] = {};
        std::fill(std::begin(low), std::end(low), y[c.Begin]);
        std::fill(std::begin(high), std::end(high), y[c.Begin]);
        std::size_t j = c.Begin;
        for (; j + 4 <= c.End; j += 4)
            for (int lane = 0; lane < 4; ++lane) {
                const double v = y[j + lane];
                low[lane] = std::min(low[lane], v);
                high[lane] = std::max(high[lane], v);
                sum[lane] += v;
            }
        for (; j < c.End; ++j) {
            const double v = y[j];
            low[0] = std::min(low[0], v);
            high[0] = std::max(high[0], v);
            sum[0] += v;
        }
        const double lowest = std::min(std::min(low[0], low[1]), std::min(low[2], low[3]));
        const double highest = std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
        const double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        const bool bad = total != total || (kLog && !(lowest > 0));
        if (bad) {
            out.resize(before);
            return false;
        }
        last = AppendColumn(out, vy, c.Pixel, y[c.Begin], lowest, highest, y[c.End - 1],
                            c.StartsRun ? nullptr : &last);
    }
    return true;
}

} // namespace

void ReduceThinLine(const SeriesData& series, const AxisMapping& horiz, const AxisMapping& vert,
                    SeriesScratch& scratch, std::vector<QLine>& out, ColumnPlan* plan)
{
    const AxisMapping::Constants hx = horiz.MappingConstants();
    const AxisMapping::Constants vy = vert.MappingConstants();
    if (!hx.Usable || !vy.Usable) {
        MapThinLineWhole(series, horiz, vert, true, scratch, out);
        return;
    }
    const std::size_t count = PointCount(series);
    if (plan && plan->Valid && SameMapping(plan->Horiz, hx) && plan->X.size() == count &&
        (count == 0 || std::memcmp(series.X.data(), plan->X.data(), count * sizeof(double)) == 0) &&
        SameFlags(plan->Null, series.Null)) {
        if (vy.Log ? ReduceByPlan<true>(*plan, series.Y.data(), vy, out)
                   : ReduceByPlan<false>(*plan, series.Y.data(), vy, out))
            return;
    }
    if (!plan) {
        ReduceThinLineFully(series, horiz, vert, scratch, out, nullptr);
        return;
    }
    plan->Valid = false;
    plan->Columns.clear();
    // The columns follow from x alone when no value outside the null points lacks a pixel.
    bool yGap = false;
    for (std::size_t k = 0; k < count && !yGap; ++k)
        yGap = !series.Null[k] && hx.HasPixel(series.X[k]) && !vy.HasPixel(series.Y[k]);
    if (!ReduceThinLineFully(series, horiz, vert, scratch, out, yGap ? nullptr : plan) || yGap) {
        plan->Columns.clear();
        return;
    }
    plan->Valid = true;
    plan->Horiz = hx;
    plan->X.assign(series.X.begin(), series.X.begin() + static_cast<std::ptrdiff_t>(count));
    plan->Null.assign(series.Null.begin(),
                      series.Null.begin() + static_cast<std::ptrdiff_t>(count));
}

namespace {

LineGeometryKey KeyOf(const SeriesData& series, const AxisMapping& horiz, const AxisMapping& vert,
                      bool decimate, bool thin, std::uint64_t serial, std::uint64_t revision)
{
    LineGeometryKey key;
    key.Serial = serial;
    key.Revision = revision;
    key.Plot = horiz.Plot();
    const AxisModel& h = horiz.Axis();
    const AxisModel& v = vert.Axis();
    key.HorizMin = h.Min;
    key.HorizMax = h.Max;
    key.VertMin = v.Min;
    key.VertMax = v.Max;
    key.HorizFlags[0] = h.Horizontal;
    key.HorizFlags[1] = h.Inverted;
    key.HorizFlags[2] = h.Logarithmic;
    key.VertFlags[0] = v.Horizontal;
    key.VertFlags[1] = v.Inverted;
    key.VertFlags[2] = v.Logarithmic;
    key.Count = PointCount(series);
    key.Decimate = decimate;
    key.Thin = thin;
    return key;
}

} // namespace

void DrawLineSeries(QPainter& painter, const SeriesData& series, const AxisMapping& horiz,
                    const AxisMapping& vert, bool decimate, SeriesScratch& scratch,
                    std::uint64_t serial, std::uint64_t revision)
{
    const QPen pen = ToQPen(series.Pen);
    if (pen.style() == Qt::NoPen)
        return;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const bool thin = IsThin(pen);
    LineGeometry& geometry = scratch.Geometry[&series];
    geometry.Paint = scratch.Paint;
    const LineGeometryKey key = KeyOf(series, horiz, vert, decimate, thin, serial, revision);
    if (!geometry.Valid || !(geometry.Key == key)) {
        geometry.Key = key;
        geometry.Valid = true;
        geometry.Lines.clear();
        geometry.Points.clear();
        geometry.RunEnds.clear();
        if (thin && decimate) {
            ReduceThinLine(series, horiz, vert, scratch, geometry.Lines, &geometry.Plan);
        } else if (thin) {
            MapThinLineWhole(series, horiz, vert, false, scratch, geometry.Lines);
        } else {
            ForEachMappedRun(series, 0, key.Count, horiz, vert, scratch,
                             [&](const QPoint* pixels, std::size_t size) {
                                 scratch.Line.clear();
                                 AppendRun(pixels, size, scratch.Line, decimate);
                                 if (scratch.Line.size() < 2)
                                     return;
                                 geometry.Points.insert(geometry.Points.end(), scratch.Line.begin(),
                                                        scratch.Line.end());
                                 geometry.RunEnds.push_back(geometry.Points.size());
                             });
        }
    }
    if (!geometry.Lines.empty())
        painter.drawLines(geometry.Lines.data(), static_cast<int>(geometry.Lines.size()));
    std::size_t begin = 0;
    for (std::size_t end : geometry.RunEnds) {
        painter.drawPolyline(geometry.Points.data() + begin, static_cast<int>(end - begin));
        begin = end;
    }
}

void DropUnusedGeometry(SeriesScratch& scratch)
{
    std::erase_if(scratch.Geometry,
                  [&](const auto& entry) { return entry.second.Paint != scratch.Paint; });
}

void DrawPointsSeries(QPainter& painter, const SeriesData& series, const AxisMapping& horiz,
                      const AxisMapping& vert)
{
    const QColor colour = ToQColor(series.Pen.Color);
    if (!colour.isValid() || !series.Pen.Visible)
        return;
    const int radius = std::max(series.Pen.Width, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const std::size_t count = PointCount(series);
    for (std::size_t i = 0; i < count; ++i) {
        if (series.Null[i])
            continue;
        const int x = horiz.ValueToPixel(series.X[i]);
        const int y = vert.ValueToPixel(series.Y[i]);
        if (x == AxisMapping::kNoPixel || y == AxisMapping::kNoPixel)
            continue;
        painter.drawEllipse(QPoint(x, y), radius, radius);
    }
}

void DrawLogGrid(QPainter& painter, const ChartModel& chart, const SeriesData& series,
                 const TRect& plot)
{
    const AxisModel* horizAxis = chart.Axis(series.HorizAxis);
    const AxisModel& bottom = *chart.Axis(kBottomAxis);
    if (series.LogGridValues.empty() || !horizAxis)
        return;
    const AxisMapping map(*horizAxis, plot);
    const QPen tick = ToQPen(bottom.TickPen.Color, 1, psSolid, bottom.TickPen.Visible);
    const QPen grid = ToQPen(bottom.GridPen.Color, 1, bottom.GridPen.Style, bottom.GridPen.Visible);
    for (double value : series.LogGridValues) {
        const int x = map.ValueToPixel(value);
        if (x == AxisMapping::kNoPixel)
            continue;
        painter.setPen(tick);
        painter.drawLine(x, plot.bottom + 1, x, plot.bottom + bottom.TickLength + 1);
        painter.setPen(grid);
        painter.drawLine(x, plot.bottom - 1, x, plot.top);
    }
}

void DrawDigitSeries(QPainter& painter, const ChartModel& chart, const SeriesData& series,
                     const TRect& plot, const ITextMetrics& metrics)
{
    const QColor colour = ToQColor(series.Pen.Color);
    if (!colour.isValid())
        return;
    const SDigitTextPlacement place =
        DigitTextPlacement(plot, EarlierDigitSeries(chart, &series), &metrics);
    QFont font = ChartFont(kDigitFontFace, kDigitFontSize);
    font.setFixedPitch(true);
    const int ascent = QFontMetrics(font).ascent();
    painter.setFont(font);
    painter.setPen(colour);
    painter.setBrush(Qt::NoBrush);
    // The texts are the trace's own: drawn as they stand, never used as formats.
    const auto draw = [&](const TPoint& at, const std::string& text) {
        if (!text.empty())
            painter.drawText(at.x, at.y + ascent, QString::fromStdString(text));
    };
    draw(place.Stimulus, series.DigitTexts[0]);
    draw(place.Response, series.DigitTexts[1]);
    if (!std::isnan(series.DigitZ))
        draw(place.Extra, series.DigitTexts[2]);
}

void DrawSmithGrid(QPainter& painter, const ChartModel& chart, const SeriesData& series,
                   const TRect& plot)
{
    const SmithCircle c = SmithCircle::CalcCircleRect(plot, series.Circled);
    if (c.RadiusX <= 0 || c.RadiusY <= 0)
        return;
    const QPoint centre(c.CenterX, c.CenterY);
    // The disc: filled with the circle colour only when the chart shows no left or bottom axis.
    const bool axisShown =
        chart.AxesVisible && (chart.Axis(kLeftAxis)->Visible || chart.Axis(kBottomAxis)->Visible);
    const QColor back = ToQColor(series.CircleBackColor);
    if (!axisShown && back.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(back);
        painter.drawEllipse(centre, c.RadiusX, c.RadiusY);
    }
    painter.setBrush(Qt::NoBrush);
    const AxisModel* horiz = chart.Axis(series.HorizAxis);
    const AxisModel* vert = chart.Axis(series.VertAxis);
    const SPen rPen = horiz ? horiz->GridPen : series.Pen;
    const SPen imPen = vert ? vert->GridPen : series.Pen;
    if (chart.AxesVisible) {
        // Constant resistance: circles touching the right end of the real axis.
        painter.setPen(ToQPen(rPen));
        const int a = c.Width / static_cast<int>(kResistanceCircles);
        const int sx = c.Width / static_cast<int>(2 * kResistanceCircles);
        const int sy = c.Height / static_cast<int>(2 * kResistanceCircles);
        const int right = c.Rect.right;
        for (unsigned i = 0; i + 1 < kResistanceCircles; ++i) {
            const int n = static_cast<int>(i);
            const int left = right - a - 2 * sx * n;
            const int top = c.CenterY - (n + 1) * sy;
            painter.drawEllipse(QRectF(left, top, right - left, 2 * (n + 1) * sy));
        }
        // Constant reactance: the real axis and the arcs of +x and -x.
        painter.setPen(ToQPen(imPen));
        for (double v : kReactances) {
            if (v == 0) {
                painter.drawLine(c.Rect.left, c.CenterY, c.Rect.right, c.CenterY);
                continue;
            }
            const double k = 1 / v;
            QPoint p1, p2, p3;
            c.ZToPoint(0, v, p1.rx(), p1.ry());
            c.ZToPoint(100, v, p2.rx(), p2.ry());
            c.ZToPoint(0, -v, p3.rx(), p3.ry());
            const int rx = RoundHalfEven(c.RadiusX * k);
            const int ry = RoundHalfEven(c.RadiusY * k);
            DrawArc(painter, QPoint(right - rx, c.CenterY), QPoint(right + rx, c.CenterY - 2 * ry),
                    p1, p2);
            DrawArc(painter, QPoint(right - rx, c.CenterY), QPoint(right + rx, c.CenterY + 2 * ry),
                    p2, p3);
        }
    }
    // The outline, two pixels wide, just outside the circle.
    painter.setPen(ToQPen(rPen.Color, 2, psSolid, true));
    painter.drawEllipse(QRectF(c.CenterX - c.RadiusX - 1, c.CenterY - c.RadiusY - 1,
                               2 * c.RadiusX + 2, 2 * c.RadiusY + 2));
}

void DrawSmithSeries(QPainter& painter, const SeriesData& series, const TRect& plot,
                     SeriesScratch& scratch)
{
    const QPen pen = ToQPen(series.Pen);
    if (pen.style() == Qt::NoPen)
        return;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const SmithCircle circle = SmithCircle::CalcCircleRect(plot, series.Circled);
    const std::size_t count = PointCount(series);
    scratch.Pixels.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const bool drawable = !series.Null[i] && std::isfinite(series.X[i]) &&
                              std::isfinite(series.Y[i]) &&
                              std::fabs(series.X[i]) <= kMaxSmithMagnitude;
        if (!drawable) {
            DrawRun(painter, scratch);
            continue;
        }
        const TPoint p = GetPointAtValue(series, circle, static_cast<unsigned>(i));
        scratch.Pixels.emplace_back(p.x, p.y);
    }
    DrawRun(painter, scratch);
}

} // namespace DiagramKit
