/*
 * Turns chart data into grid values and pixel positions: the lines between the decades of a
 * logarithmic axis, the three text anchors of a digital read-out, and points on a Smith chart. For
 * the Smith chart, CalcCircleRect first fits the circle into the plot; GetPointAtValue then takes
 * a stored magnitude and phase through PointOf and ParamsToZ to a pixel. The functions keep no
 * state between calls.
 */
#include "DiagramKit/SeriesGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "DiagramKit/Seams.h"
#include "OrbelanCommon/Diagnostics.h"

namespace DiagramKit {

// ---------------------------------------------------------------- logarithmic grid

std::vector<double> LogGridValues(double min, double max)
{
    std::vector<double> values;
    // The negated test also turns NaN away, since a comparison with NaN is false.
    if (!(min > 0 && max > 0)) {
        PL_ASSERT_TEXT("dMin > 0 && dMax > 0");
        return values;
    }
    const double low = std::pow(10.0, std::trunc(std::log10(min)));
    const double high = std::pow(10.0, std::trunc(std::log10(max)) + 1);
    if (low == high)
        return values;
    // Near the top of the double range `high` is infinite: the decades above max add nothing.
    const double decades = std::min(std::log10(std::trunc(high / low)), 700.0);
    for (int d = 0; d < decades; ++d) {
        const double base = low * std::pow(10.0, d);
        // Multiples 2 to 9 leave the powers of ten out. A range from 20 to 3000 gives 30 to 90,
        // 200 to 900, then 2000 and 3000: min itself is dropped, max is kept.
        for (int i = 2; i <= 9; ++i) {
            const double v = i * base;
            if (v > max)
                break;
            if (v > min)
                values.push_back(v);
        }
    }
    return values;
}

// ---------------------------------------------------------------- digital read-out

SDigitTextPlacement DigitTextPlacement(const TRect& plot, int earlierDigitSeries,
                                       const ITextMetrics* metrics)
{
    const int width = plot.right - plot.left;
    const int textHeight = metrics ? metrics->TextHeight("GET_HEIGHT", kDigitFontSize) : 0;
    // With top 10, height 200, text height 20 and two earlier series, y is 10 + 2 * 30 + 20 = 90.
    // Without metrics the step between rows is 0.
    const int y = plot.top + earlierDigitSeries * static_cast<int>(std::trunc(1.5 * textHeight)) +
                  static_cast<int>(std::trunc(0.1 * (plot.bottom - plot.top)));
    const auto at = [&](double part) {
        return TPoint{plot.left + static_cast<int>(std::trunc(part * width)), y};
    };
    return {at(0.05), at(0.3), at(0.65)};
}

int EarlierDigitSeries(const ChartModel& chart, const SeriesData* series)
{
    // For a series that is not in the chart the loop runs through and counts all visible digit
    // series.
    int count = 0;
    for (const SeriesData* s : chart.Series()) {
        if (s == series)
            break;
        if (s->Visible && s->Kind == ESeriesKind::Digit)
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------- Smith chart

SmithCircle SmithCircle::CalcCircleRect(const TRect& plot, bool circled)
{
    SmithCircle c;
    c.Rect = {plot.left + 2, plot.top + 2, plot.right, plot.bottom - 1};
    if (circled) {
        // A rectangle of 398 by 298 gives d = 100, so each side loses 50 pixels and both radii
        // become 149.
        const int d = (c.Rect.right - c.Rect.left) - (c.Rect.bottom - c.Rect.top);
        if (d > 0) {
            c.Rect.left += d / 2;
            c.Rect.right -= d / 2;
        } else if (d < 0) {
            c.Rect.top += (-d) / 2;
            c.Rect.bottom -= (-d) / 2;
        }
    }
    c.RadiusX = (c.Rect.right - c.Rect.left) / 2;
    c.RadiusY = (c.Rect.bottom - c.Rect.top) / 2;
    c.Width = 2 * c.RadiusX;
    c.Height = 2 * c.RadiusY;
    c.CenterX = c.Rect.left + c.RadiusX;
    c.CenterY = c.Rect.top + c.RadiusY;
    return c;
}

void SmithCircle::ZToPoint(double r, double x, int& px, int& py) const
{
    // The reflection coefficient (z - 1) / (z + 1) of z = r + jx, split into real and imaginary
    // part: r = 1, x = 0 lands on the centre, r = 0, x = 1 at the top. The caller must not pass r
    // = -1 with x = 0, where f is zero.
    const double f = (r + 1) * (r + 1) + x * x;
    const double re = (r * r + x * x - 1) / f;
    const double im = 2 * x / f;
    px = static_cast<int>(std::trunc(RadiusX * re + CenterX));
    py = static_cast<int>(std::trunc(CenterY - RadiusY * im));
}

TPoint SmithCircle::PointOf(double magnitude, double phase) const
{
    double re = 0;
    double im = 0;
    ParamsToZ(magnitude, phase, re, im);
    return {static_cast<int>(std::trunc(RadiusX * re + CenterX)),
            static_cast<int>(std::trunc(CenterY - RadiusY * im))};
}

// The phase is in degrees; magnitude 1 at 90 degrees gives re near 0 and im = 1.
void ParamsToZ(double magnitude, double phase, double& re, double& im)
{
    const double radians = phase * std::numbers::pi / 180.0;
    re = magnitude * std::cos(radians);
    im = magnitude * std::sin(radians);
}

TPoint GetPointAtValue(const SeriesData& series, const SmithCircle& circle, unsigned index)
{
    if (index >= series.Count()) {
        PL_ASSERT_TEXT("index < Count()");
        return {};
    }
    // For such a series X holds the magnitude and Y the phase in degrees.
    return circle.PointOf(series.X[index], series.Y[index]);
}

double GetStimulusValue(const SeriesData& series, unsigned index)
{
    // Stimuli has a length of its own, so the index is checked against it and not against Count().
    return index < series.Stimuli.size() ? series.Stimuli[index]
                                         : std::numeric_limits<double>::quiet_NaN();
}

const SeriesData* SmithGridSeries(const ChartModel& chart)
{
    for (const SeriesData* s : chart.Series())
        if (s->Visible && s->Kind == ESeriesKind::Smith)
            return s;
    return nullptr;
}

} // namespace DiagramKit
