// The renderer against the model's geometry: traces at the pixels AxisMapping gives, gaps,
// axes, margins, labels, decimation, hooks and the canvas.

#include "DiagramKit/ChartPainter.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChartImage.h"
#include "DiagramKit/Decimation.h"
#include "DiagramKit/DkPicture.h"

namespace DiagramKit {
namespace {

using namespace ChartTest;

// Renders charts into images and compares pixels, either with the places AxisMapping gives or with
// another rendering of the same data. A case builds a ChartModel, hands it the address of a
// SeriesData, paints it with a ChartPainter and asks that painter for the plot rectangle, so
// expected places and drawing share one layout. Reduced drawings of long traces are held to a
// reference painted with decimation off. A painter keeps line geometry between paints, so cases
// that write to a series' points and paint again with the same painter call ChartModel::Changed
// first; axis ranges, pen width and size are noticed without it. The decimation functions are
// tested on plain pixel lists.
constexpr TColor kPlot = 0xE0F0FF;

using ChartPainterTest = ChartSuite;

// ---------------------------------------------------------------- traces through their axes

struct AxisCase {
    // Printed in failures and turned into the test's name with an underscore for each character
    // that is not a letter or digit, so two cases must differ in more than punctuation.
    const char* name;
    bool horizLog;
    bool horizInverted;
    bool vertLog;
    bool vertInverted;
};

// Repeats ChartSuite's SetUp instead of deriving from it: TestWithParam already brings in
// testing::Test, and a second path to that base would make the fixture ambiguous.
class TraceAxesTest : public ::testing::TestWithParam<AxisCase> {
protected:
    void SetUp() override { App(); }
};

TEST_P(TraceAxesTest, TheTraceLiesAtThePixelsOfItsOwnAxes)
{
    const AxisCase& c = GetParam();
    ChartModel chart;
    // The standard axes show other ranges: the series must go through its own axes.
    chart.Axis(kBottomAxis)->Min = -50;
    chart.Axis(kBottomAxis)->Max = 50;
    chart.Axis(kLeftAxis)->Min = -3;
    chart.Axis(kLeftAxis)->Max = 7;
    SeriesData series;
    series.Pen = {kRed, 1, psSolid, true};
    series.HorizAxis = chart.AddCustomAxis(true);
    series.VertAxis = chart.AddCustomAxis(false);
    AxisModel& h = *chart.Axis(series.HorizAxis);
    AxisModel& v = *chart.Axis(series.VertAxis);
    // Hidden axes still map values. Hiding them keeps their lines and labels off the image, so red
    // pixels can come from the trace alone.
    h.Visible = v.Visible = false;
    h.Logarithmic = c.horizLog;
    h.Inverted = c.horizInverted;
    v.Logarithmic = c.vertLog;
    v.Inverted = c.vertInverted;
    // A logarithmic range must start above 0. The ranges fit the data made below: x runs from 1 to
    // 1e5 or from 0 to 100, so the first point sits exactly on the axis minimum, which the last
    // check of this test relies on.
    h.Min = c.horizLog ? 1 : 0;
    h.Max = c.horizLog ? 1e5 : 100;
    v.Min = c.vertLog ? 0.01 : -1;
    v.Max = c.vertLog ? 100 : 1;
    const double ys[] = {0.9, -0.4, 0.2, 0.7, -0.8, 0.1, 0.5, -0.2, 0.3, 0.8, -0.6};
    for (int i = 0; i < 11; ++i) {
        const double x = c.horizLog ? std::pow(10.0, i * 0.5) : i * 10.0;
        // Doubling the exponent spreads the values over the logarithmic range: 0.9 becomes 10^1.8,
        // about 63, and -0.8 becomes 10^-1.6, about 0.025, both inside 0.01..100.
        const double y = c.vertLog ? std::pow(10.0, ys[i] * 2) : ys[i];
        series.Append(x, y);
    }
    chart.AddSeries(&series);
    ChartPainter painter;
    const QImage image = Render(painter, chart, {500, 360});
    const TRect plot = painter.PlotRect(chart, {500, 360});
    const std::vector<QPoint> points = MappedPoints(chart, series, plot);
    // Without this the loop would pass on an empty list, for instance if the points had been taken
    // as null.
    ASSERT_EQ(points.size(), 11u);
    for (std::size_t i = 0; i < points.size(); ++i)
        EXPECT_TRUE(Is(image, points[i], kRed))
            << c.name << ": point " << i << " at " << points[i].x() << "," << points[i].y();
    // The plot's right edge is exclusive, so the axis minimum of an inverted axis lies on right -
    // 1, while a normal axis puts it on left itself.
    EXPECT_EQ(points.front().x(), c.horizInverted ? plot.right - 1 : plot.left) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Axes, TraceAxesTest,
                         ::testing::Values(AxisCase{"linear", false, false, false, false},
                                           AxisCase{"log stimulus", true, false, false, false},
                                           AxisCase{"inverted response", false, false, false, true},
                                           AxisCase{"inverted log stimulus, log response", true,
                                                    true, true, false}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "log stimulus" becomes log_stimulus. The cast to unsigned char
                             // matters because isalnum is undefined for negative values other than
                             // EOF.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// A horizontal trace 0..10 at 0.5 on a chart 0..10 x 0..1 without axes.
struct FlatTrace {
    // Runs after both members are constructed, although they are declared below it. The chart
    // refers to this object's own series by address, so the object is meant to be used in place;
    // cases may still edit the series before they paint.
    FlatTrace()
    {
        chart.AxesVisible = false;
        chart.FrameVisible = false;
        chart.Axis(kBottomAxis)->Max = 10;
        series.Pen = {kRed, 1, psSolid, true};
        for (int i = 0; i <= 10; ++i)
            series.Append(i, 0.5);
        chart.AddSeries(&series);
    }
    ChartModel chart;
    SeriesData series;
};

TEST_F(ChartPainterTest, ANullPointOrAValueWithoutPixelLeavesAGap)
{
    // Both ways of losing point 5 must look the same: the segments 4-5 and 5-6 vanish, and 4 and 6
    // are not joined to each other.
    for (const bool asNull : {true, false}) {
        FlatTrace t;
        if (asNull)
            t.series.Null[5] = true;
        else
            t.series.Y[5] = std::nan("");
        ChartPainter painter;
        const QImage image = Render(painter, t.chart, {400, 300});
        const TRect plot = painter.PlotRect(t.chart, {400, 300});
        const AxisMapping h(*t.chart.Axis(kBottomAxis), plot);
        const int y = AxisMapping(*t.chart.Axis(kLeftAxis), plot).ValueToPixel(0.5);
        const char* what = asNull ? "null point" : "NaN value";
        for (int x = h.ValueToPixel(3); x <= h.ValueToPixel(4); ++x)
            EXPECT_TRUE(Is(image, {x, y}, kRed)) << what << ": drawn at x " << x;
        // The range begins two pixels right of point 4 and stops two pixels left of point 6, so
        // the end pixels of the neighbouring segments do not count as part of the gap.
        for (int x = h.ValueToPixel(4) + 2; x < h.ValueToPixel(6) - 1; ++x)
            EXPECT_FALSE(Is(image, {x, y}, kRed)) << what << ": gap at x " << x;
        EXPECT_TRUE(Is(image, {h.ValueToPixel(6), y}, kRed)) << what;
    }
}

TEST_F(ChartPainterTest, PointsAreJoinedInTheOrderTheyCame)
{
    ChartModel chart;
    chart.AxesVisible = false;
    chart.Axis(kBottomAxis)->Max = 10;
    chart.Axis(kLeftAxis)->Max = 10;
    SeriesData series;
    series.Pen = {kRed, 1, psSolid, true};
    series.Append(0, 0);
    series.Append(10, 10);
    // The x of this point lies between the two before it. Joined in order, it gives a segment from
    // (10, 10) down to (5, 0); sorted by x it would follow (0, 0) along the bottom.
    series.Append(5, 0);
    chart.AddSeries(&series);
    ChartPainter painter;
    const QImage image = Render(painter, chart, {300, 300});
    const TRect plot = painter.PlotRect(chart, {300, 300});
    const AxisMapping h(*chart.Axis(kBottomAxis), plot);
    const AxisMapping v(*chart.Axis(kLeftAxis), plot);
    // At every point and on the diagonal from the first to the second point ...
    for (const QPoint& p : MappedPoints(chart, series, plot))
        EXPECT_TRUE(Is(image, p, kRed)) << p.x() << "," << p.y();
    // Three by three pixels around the diagonal's middle, because rounding may put the drawn line
    // one pixel beside the mapped place of (5, 5).
    const QRect middle(QPoint(h.ValueToPixel(5) - 1, v.ValueToPixel(5) - 1), QSize(3, 3));
    EXPECT_GT(CountColour(image, kRed, middle), 0);
    // ... and never along the bottom from 0 to 5, which sorted x would draw.
    EXPECT_FALSE(Is(image, {h.ValueToPixel(2.5), v.ValueToPixel(0)}, kRed));
}

// ---------------------------------------------------------------- axes, margins, labels

TEST_F(ChartPainterTest, AHiddenAxisDrawsNothing)
{
    for (const AxisId id : {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis}) {
        ChartModel chart;
        chart.FrameVisible = false;
        for (const AxisId other : {kLeftAxis, kRightAxis, kTopAxis, kBottomAxis})
            chart.Axis(other)->Visible = false;
        AxisModel& axis = *chart.Axis(id);
        axis.Min = -20;
        axis.Max = 80;
        axis.Title = "Axis title";
        // The reference has the four axes hidden but the axis already carries its range and title,
        // so a difference from it can only come from the visibility switches.
        const QImage bare = Render(chart, {300, 200});
        axis.Visible = true;
        const QImage shown = Render(chart, {300, 200});
        EXPECT_NE(shown, bare) << "axis " << id << " draws when visible";
        chart.AxesVisible = false;
        EXPECT_EQ(Render(chart, {300, 200}), bare) << "axis " << id << " with axes display off";
        // Switched on again so that the last comparison tests the axis' own Visible flag and not
        // the chart's master switch.
        chart.AxesVisible = true;
        axis.Visible = false;
        EXPECT_EQ(Render(chart, {300, 200}), bare) << "axis " << id << " hidden";
    }
}

TEST_F(ChartPainterTest, PercentMarginsGiveThePlotRectangleTheModelReports)
{
    struct Case {
        QSize size;
        double left, top, right, bottom;
        TRect expected;
    };
    // Margins are percentages of the width or height, rounded to whole pixels. For 333x201, 3% of
    // the width is 9.99, giving left 10 and right 323; 4% of the height is 8.04, giving top 8 and
    // bottom 193.
    const Case cases[] = {
        {{400, 300}, 10, 20, 5, 15, {40, 60, 380, 255}},
        {{333, 201}, 3, 4, 3, 4, {10, 8, 323, 193}},
        {{200, 100}, 1, 2, 1, 1, {2, 2, 198, 99}},
    };
    for (const Case& c : cases) {
        ChartModel chart;
        chart.AxesVisible = false;
        chart.FrameVisible = false;
        chart.PlotColor = kPlot;
        chart.MarginLeft = c.left;
        chart.MarginTop = c.top;
        chart.MarginRight = c.right;
        chart.MarginBottom = c.bottom;
        ChartPainter painter;
        const TRect plot = painter.PlotRect(chart, c.size);
        EXPECT_EQ(plot, c.expected) << c.size.width() << "x" << c.size.height();
        const QImage image = Render(painter, chart, c.size);
        // The exact count together with the corner checks proves the filled area is the rectangle
        // itself, with right and bottom exclusive. It works only because axes and frame are off
        // and nothing else paints over the plot colour.
        EXPECT_EQ(CountColour(image, kPlot), plot.Width() * plot.Height());
        EXPECT_TRUE(Is(image, {plot.left, plot.top}, kPlot));
        EXPECT_TRUE(Is(image, {plot.right - 1, plot.bottom - 1}, kPlot));
        EXPECT_FALSE(Is(image, {plot.left - 1, plot.top}, kPlot));
        EXPECT_FALSE(Is(image, {plot.right, plot.bottom - 1}, kPlot));
        EXPECT_FALSE(Is(image, {plot.left, plot.bottom}, kPlot));
    }
    // With axes the labels' room comes on top of the margins, as the model computes it.
    ChartModel chart;
    chart.FrameVisible = false;
    chart.PlotColor = kPlot;
    // Grid lines would cover pixels of the plot colour and make the count below fall short of the
    // rectangle's area.
    chart.Axis(kLeftAxis)->GridPen.Visible = false;
    chart.Axis(kBottomAxis)->GridPen.Visible = false;
    chart.Axis(kLeftAxis)->Min = -100;
    ChartPainter painter;
    // The layout needs the painter's own label metrics: with other text sizes the room for labels,
    // and so the rectangle, could differ from the one the painter uses.
    const TRect plot = ChartLayout::plotRect({400, 300}, chart, &painter.LabelMetrics());
    EXPECT_GT(plot.left, 12) << "room for the left labels";
    EXPECT_EQ(painter.PlotRect(chart, {400, 300}), plot);
    const QImage image = Render(painter, chart, {400, 300});
    EXPECT_EQ(CountColour(image, kPlot), plot.Width() * plot.Height());
    EXPECT_TRUE(Is(image, {plot.left, plot.top}, kPlot));
    EXPECT_FALSE(Is(image, {plot.left - 1, plot.top}, kPlot));
}

// The texts of an SVG document, in the order written.
std::vector<std::string> SvgTexts(const std::string& document)
{
    const QString svg = QString::fromStdString(document);
    std::vector<std::string> texts;
    // Matches elements with plain content: the capture stops at the first '<', so a text element
    // with a nested tag would be skipped. The expression is static and so compiled once.
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (auto it = text.globalMatch(svg); it.hasNext();)
        texts.push_back(it.next().captured(1).trimmed().toStdString());
    return texts;
}

TEST_F(ChartPainterTest, LabelsAreWrittenInTheAxisFormat)
{
    ChartModel chart;
    chart.Axis(kLeftAxis)->Min = 0;
    chart.Axis(kLeftAxis)->Max = 1;
    chart.Axis(kLeftAxis)->DesiredIncrement = 1.0 / 3;
    chart.Axis(kBottomAxis)->Min = 1000;
    chart.Axis(kBottomAxis)->Max = 3000;
    chart.Axis(kBottomAxis)->DesiredIncrement = 500;
    ChartPainter painter;
    // The order is part of the test: the left axis' labels are written before the bottom axis'
    // ones. A step of 1/3 shows six digits and rounds 2/3 up to 0.666667, while whole numbers
    // carry no decimals. An additional text in the document, such as a title, would also fail the
    // comparison.
    const std::vector<std::string> expected = {"0",    "0.333333", "0.666667", "1",   "1000",
                                               "1500", "2000",     "2500",     "3000"};
    EXPECT_EQ(SvgTexts(SvgOf(painter, chart, {600, 400})), expected);
}

TEST_F(ChartPainterTest, APictureReplaysTheChartAtItsLogicalSizeOrScaled)
{
    FlatTrace t;
    // Lifts one point off the flat trace, so that the slanted segments on both sides and a second
    // height are replayed and scaled too.
    t.series.Y[3] = 0.9;
    ChartPainter painter;
    const DkPicture picture = DkPicture::Record(painter, t.chart, {400, 300});
    EXPECT_EQ(picture.Size(), QSize(400, 300));
    const TRect plot = painter.PlotRect(t.chart, {400, 300});
    const QImage same = picture.ToImage();
    ASSERT_EQ(same.size(), QSize(400, 300));
    const QImage twice = picture.ToImage({800, 600});
    for (const QPoint& p : MappedPoints(t.chart, t.series, plot)) {
        EXPECT_TRUE(Is(same, p, kRed)) << p.x() << "," << p.y();
        // At twice the size a logical pixel p lands near 2 * p. The 3x3 square centred there
        // allows for rounding and for the scaled pen.
        const QRect around(2 * p - QPoint(1, 1), QSize(3, 3));
        EXPECT_GT(CountColour(twice, kRed, around), 0) << "scaled: " << p.x() << "," << p.y();
    }
    // The folder does not exist, so both writers have to report the failure through their return
    // value.
    EXPECT_FALSE(picture.WriteSvg(QStringLiteral("/nonexistent-folder/chart.svg")));
    EXPECT_FALSE(picture.WritePdf(QStringLiteral("/nonexistent-folder/chart.pdf")));
    EXPECT_FALSE(DkPicture().WriteSvg(QStringLiteral("never.svg"))) << "an empty picture";
}

TEST_F(ChartPainterTest, AnSvgSnapshotsOddWidthLinesCoverThePixelsOfTheImage)
{
    ChartModel chart;
    chart.AxesVisible = false;
    chart.FrameVisible = true;
    chart.Axis(kBottomAxis)->Max = 10;
    SeriesData thin, wide;
    thin.Pen = {kRed, 1, psSolid, true};
    wide.Pen = {kBlue, 3, psSolid, true};
    // Lines along the pixel rows and columns (a vector renderer smooths slanted ones).
    for (int i = 0; i <= 10; ++i)
        thin.Append(i < 5 ? i : i - 1, i < 5 ? 0.3 : 0.6);
    for (int i = 2; i <= 8; ++i)
        wide.Append(i, 0.85);
    chart.AddSeries(&thin);
    chart.AddSeries(&wide);
    ChartPainter painter;
    const QSize size(300, 200);
    const QImage raster = Render(painter, chart, size);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.svg"));
    ASSERT_TRUE(DkPicture::Record(painter, chart, size).WriteSvg(path));
    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid());
    QImage svg(size, QImage::Format_ARGB32_Premultiplied);
    svg.fill(Qt::white);
    QPainter p(&svg);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    // Each pixel the image draws in a line's colour is that colour at full strength in the
    // SVG's rendering (a line between two pixels gives two half tones).
    struct Line {
        const char* name;
        QColor colour;
    };
    for (const Line& line : {Line{"frame", Qt::black}, Line{"thin trace", ToQColor(kRed)},
                             Line{"wide trace", ToQColor(kBlue)}}) {
        int drawn = 0;
        int faint = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                if (raster.pixelColor(x, y) != line.colour)
                    continue;
                ++drawn;
                const QColor c = svg.pixelColor(x, y);
                // A line half a pixel off would blend with white: red would become about (255,
                // 127, 127), 128 away in green and blue. The limit of 40 rejects that but accepts
                // small rounding differences.
                const bool f = std::abs(c.red() - line.colour.red()) > 40 ||
                         std::abs(c.green() - line.colour.green()) > 40 ||
                         std::abs(c.blue() - line.colour.blue()) > 40;
                faint += f;
            }
        // Makes sure the loop had pixels to compare; with none drawn, the count of faint ones
        // would be 0 as well. The comparison runs from the image to the SVG, so pixels coloured
        // only in the SVG are not counted.
        EXPECT_GT(drawn, 100) << line.name;
        EXPECT_EQ(faint, 0) << line.name << ": " << drawn << " pixels";
    }
}

// ---------------------------------------------------------------- decimation

TEST(DecimationTest, AColumnKeepsItsFirstLowestHighestAndLastPoint)
{
    struct Case {
        const char* name;
        std::vector<QPoint> in;
        std::vector<QPoint> out;
    };
    // Kept points stay in their original order, and a point with two roles is kept once. In
    // "columns", pixel 2 holds 2, 8, 3, 5: 2 is both first and lowest, 8 the highest, 5 the last,
    // so just the 3 is dropped. The case where x turns back must remain last in the table, because
    // the end of this test picks it with back().
    const std::vector<Case> cases = {
        {"low before high",
         {{0, 5}, {0, 7}, {0, 1}, {0, 8}, {0, 9}, {0, 2}, {0, 3}},
         {{0, 5}, {0, 1}, {0, 9}, {0, 3}}},
        {"high before low",
         {{0, 5}, {0, 9}, {0, 4}, {0, 1}, {0, 3}},
         {{0, 5}, {0, 9}, {0, 1}, {0, 3}}},
        {"first is the lowest", {{0, 1}, {0, 4}, {0, 9}, {0, 6}}, {{0, 1}, {0, 9}, {0, 6}}},
        {"columns",
         {{0, 5}, {0, 6}, {0, 4}, {0, 5}, {1, 7}, {2, 2}, {2, 8}, {2, 3}, {2, 5}},
         {{0, 5}, {0, 6}, {0, 4}, {0, 5}, {1, 7}, {2, 2}, {2, 8}, {2, 5}}},
        {"falling x",
         {{5, 1}, {5, 3}, {5, 0}, {5, 2}, {4, 9}, {3, 9}},
         {{5, 1}, {5, 3}, {5, 0}, {5, 2}, {4, 9}, {3, 9}}},
        {"x turns back: kept whole",
         {{0, 5}, {0, 6}, {0, 4}, {0, 5}, {2, 1}, {1, 1}},
         {{0, 5}, {0, 6}, {0, 4}, {0, 5}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // The point already in the vector checks that AppendRun adds to what is there. Had it
        // cleared the vector, the erase below would remove the first real point and the comparison
        // would fail.
        std::vector<QPoint> out = {{99, 99}};
        AppendRun(c.in.data(), c.in.size(), out);
        out.erase(out.begin());
        EXPECT_EQ(out, c.out) << c.name;
    }
    // The "falling x" case keeps its column of four points: they are its first, highest,
    // lowest and last. A longer falling column is cut.
    const std::vector<QPoint> falling = {{5, 1}, {5, 3}, {5, 7}, {5, 0}, {5, 4}, {5, 2}};
    std::vector<QPoint> out;
    AppendRun(falling.data(), falling.size(), out);
    // The first point 1, the highest 7, the lowest 0 and the last 2 remain; 3 and 4 go.
    EXPECT_EQ(out, (std::vector<QPoint>{{5, 1}, {5, 7}, {5, 0}, {5, 2}}));
    out.clear();
    AppendRun(falling.data(), falling.size(), out, false);
    EXPECT_EQ(out, falling) << "not decimated";
    EXPECT_FALSE(IsMonotonicX(cases.back().in.data(), cases.back().in.size()));
}

TEST(DecimationTest, AThinLineIsColumnSpansAndTheSegmentsJoiningColumns)
{
    const std::vector<QPoint> run = {{0, 5}, {0, 9}, {0, 2}, {0, 4},
                                     {1, 4}, {2, 6}, {2, 6}, {2, 1}};
    std::vector<QLine> lines;
    AppendRunLines(run.data(), run.size(), lines);
    // Column 0 covers 2 to 9 and becomes one line from low to high, whatever order its points came
    // in. The join then leaves from its last point (0, 4), not from an end of the span. Column 1
    // has a single point and needs no span, only the two joins.
    EXPECT_EQ(lines, (std::vector<QLine>{{0, 2, 0, 9}, {0, 4, 1, 4}, {1, 4, 2, 6}, {2, 1, 2, 6}}));
    lines.clear();
    AppendRunLines(run.data(), run.size(), lines, false);
    // The two equal points (2, 6) give no segment, so eight points yield six lines instead of
    // seven.
    EXPECT_EQ(
        lines,
        (std::vector<QLine>{
            {0, 5, 0, 9}, {0, 9, 0, 2}, {0, 2, 0, 4}, {0, 4, 1, 4}, {1, 4, 2, 6}, {2, 6, 2, 1}}))
        << "whole: every segment between points that differ";
    // x turning back: the segments as they come.
    const std::vector<QPoint> back = {{0, 0}, {3, 3}, {1, 5}};
    lines.clear();
    AppendRunLines(back.data(), back.size(), lines);
    EXPECT_EQ(lines, (std::vector<QLine>{{0, 0, 3, 3}, {3, 3, 1, 5}}));
    // One pixel: nothing to draw.
    const std::vector<QPoint> same = {{4, 4}, {4, 4}};
    lines.clear();
    AppendRunLines(same.data(), same.size(), lines);
    EXPECT_TRUE(lines.empty());
}

// A trace of n points across the plot: a sine with noise, x rising (or not).
void FillTrace(SeriesData& series, int n, bool monotonic, unsigned seed)
{
    unsigned state = seed;
    for (int i = 0; i < n; ++i) {
        // A linear congruential generator on unsigned values, whose overflow wraps by definition,
        // so the same seed repeats the same trace. The low bits of such a generator have short
        // periods, hence the shift by 8 below. The noise lies in -0.5..0.499.
        state = state * 1103515245u + 12345u;
        const double noise = ((state >> 8) % 1000) / 1000.0 - 0.5;
        const double x = monotonic ? i : (i * 7919) % n;
        series.Append(x, std::sin(i * 0.003) + 0.3 * noise);
    }
}

TEST_F(ChartPainterTest, TheDecimatedDrawingEqualsTheWholeDrawing)
{
    // Width 1 is drawn as separate lines and width 2 as polylines, so the two widths exercise
    // different geometry and different reductions.
    for (const int width : {1, 2}) {
        ChartModel chart;
        chart.Axis(kBottomAxis)->Max = 10000;
        chart.Axis(kLeftAxis)->Min = -1.5;
        chart.Axis(kLeftAxis)->Max = 1.5;
        SeriesData a, b;
        a.Pen = {kRed, width, psSolid, true};
        b.Pen = {kBlue, width, psSolid, true};
        FillTrace(a, 10001, true, 1);
        FillTrace(b, 10001, true, 2);
        // Splits the second trace into two runs, and the columns at the gap must not be joined.
        b.Null[5000] = true;
        chart.AddSeries(&a);
        chart.AddSeries(&b);
        ChartPainter painter;
        const QImage decimated = Render(painter, chart, {1000, 600});
        // The same painter can be used again because the decimation switch is part of the
        // geometry's key, so the kept reduced lines do not serve the whole drawing.
        painter.SetDecimation(false);
        const QImage whole = Render(painter, chart, {1000, 600});
        EXPECT_GT(CountColour(whole, kRed), 1000) << "width " << width;
        EXPECT_EQ(decimated, whole) << "width " << width;
    }
    // A run of 10001 monotonic points over 1000 pixel columns keeps at most four a column.
    std::vector<QPoint> run;
    // Ten points share each pixel column from 0 to 999, and the last point stands alone in column
    // 1000. That makes 1001 columns and a limit of 4004 points out of 10001.
    for (int i = 0; i < 10001; ++i)
        run.emplace_back(i / 10, (i * 37) % 101);
    std::vector<QPoint> out;
    AppendRun(run.data(), run.size(), out);
    EXPECT_LE(out.size(), 4u * 1001u);
}

// The traces the reduction in value space is checked on: each is drawn decimated (reduced
// before mapping) and whole (every value mapped, every segment drawn), which must agree pixel
// for pixel.
struct ReductionCase {
    // Also becomes the test's name once its other characters are replaced by underscores, so it
    // has to stay unique after that.
    const char* name;
    // Fills the series and sets its axes.
    void (*fill)(SeriesData& series, AxisModel& horiz, AxisModel& vert);
};

double Noise(unsigned& state)
{
    // The same generator as in FillTrace, with its state held by the caller: successive calls
    // continue one sequence, and the result lies in -0.5..0.499.
    state = state * 1103515245u + 12345u;
    return ((state >> 8) % 1000) / 1000.0 - 0.5;
}

// A noisy band-pass response in dB over n points of x from `from` to `to`.
void BandPass(SeriesData& s, int n, double from, double to, unsigned seed)
{
    // Needs n of at least 2, as the position divides by n - 1. With d running from -4 to 4, the
    // level is about -59.5 in the middle, -30 where |d| is 1.2 and close to 0 at both ends, with
    // up to 1.5 of noise either way. That fits the -80..10 that DbAxes sets.
    unsigned state = seed;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1);
        const double f = from + (to - from) * t;
        const double d = (t - 0.5) * 8;
        s.Append(f, -60 / (1 + std::exp(-4 * (1.2 - std::fabs(d)))) + 3 * Noise(state));
    }
}

void DbAxes(AxisModel& h, AxisModel& v, double from, double to)
{
    h.Min = from;
    h.Max = to;
    v.Min = -80;
    v.Max = 10;
}

// The fill functions are lambdas without captures, as they must convert to plain function
// pointers. Each gets an empty series and its two own axes, and has to set the ranges as well as
// the points.
const ReductionCase kReductionCases[] = {
    {"monotonic 10001",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         BandPass(s, 10001, 1e9, 3e9, 1);
         DbAxes(h, v, 1e9, 3e9);
     }},
    {"falling x",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         BandPass(s, 7001, 3e9, 1e9, 2);
         DbAxes(h, v, 1e9, 3e9);
     }},
    {"nulls, NaN x and y, single points between gaps",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         BandPass(s, 10001, 0, 10000, 3);
         DbAxes(h, v, 0, 10000);
         // Nulls at both ends check that runs may start late and stop early. 17 and 18 are
         // neighbours, giving a gap with nothing inside, while 500, 502 and 504 leave 501 and 503
         // as runs of one point. Below, 6002 is isolated in the same way by a NaN in x and one in
         // y.
         for (int i : {0, 17, 18, 500, 502, 504, 9000, 10000})
             s.Null[i] = true;
         s.Y[3000] = std::nan("");
         s.X[6001] = std::nan("");
         s.Y[6003] = std::nan("");
     }},
    {"logarithmic stimulus and response, values not above 0",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 4;
         for (int i = 0; i < 20001; ++i)
             s.Append(std::pow(10.0, 6 + 3.0 * i / 20000), std::pow(10.0, 2 * Noise(state)));
         // These values have no logarithm and therefore no pixel, so they must cut the run
         // although they are not marked null. The other values fall in 0.1..10, the range of the
         // axis.
         s.Y[700] = 0;
         s.Y[701] = -1;
         s.Y[15000] = -5;
         h.Logarithmic = v.Logarithmic = true;
         h.Min = 1e6;
         h.Max = 1e9;
         v.Min = 0.1;
         v.Max = 10;
     }},
    {"inverted axes",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         BandPass(s, 10001, 0, 1, 5);
         DbAxes(h, v, 0, 1);
         h.Inverted = v.Inverted = true;
     }},
    {"x up and back: drawn whole",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 6;
         // x climbs to 2000 and returns to 0, so both halves share pixel columns. Cutting by
         // column would need x to be monotonic within the run.
         for (int i = 0; i < 4001; ++i)
             s.Append(i < 2000 ? i : 4000 - i, -40 + 20 * Noise(state));
         DbAxes(h, v, 0, 2000);
     }},
    {"x in scattered order: drawn whole",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 13;
         // 7919 is a prime that 3001 does not divide, so the 3001 points visit each x from 0 to
         // 3000 once, jumping far at each step.
         for (int i = 0; i < 3001; ++i)
             s.Append((i * 7919) % 3001, -40 + 20 * Noise(state));
         DbAxes(h, v, 0, 3000);
     }},
    {"x rising with every seventh point far back: drawn whole",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 14;
         for (int i = 0; i < 3001; ++i)
             s.Append(i % 7 == 6 ? 300 - i * 0.1 : i * 0.1, -40 + 20 * Noise(state));
         DbAxes(h, v, 0, 300);
     }},
    {"x steps back inside a pixel column only",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 7;
         for (int i = 0; i < 10001; ++i)
             s.Append(i + (i % 3 == 1 ? -0.6 : 0.0), -40 + 20 * Noise(state));
         DbAxes(h, v, 0, 10000);
     }},
    {"a run per sweep, x starting again after each gap",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         for (int sweep = 0; sweep < 3; ++sweep) {
             BandPass(s, 3001, 0, 3000, 10 + sweep);
             // The null point separates the sweeps. Each run rises from 0 to 3000 on its own,
             // while the series as a whole goes back to 0 twice.
             s.Append(0, 0, 0, true);
         }
         DbAxes(h, v, 0, 3000);
     }},
    {"values far outside the axes, infinities",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 8;
         for (int i = 0; i < 5001; ++i) {
             const double r = Noise(state);
             // x runs from -5000 to 15000 on an axis of 0..10000, so columns lie outside on both
             // sides. About one value in twenty is 1e300 and as many are -1e300, far beyond an int
             // pixel, and the reduced and the whole mapping must treat them alike.
             s.Append(i * 4.0 - 5000, r > 0.45 ? 1e300 : r < -0.45 ? -1e300 : 100 * r);
         }
         s.Y[2500] = HUGE_VAL;
         s.Y[2600] = -HUGE_VAL;
         s.X[5000] = HUGE_VAL;
         DbAxes(h, v, 0, 10000);
         // Set after DbAxes, which would otherwise overwrite this range with -80..10.
         v.Min = -20;
         v.Max = 20;
     }},
    {"many points on one x, columns of one point",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         unsigned state = 9;
         for (int i = 0; i < 3000; ++i)
             s.Append(i < 1000 ? 10.0 : i < 1100 ? i - 990.0 : 500.0 + (i % 7),
                      -40 + 30 * Noise(state));
         DbAxes(h, v, 0, 600);
     }},
    {"fewer points than columns",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         BandPass(s, 41, 0, 40, 11);
         DbAxes(h, v, 0, 40);
     }},
    {"a response axis without range",
     [](SeriesData& s, AxisModel& h, AxisModel& v) {
         BandPass(s, 2001, 0, 2000, 12);
         DbAxes(h, v, 0, 2000);
         // Minimum and maximum are equal, so the mapping has no scale to divide by. One point lies
         // exactly on that value and the others mostly beside it; a degenerate axis like this one
         // is mapped in full.
         v.Min = v.Max = -30;
         s.Y[1000] = -30;
     }},
};

