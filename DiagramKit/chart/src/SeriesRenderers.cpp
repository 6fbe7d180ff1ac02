#include "SeriesRenderers.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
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

void DrawRun(QPainter& painter, SeriesScratch& scratch, bool decimate)
{
    const std::size_t size = scratch.Pixels.size();
    const QPoint* pixels = scratch.Pixels.data();
    const QPen& pen = painter.pen();
    if (size < 2) {
        // Nothing to join.
    } else if (pen.width() <= 1 && pen.style() == Qt::SolidLine) {
        // Separate lines keep both end pixels, so every point's pixel is drawn; a polyline
        // leaves out the end pixel of some steep segments.
        scratch.Lines.clear();
        AppendRunLines(pixels, size, scratch.Lines, decimate);
        painter.drawLines(scratch.Lines.data(), static_cast<int>(scratch.Lines.size()));
    } else {
        scratch.Line.clear();
        AppendRun(pixels, size, scratch.Line, decimate);
        if (scratch.Line.size() >= 2)
            painter.drawPolyline(scratch.Line.data(), static_cast<int>(scratch.Line.size()));
    }
    scratch.Pixels.clear();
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

void DrawLineSeries(QPainter& painter, const SeriesData& series, const AxisMapping& horiz,
                    const AxisMapping& vert, bool decimate, SeriesScratch& scratch)
{
    const QPen pen = ToQPen(series.Pen);
    if (pen.style() == Qt::NoPen)
        return;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const std::size_t count = PointCount(series);
    scratch.X.resize(count);
    scratch.Y.resize(count);
    horiz.ValuesToPixels(series.X.data(), count, scratch.X.data());
    vert.ValuesToPixels(series.Y.data(), count, scratch.Y.data());
    scratch.Pixels.clear();
    scratch.Pixels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int x = scratch.X[i];
        const int y = scratch.Y[i];
        if (series.Null[i] || x == AxisMapping::kNoPixel || y == AxisMapping::kNoPixel)
            DrawRun(painter, scratch, decimate);
        else
            scratch.Pixels.emplace_back(x, y);
    }
    DrawRun(painter, scratch, decimate);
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
            DrawRun(painter, scratch, false);
            continue;
        }
        const TPoint p = GetPointAtValue(series, circle, static_cast<unsigned>(i));
        scratch.Pixels.emplace_back(p.x, p.y);
    }
    DrawRun(painter, scratch, false);
}

} // namespace DiagramKit
