// The display's own series kinds as drawn: the digital read-out, the Smith chart, the
// logarithmic grid and the points.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChartImage.h"
#include "DiagramKit/SeriesGeometry.h"

namespace DiagramKit {
namespace {

using namespace ChartTest;

using SeriesKindsTest = ChartSuite;

// ---------------------------------------------------------------- digital read-out

SeriesData DigitSeries(TColor colour, const std::string& stimulus, const std::string& response)
{
    // The result carries one point and two texts. The point is the same in every test, so what
    // differs between read-outs comes from the texts. DigitTexts[2] is left alone for the test of
    // the extra text to set.
    SeriesData s;
    s.Kind = ESeriesKind::Digit;
    s.Pen.Color = colour;
    s.Append(1e9, -3.25);
    s.DigitTexts[0] = stimulus;
    s.DigitTexts[1] = response;
    return s;
}

// The first row holding a pixel of that colour, -1 when none.
int TopRow(const QImage& image, TColor colour)
{
    // Searches strips one pixel high from the top down, so the first hit is the topmost row even
    // when the colour appears in several lines of text.
    for (int y = 0; y < image.height(); ++y)
        if (CountColour(image, colour, QRect(0, y, image.width(), 1)) > 0)
            return y;
    return -1;
}

// Both visible series carry the same texts, so their topmost pixels sit equally deep within their
// lines and the difference of the two rows is exactly the line distance. The hidden series is
// added between them, where a line reserved for it would double that distance.
TEST_F(SeriesKindsTest, TwoDigitSeriesStackOneAndAHalfTextHeightsApart)
{
    ChartModel chart;
    chart.AxesVisible = false;
    chart.FrameVisible = false;
    SeriesData first = DigitSeries(kRed, "1.000000 GHz", "-3.25 dB");
    SeriesData hidden = DigitSeries(kGreen, "2 GHz", "1 dB");
    hidden.Visible = false;
    SeriesData second = DigitSeries(kBlue, "1.000000 GHz", "-3.25 dB");
    chart.AddSeries(&first);
    chart.AddSeries(&hidden);
    chart.AddSeries(&second);
    ChartPainter painter;
    const QImage image = Render(painter, chart, {640, 400});
    const TRect plot = painter.PlotRect(chart, {640, 400});
    const int height = painter.DigitMetrics().TextHeight("GET_HEIGHT", kDigitFontSize);
    // With a height of zero the spacing check below would pass for two lines drawn on top of each
    // other.
    ASSERT_GT(height, 10);
    const int redTop = TopRow(image, kRed);
    const int blueTop = TopRow(image, kBlue);
    ASSERT_GE(redTop, 0);
    ASSERT_GE(blueTop, 0);
    // The distance is cut to whole pixels, not rounded: a height of 15 gives 22.5 and so 22 rows.
    EXPECT_EQ(blueTop - redTop, static_cast<int>(std::trunc(1.5 * height)))
        << "the hidden series takes no line";
    EXPECT_EQ(CountColour(image, kGreen), 0);
    // The first line's texts start at their places: nothing of it left of 5 % of the width.
    const SDigitTextPlacement place = DigitTextPlacement(plot, 0, &painter.DigitMetrics());
    // The strip covers columns 0 to Stimulus.x - 1, so a pixel in the starting column itself still
    // counts as in place.
    EXPECT_EQ(CountColour(image, kRed, QRect(0, 0, place.Stimulus.x, 400)), 0);
    EXPECT_GT(CountColour(image, kRed, QRect(place.Stimulus.x, 0, 20, 400)), 0);
    EXPECT_GT(CountColour(image, kRed, QRect(place.Response.x, 0, 20, 400)), 0);
    // Glyphs may begin somewhat below the top of their text box, so up to half a text height is
    // allowed here; the next check rules out any pixel above the place.
    EXPECT_LE(redTop - place.Stimulus.y, height / 2) << "the text's top is at its place";
    EXPECT_GE(redTop, place.Stimulus.y);
}

// The texts hold printf conversions, which would be altered or swallowed if a text were ever used
// as a format string. SVG output keeps the characters, and the enclosing > and < make the search
// match the whole text, not just a part of it.
TEST_F(SeriesKindsTest, DigitTextsAreDrawnAsTyped)
{
    ChartModel chart;
    chart.AxesVisible = false;
    SeriesData s = DigitSeries(kRed, "100 %d %s", "12.5 % %n %%");
    chart.AddSeries(&s);
    ChartPainter painter;
    const std::string svg = SvgOf(painter, chart, {640, 400});
    EXPECT_NE(svg.find(">100 %d %s<"), std::string::npos);
    EXPECT_NE(svg.find(">12.5 % %n %%<"), std::string::npos);
    // A long text is drawn whole.
    SeriesData longText = DigitSeries(kBlue, std::string(600, '%'), "x");
    chart.RemoveSeries(&s);
    chart.AddSeries(&longText);
    EXPECT_NE(SvgOf(painter, chart, {640, 400}).find(">" + std::string(600, '%') + "<"),
              std::string::npos);
}

// The third text is set for both renderings and only DigitZ changes between them, so the value
// alone decides whether the text appears.
TEST_F(SeriesKindsTest, TheExtraTextIsDrawnOnlyWithAnExtraValue)
{
    ChartModel chart;
    chart.AxesVisible = false;
    chart.FrameVisible = false;
    SeriesData s = DigitSeries(kRed, "1 GHz", "2 dB");
    s.DigitTexts[2] = "45 deg";
    chart.AddSeries(&s);
    ChartPainter painter;
    const TRect plot = painter.PlotRect(chart, {640, 400});
    const SDigitTextPlacement place = DigitTextPlacement(plot, 0, &painter.DigitMetrics());
    // Runs from the extra text's starting column to the right edge of the image over its full
    // height, so the check does not depend on the row.
    const QRect extra(place.Extra.x, 0, 640 - place.Extra.x, 400);
    EXPECT_EQ(CountColour(Render(painter, chart, {640, 400}), kRed, extra), 0) << "NaN: none";
    s.DigitZ = 45;
    EXPECT_GT(CountColour(Render(painter, chart, {640, 400}), kRed, extra), 0);
}

// ---------------------------------------------------------------- Smith chart

// A Smith series on its own hidden axes whose grid pens have the colour given.
struct SmithSeries {
    // The axes belong to the chart and the series keeps only their ids. Both axes are hidden while
    // their grid pens stay visible, so the pens can colour the Smith grid without the axes being
    // drawn themselves.
    SmithSeries(ChartModel& chart, TColor line, TColor grid)
    {
        s.Kind = ESeriesKind::Smith;
        s.Pen = {line, 1, psSolid, true};
        s.HorizAxis = chart.AddCustomAxis(true);
        s.VertAxis = chart.AddCustomAxis(false);
        for (AxisId id : {s.HorizAxis, s.VertAxis}) {
            chart.Axis(id)->Visible = false;
            chart.Axis(id)->GridPen = {grid, 1, psSolid, true};
        }
    }
    // The phase is in degrees, counted anticlockwise from the right.
    void Add(double magnitude, double phase, bool null = false)
    {
        s.Append(magnitude, phase, 0, null);
        // Count() already includes the point just appended, so the stimuli run 1e6, 2e6 and so on.
        // Null points get one too, which keeps Stimuli in step with the points.
        s.Stimuli.push_back(1e6 * static_cast<double>(s.Count()));
    }
    SeriesData s;
};

TEST_F(SeriesKindsTest, OnlyTheFirstVisibleSmithSeriesDrawsTheGrid)
{
    ChartModel chart;
    // The two axes are hidden one by one because AxesVisible = false would take the Smith grid
    // away as well.
    chart.Axis(kLeftAxis)->Visible = false;
    chart.Axis(kBottomAxis)->Visible = false;
    SmithSeries first(chart, kRed, kGreen);
    SmithSeries second(chart, kBlue, kMagenta);
    first.Add(0.5, 10);
    second.Add(0.5, 100);
    chart.AddSeries(&first.s);
    chart.AddSeries(&second.s);
    QImage image = Render(chart, {500, 400});
    EXPECT_GT(CountColour(image, kGreen), 500);
    EXPECT_EQ(CountColour(image, kMagenta), 0);
    // The chart refers to the series instead of copying it, so the change shows in the next
    // rendering without adding the series again.
    first.s.Visible = false;
    image = Render(chart, {500, 400});
    EXPECT_EQ(CountColour(image, kGreen), 0);
    EXPECT_GT(CountColour(image, kMagenta), 500);
}

TEST_F(SeriesKindsTest, SmithPointsLieWhereTheCircleGeometryPutsThemWithGapsAtNullPoints)
{
    ChartModel chart;
    chart.AxesVisible = false; // no grid: only the outline and the trace
    SmithSeries smith(chart, kRed, kGreen);
    smith.Add(0.6, 180); // left of the centre
    smith.Add(0.6, 120);
    smith.Add(0, 0, true); // null
    smith.Add(0.6, 0);     // right of the centre
    smith.Add(1, 90);      // top of the circle
    chart.AddSeries(&smith.s);
    ChartPainter painter;
    const QImage image = Render(painter, chart, {600, 400});
    const TRect plot = painter.PlotRect(chart, {600, 400});
    const SmithCircle circle = SmithCircle::CalcCircleRect(plot, true);
    EXPECT_LE(std::abs(circle.RadiusX - circle.RadiusY), 1) << "kept round";
    // Index 2 is the null point and is left out; point 3 shows that the trace resumes after the
    // gap.
    for (unsigned i : {0u, 1u, 3u, 4u}) {
        const TPoint p = GetPointAtValue(smith.s, circle, i);
        EXPECT_TRUE(Is(image, {p.x, p.y}, kRed)) << "point " << i;
    }
    const TPoint top = GetPointAtValue(smith.s, circle, 4);
    // Magnitude 1 at 90 degrees lies straight above the centre by a full radius, and pixel rows
    // grow downwards, hence the minus.
    EXPECT_EQ(top.x, circle.CenterX);
    EXPECT_EQ(top.y, circle.CenterY - circle.RadiusY);
    // No line from point 1 to point 3 across the null point: its middle stays clear.
    const TPoint p1 = GetPointAtValue(smith.s, circle, 1);
    const TPoint p3 = GetPointAtValue(smith.s, circle, 3);
    // In units of the radius, point 1 is at (-0.3, 0.52) and point 3 at (0.6, 0), so the middle is
    // (0.15, 0.26). The segments actually drawn, 0 to 1 and 3 to 4, pass well clear of it.
    const QRect middle(QPoint((p1.x + p3.x) / 2 - 1, (p1.y + p3.y) / 2 - 1), QSize(3, 3));
    EXPECT_EQ(CountColour(image, kRed, middle), 0);
    // Without a grid the outline still shows the circle in the grid pen's colour.
    EXPECT_GT(CountColour(image, kGreen), 100);
}

TEST_F(SeriesKindsTest, TheSmithDiscIsFilledOnlyWhenTheChartShowsNoAxis)
{
    ChartModel chart;
    SmithSeries smith(chart, kRed, kGreen);
    smith.s.CircleBackColor = kOrange;
    smith.Add(0.2, 0);
    chart.AddSeries(&smith.s);
    EXPECT_EQ(CountColour(Render(chart, {500, 400}), kOrange), 0) << "left and bottom axes shown";
    chart.Axis(kLeftAxis)->Visible = false;
    chart.Axis(kBottomAxis)->Visible = false;
    // An outline could not reach this count: a circle 400 pixels across has a circumference of
    // about 1257. Only a filled area does.
    EXPECT_GT(CountColour(Render(chart, {500, 400}), kOrange), 10000);
}

// ---------------------------------------------------------------- log grid and points

TEST_F(SeriesKindsTest, ALogSeriesDrawsItsGridLinesAndTicksAtItsGridValues)
{
    ChartModel chart;
    // The log series takes its grid and tick pens from the bottom axis, even though that axis is
    // hidden and the series is scaled by its own custom axis.
    chart.Axis(kBottomAxis)->GridPen = {kGreen, 1, psSolid, true};
    chart.Axis(kBottomAxis)->TickPen = {kMagenta, 1, psSolid, true};
    chart.Axis(kLeftAxis)->GridPen.Visible = false;
    chart.Axis(kBottomAxis)->Visible = false; // its own grid and ticks stay out of the way
    SeriesData s;
    s.Kind = ESeriesKind::Log;
    s.Pen = {kRed, 1, psSolid, true};
    s.HorizAxis = chart.AddCustomAxis(true);
    AxisModel& h = *chart.Axis(s.HorizAxis);
    h.Logarithmic = true;
    h.Min = 1e6;
    h.Max = 1e9;
    h.Visible = false;
    s.LogGridValues = LogGridValues(1e6, 1e9);
    ASSERT_EQ(s.LogGridValues.size(), 24u);
    s.Append(1e6, 0.5);
    s.Append(1e9, 0.5);
    chart.AddSeries(&s);
    ChartPainter painter;
    const QImage image = Render(painter, chart, {800, 400});
    const TRect plot = painter.PlotRect(chart, {800, 400});
    const AxisMapping map(h, plot);
    const int tick = chart.Axis(kBottomAxis)->TickLength;
    for (double v : s.LogGridValues) {
        const int x = map.ValueToPixel(v);
        EXPECT_TRUE(Is(image, {x, plot.top}, kGreen)) << v;
        // plot.bottom is exclusive, so the last row of a grid line is bottom - 1. The ticks are
        // then probed below the plot, near their start and at their far end.
        EXPECT_TRUE(Is(image, {x, plot.bottom - 1}, kGreen)) << v;
        EXPECT_TRUE(Is(image, {x, plot.bottom + 1}, kMagenta)) << v;
        EXPECT_TRUE(Is(image, {x, plot.bottom + tick + 1}, kMagenta)) << v;
    }
    // Each line fills the plot's height less the one pixel where the level red trace, drawn over
    // the grid, crosses it. For a plot 300 rows high that is 24 * 299 = 7176. The sum also needs
    // the 24 lines to fall in separate columns.
    EXPECT_EQ(CountColour(image, kGreen), 24 * (plot.Height() - 1)) << "the trace crosses each";
    s.Visible = false;
    EXPECT_EQ(CountColour(Render(painter, chart, {800, 400}), kGreen), 0) << "hidden series";
}

TEST_F(SeriesKindsTest, PointsAreFilledCirclesAtTheirPixels)
{
    ChartModel chart;
    chart.AxesVisible = false;
    chart.Axis(kBottomAxis)->Max = 10;
    chart.Axis(kLeftAxis)->Max = 10;
    SeriesData s;
    s.Kind = ESeriesKind::Points;
    s.Pen = {kRed, 3, psSolid, true};
    s.Append(2, 3);
    // The null point lies exactly on the straight line from (2, 3) to (8, 7), so the empty square
    // checked around it would also reveal a line joining its neighbours.
    s.Append(5, 5, 0, true);
    s.Append(8, 7);
    chart.AddSeries(&s);
    ChartPainter painter;
    const QImage image = Render(painter, chart, {400, 300});
    const TRect plot = painter.PlotRect(chart, {400, 300});
    const AxisMapping h(*chart.Axis(kBottomAxis), plot);
    const AxisMapping v(*chart.Axis(kLeftAxis), plot);
    for (const double x : {2.0, 8.0}) {
        const QPoint p(h.ValueToPixel(x), v.ValueToPixel(x == 2 ? 3 : 7));
        // All nine pixels around the centre must be red, which a hollow circle would fail.
        EXPECT_EQ(CountColour(image, kRed, QRect(p - QPoint(1, 1), QSize(3, 3))), 9) << x;
    }
    EXPECT_EQ(CountColour(image, kRed,
                          QRect(QPoint(h.ValueToPixel(5) - 4, v.ValueToPixel(5) - 4), QSize(9, 9))),
              0)
        << "the null point";
    // Allows fewer than 120 red pixels for the two circles together.
    EXPECT_LT(CountColour(image, kRed), 2 * 60) << "circles only, no line";
}

} // namespace
} // namespace DiagramKit