class ReductionTest : public ::testing::TestWithParam<ReductionCase> {
protected:
    void SetUp() override { App(); }
};

TEST_P(ReductionTest, TheReducedDrawingEqualsTheWholeDrawing)
{
    const ReductionCase& c = GetParam();
    for (const int width : {1, 2}) {
        ChartModel chart;
        SeriesData series;
        series.Pen = {kRed, width, psSolid, true};
        series.HorizAxis = chart.AddCustomAxis(true);
        series.VertAxis = chart.AddCustomAxis(false);
        chart.Axis(series.HorizAxis)->Visible = false;
        chart.Axis(series.VertAxis)->Visible = false;
        c.fill(series, *chart.Axis(series.HorizAxis), *chart.Axis(series.VertAxis));
        chart.AddSeries(&series);
        ChartPainter painter;
        const QImage reduced = Render(painter, chart, {1000, 600});
        // A second painter draws the reference, so the first one still holds its reduced geometry
        // for the third drawing below.
        ChartPainter wholePainter;
        wholePainter.SetDecimation(false);
        const QImage whole = Render(wholePainter, chart, {1000, 600});
        // Two blank images would be equal too; this makes sure the trace was really drawn.
        EXPECT_GT(CountColour(whole, kRed), 20) << c.name << ", width " << width;
        EXPECT_EQ(reduced, whole) << c.name << ", width " << width;
        // Painted again from the kept geometry: the same.
        EXPECT_EQ(Render(painter, chart, {1000, 600}), whole) << c.name << ", width " << width;
    }
}

