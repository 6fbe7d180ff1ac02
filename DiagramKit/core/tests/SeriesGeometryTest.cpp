// Where the logarithmic grid, the digital read-out and the Smith chart put things.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/Seams.h"
#include "DiagramKit/SeriesGeometry.h"
#include "TestSupport/AssertCapture.h"

namespace DiagramKitTest {
namespace {

using namespace DiagramKit;

// Fixed sizes in place of a real font, so the expected pixels don't depend on the machine. The
// width counts bytes, not letters.
class TallTextMetrics : public ITextMetrics {
public:
    int TextWidth(const std::string& text, int) const override
    {
        return 10 * static_cast<int>(text.size());
    }
    // 27 pixels at the read-out's size: 1.5 heights is 40.5, one line 40.
    int TextHeight(const std::string&, int size) const override
    {
        return size == kDigitFontSize ? 27 : 10;
    }
};

TEST(LogGridValuesTest, Cases)
{
    std::vector<double> decades;
    // Lines stand at 2 to 9 times a power of ten. The powers themselves, here 1e7, 1e8 and 1e9,
    // are not in the result.
    for (double base : {1e6, 1e7, 1e8})
        for (int i = 2; i <= 9; ++i)
            decades.push_back(i * base);
    struct Case {
        double min, max;
        std::vector<double> values;
    };
    // The lower bound is left out and the upper one kept: 3e6 to 5e6 gives 4e6 and 5e6. From 0.5
    // to 20 come 2 to 9 and then 20, with no 10 and nothing below 2. Equal bounds give an empty
    // list.
    const Case cases[] = {
        {1e6, 1e9, decades},
        {3e6, 5e6, {4e6, 5e6}},
        {0.5, 20, {2, 3, 4, 5, 6, 7, 8, 9, 20}},
        {1e6, 1e6, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> values = LogGridValues(c.min, c.max);
        // ASSERT, since the loop below indexes the expected values by the size of the result.
        ASSERT_EQ(values.size(), c.values.size()) << c.min << " .. " << c.max;
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], c.values[i] * 1e-12) << c.min << " .. " << c.max;
    }
    // Three decades of eight lines.
    EXPECT_EQ(LogGridValues(1e6, 1e9).size(), 24u);
    // At the top of the double range the decades end.
    EXPECT_DOUBLE_EQ(LogGridValues(1e300, 1.7e308).back(), 9e307);
}

TEST(LogGridValuesTest, NonPositiveBoundsAreReported)
{
    // Must exist before the calls to catch their failed checks. The texts are compared letter by
    // letter, so rewording the check in LogGridValues breaks this test.
    AssertCapture asserts;
    EXPECT_TRUE(LogGridValues(0, 10).empty());
    EXPECT_TRUE(LogGridValues(1, -1).empty());
    EXPECT_EQ(asserts.Expressions(),
              (std::vector<std::string>{"dMin > 0 && dMax > 0", "dMin > 0 && dMax > 0"}));
}

TEST(DigitTextPlacementTest, ColumnsAndStackedLines)
{
    TallTextMetrics metrics;
    const TRect plot{20, 30, 420, 330}; // 400 x 300
    struct Case {
        int earlier;
        int y;
    };
    // The step is cut to 40 before it is multiplied: two earlier series give 60 + 2 * 40 = 140,
    // while 2 * 40.5 would give 141. The columns stay at the same x for any line.
    for (const Case c : {Case{0, 60}, Case{1, 100}, Case{2, 140}}) {
        const SDigitTextPlacement at = DigitTextPlacement(plot, c.earlier, &metrics);
        EXPECT_EQ(at.Stimulus, (TPoint{40, c.y})) << c.earlier;
        EXPECT_EQ(at.Response, (TPoint{140, c.y})) << c.earlier;
        EXPECT_EQ(at.Extra, (TPoint{280, c.y})) << c.earlier;
    }

    ChartModel chart;
    SeriesData line, digit1, hidden, digit2;
    digit1.Kind = digit2.Kind = hidden.Kind = ESeriesKind::Digit;
    hidden.Visible = false;
    // Of the three series ahead of digit2 one counts: line is of another kind and hidden is not
    // visible.
    for (SeriesData* s : {&digit1, &line, &hidden, &digit2})
        chart.AddSeries(s);
    EXPECT_EQ(EarlierDigitSeries(chart, &digit1), 0);
    EXPECT_EQ(EarlierDigitSeries(chart, &digit2), 1);
}

TEST(SmithGeometryTest, CircleRectangle)
{
    // Wide: 2 + 400 wide, 2 + 200 high after the borders.
    const SmithCircle round = SmithCircle::CalcCircleRect({0, 0, 402, 203}, true);
    // The circle takes the shorter side, 200, and the 200 pixels left over in width are halved:
    // the left edge is 2 + 100 = 102.
    EXPECT_EQ(round.Rect, (TRect{102, 2, 302, 202}));
    EXPECT_EQ(round.RadiusX, 100);
    EXPECT_EQ(round.RadiusY, 100);
    EXPECT_EQ(round.CenterX, 202);
    EXPECT_EQ(round.CenterY, 102);
    // With odd sizes the halves don't come out even, so the radii may differ by a pixel. The
    // centre must still be the whole-number middle of the rectangle.
    const SmithCircle odd = SmithCircle::CalcCircleRect({0, 0, 403, 204}, true);
    EXPECT_LE(std::abs(odd.RadiusX - odd.RadiusY), 1);
    EXPECT_EQ(odd.CenterX, (odd.Rect.left + odd.Rect.right) / 2);
    const SmithCircle tall = SmithCircle::CalcCircleRect({0, 0, 202, 403}, true);
    EXPECT_EQ(tall.Rect, (TRect{2, 102, 202, 302}));
    // Without the equal sides the drawing fills the whole area, and the two radii part.
    const SmithCircle ellipse = SmithCircle::CalcCircleRect({0, 0, 402, 203}, false);
    EXPECT_EQ(ellipse.Rect, (TRect{2, 2, 402, 202}));
    EXPECT_EQ(ellipse.RadiusX, 200);
    EXPECT_EQ(ellipse.RadiusY, 100);
}

TEST(SmithGeometryTest, PointsOfReflectionAndImpedance)
{
    const SmithCircle c = SmithCircle::CalcCircleRect({0, 0, 402, 203}, true);
    // Magnitude 1: phase 0 at the right end of the real axis, 90 at the top.
    EXPECT_EQ(c.PointOf(1, 0), (TPoint{302, 102}));
    // Phase is in degrees and turns counter-clockwise, while y grows downwards on the screen: 102
    // - 100 = 2.
    EXPECT_EQ(c.PointOf(1, 90), (TPoint{202, 2}));
    EXPECT_EQ(c.PointOf(0, 45), (TPoint{202, 102}));
    double re = 0, im = 0;
    // Magnitude and degrees to real and imaginary part: 2 cos 30 is the root of 3, 2 sin 30 is 1.
    ParamsToZ(2, 30, re, im);
    EXPECT_NEAR(re, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(im, 1.0, 1e-12);
    int px = 0, py = 0;
    // The impedance is relative to the reference one. Its reflection is (z - 1) / (z + 1), so 1
    // gives 0, 0 gives -1 and j gives j.
    c.ZToPoint(1, 0, px, py); // matched: the centre
    EXPECT_EQ((TPoint{px, py}), (TPoint{202, 102}));
    c.ZToPoint(0, 0, px, py); // short circuit: the left end
    EXPECT_EQ((TPoint{px, py}), (TPoint{102, 102}));
    c.ZToPoint(0, 1, px, py); // +j: the top
    EXPECT_EQ((TPoint{px, py}), (TPoint{202, 2}));

    SeriesData smith;
    smith.Kind = ESeriesKind::Smith;
    // For a Smith series the pair is magnitude and phase. The stimulus lives in a list of its own
    // and has to be added separately.
    smith.Append(1, 90);
    smith.Stimuli.push_back(1e9);
    EXPECT_EQ(GetPointAtValue(smith, c, 0), (TPoint{202, 2}));
    EXPECT_EQ(GetStimulusValue(smith, 0), 1e9);
    EXPECT_TRUE(std::isnan(GetStimulusValue(smith, 1)));
    // Declared this late so that the single report counted below belongs to the point past the
    // end. That call also gives back a default point.
    AssertCapture asserts;
    EXPECT_EQ(GetPointAtValue(smith, c, 1), (TPoint{}));
    EXPECT_EQ(asserts.Expressions().size(), 1u);
}

TEST(SmithGeometryTest, FirstVisibleSmithSeriesDrawsTheGrid)
{
    ChartModel chart;
    SeriesData line, hidden, first, second;
    hidden.Kind = first.Kind = second.Kind = ESeriesKind::Smith;
    hidden.Visible = false;
    // A chart without series has nobody to draw the grid, and the answer is null.
    EXPECT_EQ(SmithGridSeries(chart), nullptr);
    for (SeriesData* s : {&line, &hidden, &first, &second})
        chart.AddSeries(s);
    EXPECT_EQ(SmithGridSeries(chart), &first);
}

} // namespace
} // namespace DiagramKitTest