// One painter draws the trace, then again after each change told through the chart: new
// values (the columns of the last drawing kept), a value without a pixel and back, x moved, a
// null point, another range. Every drawing must be the whole drawing of the same data.
TEST_P(ReductionTest, NewValuesOnTheSameXDrawAsTheWholeDrawing)
{
    const ReductionCase& c = GetParam();
    ChartModel chart;
    SeriesData series;
    series.Pen = {kRed, 1, psSolid, true};
    series.HorizAxis = chart.AddCustomAxis(true);
    series.VertAxis = chart.AddCustomAxis(false);
    AxisModel& horiz = *chart.Axis(series.HorizAxis);
    horiz.Visible = false;
    chart.Axis(series.VertAxis)->Visible = false;
    c.fill(series, horiz, *chart.Axis(series.VertAxis));
    chart.AddSeries(&series);
    ChartPainter painter;
    // Announces the change first: the cases write into the series' vectors directly, and the
    // painter learns of that through the chart's revision. The reference comes from a new painter
    // at each step, so it cannot inherit a stale state, while `painter` carries its kept columns
    // from step to step. The steps build on each other and their order matters.
    const auto same = [&](const char* step) {
        chart.Changed();
        ChartPainter wholePainter;
        wholePainter.SetDecimation(false);
        const QImage whole = Render(wholePainter, chart, {1000, 600});
        EXPECT_GT(CountColour(whole, kRed), 20) << c.name << ": " << step;
        EXPECT_EQ(Render(painter, chart, {1000, 600}), whole) << c.name << ": " << step;
    };
    same("first drawing");
    const std::vector<double> original = series.Y;
    const std::size_t middle = series.Y.size() / 2;
    for (double& y : series.Y)
        y = y * 0.5 + (y > 0 ? 0.3 : -0.3);
    same("new values");
    std::reverse(series.Y.begin(), series.Y.end());
    same("new values again");
    // x and the null flags are untouched, yet the run now ends here. Kept columns cannot describe
    // that, so the new values have to be checked for a pixel as they are read.
    series.Y[middle] = std::nan("");
    same("a value without a pixel");
    series.Y = original;
    same("the first values back");
    // The shortest case has 41 points with its middle at 20, so these indexes and the stretch
    // below stay in range.
    series.Y[middle + 1] = HUGE_VAL;
    series.Y[middle + 2] = -HUGE_VAL;
    same("both infinities in one column");
    series.Y = original;
    same("the first values once more");
    for (double& x : series.X)
        x = horiz.Min + (x - horiz.Min) * 0.8;
    same("x moved");
    // A stretch of a few columns' points made null (or not, where they were).
    const std::size_t stretch = std::max<std::size_t>(series.Null.size() / 50, 2);
    for (std::size_t k = middle + 3; k < std::min(middle + 3 + stretch, series.Null.size()); ++k)
        series.Null[k] = !series.Null[k];
    same("points made null or not");
    // 0..10000 becomes 0..13333.3. The x values are the same but map to other pixels, so the
    // horizontal mapping must be compared along with them.
    horiz.Max = horiz.Max + (horiz.Max - horiz.Min) / 3;
    same("another range");
    std::reverse(series.Y.begin(), series.Y.end());
    same("new values on the other range");
}

// A line without points (a trace that has not measured yet) draws nothing, again and again
// with the columns it kept, and the points that arrive after it draw as the whole drawing does.
TEST(ReductionEmpty, ALineWithoutPointsDrawsNothingThenItsPointsDrawWhole)
{
    ChartModel chart;
    SeriesData series;
    series.Pen = {kRed, 1, psSolid, true};
    series.HorizAxis = chart.AddCustomAxis(true);
    series.VertAxis = chart.AddCustomAxis(false);
    AxisModel& horiz = *chart.Axis(series.HorizAxis);
    AxisModel& vert = *chart.Axis(series.VertAxis);
    horiz.Visible = false;
    vert.Visible = false;
    horiz.Min = 0;
    horiz.Max = 1;
    vert.Min = -1;
    vert.Max = 1;
    chart.AddSeries(&series);
    ChartPainter painter;
    // The second round meets whatever the first one kept for the empty series; an empty set of
    // columns must be as harmless as none.
    for (int round = 0; round < 2; ++round) {
        chart.Changed();
        EXPECT_EQ(CountColour(Render(painter, chart, {1000, 600}), kRed), 0) << round;
    }
    for (int i = 0; i < 3001; ++i) {
        // Filled without Append, so the vectors have to grow together: one x, one y and one null
        // flag per point.
        series.X.push_back(i / 3000.0);
        series.Y.push_back(std::sin(i / 100.0));
        series.Null.push_back(false);
    }
    chart.Changed();
    ChartPainter wholePainter;
    wholePainter.SetDecimation(false);
    const QImage whole = Render(wholePainter, chart, {1000, 600});
    EXPECT_GT(CountColour(whole, kRed), 20);
    EXPECT_EQ(Render(painter, chart, {1000, 600}), whole);
    // Back to no points while columns for 3001 are kept. Using those on the empty vectors would
    // read past their end.
    series.X.clear();
    series.Y.clear();
    series.Null.clear();
    chart.Changed();
    EXPECT_EQ(CountColour(Render(painter, chart, {1000, 600}), kRed), 0);
}

INSTANTIATE_TEST_SUITE_P(Traces, ReductionTest, ::testing::ValuesIn(kReductionCases),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

TEST_F(ChartPainterTest, TheKeptGeometryFollowsTheDataTheAxesAndTheChart)
{
    // One painter paints a chart, then the chart changed in each way; each image must be the
    // one a new painter draws.
    ChartPainter painter;
    // A painter without history gives the expected image. Decimation is a parameter because one
    // step below compares whole drawings.
    const auto fresh = [](const ChartModel& chart, bool decimate = true) {
        ChartPainter p;
        p.SetDecimation(decimate);
        return Render(p, chart, {600, 400});
    };
    ChartModel chart;
    SeriesData series;
    series.Pen = {kRed, 1, psSolid, true};
    BandPass(series, 5001, 0, 5000, 1);
    chart.Axis(kBottomAxis)->Max = 5000;
    chart.Axis(kLeftAxis)->Min = -80;
    chart.Axis(kLeftAxis)->Max = 10;
    chart.AddSeries(&series);
    const QImage first = Render(painter, chart, {600, 400});
    EXPECT_EQ(first, fresh(chart));

    // New points, told through the chart.
    for (double& y : series.Y)
        y = -y - 70;
    chart.Changed();
    const QImage changed = Render(painter, chart, {600, 400});
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, fresh(chart)) << "new points";

    // An axis' range set directly.
    chart.Axis(kLeftAxis)->Max = 40;
    EXPECT_EQ(Render(painter, chart, {600, 400}), fresh(chart)) << "axis range";
    chart.Axis(kBottomAxis)->Inverted = true;
    EXPECT_EQ(Render(painter, chart, {600, 400}), fresh(chart)) << "inverted";

    // Another size, a wider pen, no decimation.
    EXPECT_EQ(Render(painter, chart, {500, 300}), [&] {
        ChartPainter p;
        return Render(p, chart, {500, 300});
    }()) << "size";
    series.Pen.Width = 2;
    EXPECT_EQ(Render(painter, chart, {600, 400}), fresh(chart)) << "pen";
    painter.SetDecimation(false);
    EXPECT_EQ(Render(painter, chart, {600, 400}), fresh(chart, false)) << "decimation off";
    // Restored because the comparisons below use new painters with decimation on.
    painter.SetDecimation(true);

    // Another chart at the same place in memory, at the same revision.
    for (int round = 0; round < 2; ++round) {
        // The chart is freed at the end of the round, so the next one may get the same address,
        // and so may the local series that the kept geometry is looked up by. The chart's serial
        // number tells them apart; the seeds 20 and 21 make the traces differ, so a mix-up would
        // show.
        auto other = std::make_unique<ChartModel>();
        SeriesData s;
        s.Pen = {kBlue, 1, psSolid, true};
        BandPass(s, 3001, 0, 3000, 20 + round);
        other->Axis(kBottomAxis)->Max = 3000;
        other->Axis(kLeftAxis)->Min = -80;
        other->Axis(kLeftAxis)->Max = 10;
        other->AddSeries(&s);
        EXPECT_EQ(Render(painter, *other, {600, 400}), fresh(*other)) << "chart " << round;
    }
}

// The rows of the image in `area` holding a pixel whose colour leans to red (or blue):
// antialiased text mixes its colour with the white background.
std::pair<int, int> RowsOf(const QImage& image, QRect area, bool red)
{
    int first = -1;
    int last = -1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int mine = red ? c.red() : c.blue();
            const int other = red ? c.blue() : c.red();
            // Both differences must exceed 60, so black, grey and white do not count.
            // Half-strength red (255, 127, 127) leads by 128 and counts; at a fifth (255, 204,
            // 204) it leads by 51 and does not. Without a match both rows stay -1.
            if (mine - other > 60 && mine - c.green() > 60) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
    return {first, last};
}

TEST_F(ChartPainterTest, TheStimulusTitleIsInsideTheChartAndCornerLabelsDoNotTouch)
{
    ChartModel chart;
    // Without margins the labels have just the room the layout reserves for them, which makes the
    // corner as tight as it can be.
    chart.MarginLeft = chart.MarginTop = chart.MarginRight = chart.MarginBottom = 0;
    chart.FrameVisible = false;
    AxisModel& left = *chart.Axis(kLeftAxis);
    AxisModel& bottom = *chart.Axis(kBottomAxis);
    left.Min = -50;
    left.Max = 50;
    left.LabelColor = kRed;
    left.GridPen.Visible = false;
    bottom.Min = 1000;
    bottom.Max = 3000;
    bottom.DesiredIncrement = 500;
    bottom.LabelColor = kBlue;
    bottom.GridPen.Visible = false;
    ChartPainter painter;
    const QSize size(600, 400);
    // The corner: the left axis' lowest label ("-50", red) ends at least one row above the
    // first bottom label ("1000", blue).
    QImage image = Render(painter, chart, size);
    TRect plot = painter.PlotRect(chart, size);
    // Reaches from 20 rows above the plot's bottom to the chart's lower edge and 30 pixels into
    // the plot, to hold the lowest left label and the start of the first bottom label.
    const QRect corner(0, plot.bottom - 20, plot.left + 30, size.height() - (plot.bottom - 20));
    const auto red = RowsOf(image, corner, true);
    const auto blue = RowsOf(image, corner, false);
    ASSERT_GE(red.first, 0);
    ASSERT_GE(blue.first, 0);
    // Asks for a free row between them: if the red ends on row 370, the blue may start on 372 at
    // the earliest.
    EXPECT_LT(red.second + 1, blue.first) << "left label rows " << red.first << ".."
                                          << red.second << ", bottom label rows " << blue.first
                                          << ".." << blue.second;
    // The title's row lies below the labels' row and inside the chart.
    bottom.Title = "Частота, МГц";
    image = Render(painter, chart, size);
    // Asked for again because the title takes room of its own and may move the plot's bottom edge.
    plot = painter.PlotRect(chart, size);
    const int labelHeight = QFontMetrics(ChartFont(kChartFontFace, bottom.LabelFontSize)).height();
    const int titleTop =
        plot.bottom + ChartLayout::LabelGap(kBottomAxis, chart, &painter.LabelMetrics()) +
        labelHeight;
    ASSERT_LT(titleTop, size.height());
    const auto title = RowsOf(image, QRect(0, titleTop, size.width(), size.height() - titleTop),
                              false);
    EXPECT_GE(title.first, titleTop) << "the title is drawn";
    EXPECT_LT(title.second, size.height());
    // A title cut off at the chart's edge would leave only a few rows; more than half a label's
    // height is needed to pass.
    EXPECT_GT(title.second - title.first, labelHeight / 2) << "the whole title";
}

// ---------------------------------------------------------------- hooks and canvas

TEST_F(ChartPainterTest, HooksRunInTheirPlacesWithTheCanvasOfThePaint)
{
    FlatTrace t;
    // FlatTrace switches the axes off; they are needed here to show that they are drawn over the
    // first hook's rectangle.
    t.chart.AxesVisible = true;
    t.chart.Axis(kLeftAxis)->GridPen = {kGrey, 1, psSolid, true};
    ChartPainter painter;
    std::vector<std::string> calls;
    TRect seenPlot;
    IChartCanvas* kept = nullptr;
    ChartHooks hooks;
    hooks.BeforeAxes = [&](IChartCanvas& canvas, const TRect& plot) {
        calls.push_back("before axes");
        // The canvas passed to the hook is also the painter's active one during the paint. After
        // the paint the active canvas is null, which is checked below.
        EXPECT_EQ(painter.ActiveCanvas(), &canvas);
        seenPlot = plot;
        kept = &canvas;
        // Under the axes: the grid is drawn over it.
        canvas.SetPen(kGreen, 1, psSolid);
        canvas.SetBrush(kGreen);
        canvas.Rectangle({0, 0, 400, 300});
    };
    hooks.BeforeSeries = [&](IChartCanvas& canvas, const TRect& plot) {
        calls.push_back("before series");
        // Under the series: the trace is drawn over it.
        canvas.SetPen(kBlue, 1, psSolid);
        canvas.SetBrush(kBlue);
        canvas.Rectangle(plot);
    };
    hooks.AfterDraw = [&](IChartCanvas& canvas, const TRect& plot) {
        calls.push_back("after draw");
        // Over everything: a band across the trace.
        canvas.SetPen(clNone, 1, psSolid);
        canvas.SetBrush(kGreen);
        canvas.Rectangle({plot.left, plot.top, plot.left + 10, plot.bottom});
    };
    painter.SetHooks(hooks);
    const QImage image = Render(painter, t.chart, {400, 300});
    EXPECT_EQ(calls, (std::vector<std::string>{"before axes", "before series", "after draw"}));
    const TRect plot = painter.PlotRect(t.chart, {400, 300});
    EXPECT_EQ(seenPlot, plot);
    EXPECT_EQ(painter.ActiveCanvas(), nullptr);
    const AxisMapping h(*t.chart.Axis(kBottomAxis), plot);
    const AxisMapping v(*t.chart.Axis(kLeftAxis), plot);
    const int y = v.ValueToPixel(0.5);
    EXPECT_TRUE(Is(image, {h.ValueToPixel(5), y}, kRed)) << "the trace over the series hook";
    // Twenty rows below the flat trace, clear of its one-pixel line, where the series hook's fill
    // shows.
    EXPECT_TRUE(Is(image, {h.ValueToPixel(5), y + 20}, kBlue)) << "the series hook in the plot";
    EXPECT_TRUE(Is(image, {plot.left + 5, y}, kGreen)) << "the after-draw hook over the trace";
    EXPECT_TRUE(Is(image, {2, 2}, kGreen)) << "the before-axes hook outside the plot";
    // The column just left of the plot belongs to the axis line. The blue rectangle starts at
    // plot.left and does not reach it, so black here means the axis was drawn after the green
    // fill.
    EXPECT_TRUE(Is(image, {plot.left - 1, plot.top + 3}, clBlack)) << "the axis over it";
}

TEST_F(ChartPainterTest, TheCanvasDrawsAsTheSystemsCanvasAndOnlyDuringThePaint)
{
    QImage image(60, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    ChartCanvas canvas(p);
    canvas.SetPen(kRed, 1, psSolid);
    canvas.SetBrush(kBlue);
    canvas.Rectangle({10, 10, 20, 16});
    // The right edge is exclusive: the line at row 30 ends at column 29. An empty rectangle ends
    // the clipping, as the line at row 35 then shows.
    canvas.SetClipRect({0, 0, 30, 40});
    canvas.SetPen(kGreen, 1, psSolid);
    canvas.MoveTo(0, 30);
    canvas.LineTo(59, 30);
    canvas.SetClipRect({});
    canvas.MoveTo(0, 35);
    canvas.LineTo(59, 35);
    canvas.SetFont(kChartFontFace, 8, kRed);
    EXPECT_GT(canvas.TextWidth("Wide text"), canvas.TextWidth("W"));
    EXPECT_EQ(canvas.TextHeight("x"), QtTextMetrics().TextHeight("x", 8));
    // Cuts the canvas off while the painter is still active. Later calls must be ignored and
    // measuring gives 0, so code that kept the canvas cannot draw after the paint.
    canvas.Detach();
    canvas.MoveTo(0, 0);
    canvas.LineTo(59, 0);
    EXPECT_EQ(canvas.TextWidth("Wide text"), 0);
    p.end();
    // Outline on left..right - 1 and top..bottom - 1, the brush inside.
    EXPECT_TRUE(Is(image, {10, 10}, kRed));
    EXPECT_TRUE(Is(image, {19, 15}, kRed));
    EXPECT_FALSE(Is(image, {20, 15}, kRed));
    EXPECT_FALSE(Is(image, {19, 16}, kRed));
    EXPECT_TRUE(Is(image, {15, 13}, kBlue));
    EXPECT_TRUE(Is(image, {29, 30}, kGreen)) << "inside the clip";
    EXPECT_FALSE(Is(image, {30, 30}, kGreen)) << "cut off by the clip";
    EXPECT_TRUE(Is(image, {59, 35}, kGreen)) << "the clip ended";
    EXPECT_FALSE(Is(image, {30, 0}, kGreen)) << "nothing after the paint";
    EXPECT_FALSE(Is(image, {30, 0}, kRed));
}

} // namespace
} // namespace DiagramKit
