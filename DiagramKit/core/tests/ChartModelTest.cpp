// The chart's headless half: axes, series list, plot rectangle, value <-> pixel, labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DiagramKit/ChartModel.h"
#include "DiagramKit/Seams.h"
#include "Platform/Numbers.h"

namespace DiagramKitTest {
namespace {

using namespace DiagramKit;

// 6 pixels a character, 12 pixels high at every size.
class FixedTextMetrics : public ITextMetrics {
public:
    // The width counts bytes, which equals characters only for ASCII text such as the labels
    // measured here. The size argument is ignored, so the rectangles expected below can be worked
    // out by hand and depend on no font.
    int TextWidth(const std::string& text, int) const override
    {
        return 6 * static_cast<int>(text.size());
    }
    int TextHeight(const std::string&, int) const override { return 12; }
};

// Each value is turned into a pixel and that pixel back into the value. The first and last pixel
// of the plot stand for the ends of the axis, so 401 pixels give 400 steps: on 0..100 the value 25
// lies at 100 + 25 / 100 * 400 = 200. A vertical axis counts upwards from pixel 250, and an
// inverted axis swaps its ends.
TEST(AxisMappingTest, ValueToPixelAndBack)
{
    const TRect plot{100, 50, 501, 251}; // 401 x 201: pixels 100..500 and 250..50
    struct Case {
        const char* name;
        bool horizontal, inverted, log;
        double min, max, value;
        int pixel;
    };
    // A value outside the axis is not held at the plot's edge: 150 on 0..100 gives 100 + 600 =
    // 700. On a logarithmic axis the exponents are spaced evenly: 1e8 lies halfway between 1e6 and
    // 1e10, at pixel 300, and 1e7 lies a quarter of the way, at 500 - 100 = 400 when inverted.
    const Case cases[] = {
        {"linear x at min", true, false, false, 0, 100, 0, 100},
        {"linear x at max", true, false, false, 0, 100, 100, 500},
        {"linear x quarter", true, false, false, 0, 100, 25, 200},
        {"linear x outside", true, false, false, 0, 100, 150, 700},
        {"inverted x at min", true, true, false, 0, 100, 0, 500},
        {"inverted x quarter", true, true, false, 0, 100, 25, 400},
        {"linear y at min", false, false, false, -50, 50, -50, 250},
        {"linear y at max", false, false, false, -50, 50, 50, 50},
        {"linear y middle", false, false, false, -50, 50, 0, 150},
        {"inverted y at min", false, true, false, -50, 50, -50, 50},
        {"log x decade", true, false, true, 1e6, 1e10, 1e8, 300},
        {"log x at max", true, false, true, 1e6, 1e10, 1e10, 500},
        {"log y", false, false, true, 1, 100, 10, 150},
        {"inverted log x", true, true, true, 1e6, 1e10, 1e7, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AxisModel axis;
        axis.Horizontal = c.horizontal;
        axis.Inverted = c.inverted;
        axis.Logarithmic = c.log;
        axis.Min = c.min;
        axis.Max = c.max;
        const AxisMapping mapping(axis, plot);
        EXPECT_EQ(mapping.ValueToPixel(c.value), c.pixel);
        // The way back can be this exact because each value in the table falls on a whole pixel.
        // The tolerance is relative for values such as 1e10, and the added 1e-12 keeps it above
        // zero where the value is 0.
        EXPECT_NEAR(mapping.PixelToValue(c.pixel), c.value, std::fabs(c.value) * 1e-12 + 1e-12);
    }
}

TEST(AxisMappingTest, PixelsRoundToNearestAndValuesWithoutPixel)
{
    AxisModel axis;
    axis.Horizontal = true;
    axis.Min = 0;
    axis.Max = 10;
    // The right and bottom edges of a rectangle are exclusive, so 11 pixels are needed for the 10
    // steps of 0..10.
    const AxisMapping mapping(axis, {0, 0, 11, 11}); // one pixel per unit
    EXPECT_EQ(mapping.ValueToPixel(2.5), 3);         // halves away from zero
    EXPECT_EQ(mapping.ValueToPixel(2.49), 2);
    // Adding a half and rounding down would give -2 here; the sign has to be taken into account.
    EXPECT_EQ(mapping.ValueToPixel(-2.5), -3);
    EXPECT_EQ(mapping.ValueToPixel(NAN), AxisMapping::kNoPixel);
    // A value too far away for an int stops at 1 << 24 pixels; the plain conversion would
    // overflow.
    EXPECT_EQ(mapping.ValueToPixel(1e300), 1 << 24);
    axis.Logarithmic = true;
    // The minimum has to be positive before the axis is used as a logarithmic one. The values 0
    // and -3 have no logarithm, so they get kNoPixel just as NaN does, and not some pixel far
    // outside.
    axis.Min = 1;
    EXPECT_EQ(AxisMapping(axis, {0, 0, 11, 11}).ValueToPixel(0), AxisMapping::kNoPixel);
    EXPECT_EQ(AxisMapping(axis, {0, 0, 11, 11}).ValueToPixel(-3), AxisMapping::kNoPixel);
}

// The conversion of a whole array has to agree with the conversion of one value for every kind of
// axis. The single conversion serves as the reference here, so a change to the rounding, the
// limits or the handling of NaN in one of them must be made in the other too.
TEST(AxisMappingTest, ASeriesMappedAtOnceGetsThePixelsOfItsValues)
{
    struct Case {
        const char* name;
        bool horizontal, inverted, logarithmic;
        double min, max;
    };
    // The last axis is logarithmic from 0, which has no logarithm. No particular pixels are
    // expected of it, only the same ones from both conversions.
    const Case cases[] = {{"linear", true, false, false, -3, 7},
                          {"inverted vertical", false, true, false, -60, 10},
                          {"logarithmic", true, false, true, 1e6, 1e10},
                          {"inverted logarithmic", false, true, true, 0.01, 100},
                          {"logarithmic without a positive minimum", true, false, true, 0, 10}};
    // Halves, values far outside, NaN, zero, negatives and ordinary ones.
    std::vector<double> values = {NAN, 0, -2.5, 2.5, -1e300, 1e300, 1e-300, 0.5, 7, 1e6, 1e10};
    // These run over powers of ten from 1e-3 to about 3e10, negated at every seventh step. The
    // small term growing with i keeps them off round numbers.
    for (int i = 0; i < 500; ++i)
        values.push_back(std::pow(10.0, -3 + i * 0.027) * (i % 7 == 3 ? -1 : 1) + i * 0.013);
    for (const Case& c : cases) {
        AxisModel axis;
        axis.Horizontal = c.horizontal;
        axis.Inverted = c.inverted;
        axis.Logarithmic = c.logarithmic;
        axis.Min = c.min;
        axis.Max = c.max;
        // The first plot is one pixel wide and high, so both ends of the axis fall on the same
        // pixel and there is no distance to scale by.
        for (const TRect plot : {TRect{10, 10, 11, 11}, TRect{3, 7, 987, 533}}) {
            const AxisMapping mapping(axis, plot);
            // The filler makes an entry that the call left unwritten show up in the comparison,
            // also for values without a pixel.
            std::vector<int> pixels(values.size(), 12345);
            mapping.ValuesToPixels(values.data(), values.size(), pixels.data());
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(pixels[i], mapping.ValueToPixel(values[i]))
                    << c.name << ", value " << values[i];
        }
    }
    // A plot of 11 pixels for 0..10: halves of a pixel round away from zero in both.
    AxisModel axis;
    axis.Horizontal = true;
    axis.Min = 0;
    axis.Max = 10;
    // The last value is the closest double below 2.5. It has to go to 2 while 2.5 itself would go
    // to 3; a step through float would turn it into 2.5.
    const double halves[] = {0.5, 1.5, -0.5, -1.5, 2.4999999999999996};
    int pixels[5];
    AxisMapping(axis, {0, 0, 11, 11}).ValuesToPixels(halves, 5, pixels);
    EXPECT_EQ(std::vector<int>(pixels, pixels + 5), (std::vector<int>{1, 2, -1, -2, 2}));
}

TEST(AxisModelTest, LabelFormatKeepsUpToSixDecimals)
{
    // The number format is shared by the whole process. It is set first so that the expected texts
    // do not depend on the user's settings, and reset at the end so that later tests do not
    // inherit it.
    Platform::SetNumberFormat({".", ""});
    AxisModel axis;
    EXPECT_EQ(axis.LabelFormat, "0.######");
    // Decimals beyond the sixth are rounded, and trailing zeros go together with a separator that
    // has nothing after it: 0.1234567 becomes 0.123457, 2 stays 2, and 1e-7 has nothing left but
    // 0.
    const std::pair<double, const char*> cases[] = {{2, "2"},         {1.5, "1.5"},
                                                    {-0.25, "-0.25"}, {0.1234567, "0.123457"},
                                                    {1e-7, "0"},      {123456.5, "123456.5"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(axis.FormatLabel(value), text) << value;
    // The same axis follows the new separator at once, so the format is looked up when a label is
    // written.
    Platform::SetNumberFormat({",", ""});
    EXPECT_EQ(axis.FormatLabel(1.5), "1,5");
    Platform::ResetNumberFormat();
}

// A desired increment of 0 means automatic. Another one is used only if its labels have room: 25
// of 100 units over 200 pixels are 50 pixels a step and are kept, while 5 units are 10 pixels,
// less than the 18 a label needs, and fall back to the automatic 10.
TEST(AxisMappingTest, DesiredIncrementAgainstAutomatic)
{
    FixedTextMetrics metrics;
    AxisModel axis; // vertical: a label needs 12 + 6 pixels
    axis.Min = 0;
    axis.Max = 100;
    const TRect plot{0, 0, 100, 201}; // 200 pixels along the axis
    struct Case {
        double desired, increment;
    };
    // Automatic: 10 (20 pixels a step; 5 would give 10 pixels, less than a label).
    const Case cases[] = {{0, 10}, {25, 25}, {10, 10}, {5, 10}, {1, 10}, {50, 50}};
    for (const Case& c : cases) {
        axis.DesiredIncrement = c.desired;
        EXPECT_DOUBLE_EQ(AxisMapping(axis, plot).Increment(&metrics), c.increment) << c.desired;
    }
    // Both ends of the axis get a label when they are multiples of the increment.
    axis.DesiredIncrement = 25;
    EXPECT_EQ(AxisMapping(axis, plot).LabelValues(25), (std::vector<double>{0, 25, 50, 75, 100}));
    // Labels are multiples of the increment and are not counted from the minimum: -5..17 gives 0
    // and 10, not -5, 5 and 15.
    axis.Min = -5;
    axis.Max = 17;
    EXPECT_EQ(AxisMapping(axis, plot).LabelValues(10), (std::vector<double>{0, 10}));
    // A logarithmic axis is labelled at the powers of ten inside its range, so neither 3 nor 2000
    // gets a label.
    axis.Logarithmic = true;
    axis.Min = 3;
    axis.Max = 2000;
    EXPECT_EQ(AxisMapping(axis, plot).LabelValues(10), (std::vector<double>{10, 100, 1000}));
}

// Margins are percentages of the chart's size. For 400 x 200 they give left 40, top 10, right 400
// - 10 = 390 and bottom 200 - 40 = 160. Without text metrics that is the whole result; with them
// the room for labels is taken off as well.
TEST(ChartLayoutTest, PercentMarginsAndLabelRoom)
{
    Platform::SetNumberFormat({".", ""});
    ChartModel chart;
    chart.MarginLeft = 10;
    chart.MarginTop = 5;
    chart.MarginRight = 2.5;
    chart.MarginBottom = 20;
    EXPECT_EQ(ChartLayout::plotRect({400, 200}, chart, nullptr), (TRect{40, 10, 390, 160}));

    FixedTextMetrics metrics;
    // The left edge moves to 40 + 24 + 4 = 68 and the bottom to 160 - 7 - 12 = 141. The top stays
    // at 10, since the margin already holds the upper half of the highest label.
    chart.Axis(kLeftAxis)->Min = -100; // "-100": 24 pixels and a tick of 4
    chart.Axis(kLeftAxis)->Max = 5;
    // The bottom labels: 12 pixels high, 7 below the plot (clear of the left axis' end label).
    EXPECT_EQ(ChartLayout::plotRect({400, 200}, chart, &metrics), (TRect{68, 10, 390, 141}));
    // The left axis is still visible, but with neither labels nor a title not even its tick takes
    // room, so the plain margins come back.
    chart.Axis(kLeftAxis)->LabelsVisible = false;
    chart.Axis(kBottomAxis)->Visible = false;
    EXPECT_EQ(ChartLayout::plotRect({400, 200}, chart, &metrics), (TRect{40, 10, 390, 160}));
    // The margins now add up to more than the whole width. The plot becomes empty and does not get
    // a negative width.
    chart.MarginLeft = 80;
    chart.MarginRight = 30;
    EXPECT_EQ(ChartLayout::plotRect({400, 200}, chart, &metrics).Width(), 0);
    Platform::ResetNumberFormat();
}

TEST(ChartLayoutTest, LabelRoomHoldsTheWidestLabelDrawnNotOnlyTheEnds)
{
    Platform::SetNumberFormat({".", ""});
    ChartModel chart;
    chart.MarginLeft = chart.MarginTop = chart.MarginRight = chart.MarginBottom = 0;
    chart.Axis(kBottomAxis)->Visible = false;
    AxisModel& left = *chart.Axis(kLeftAxis);
    left.Min = 0; // "0" and "1" at the ends, "0.333333" and "0.666667" between them
    left.Max = 1;
    // The increment is what puts the long labels between the short ones. Room measured from the
    // labels of Min and Max alone would be 6 pixels and the tick, not 48 and the tick.
    left.DesiredIncrement = 1.0 / 3;
    const FixedTextMetrics metrics;
    const TRect plot = ChartLayout::plotRect({400, 200}, chart, &metrics);
    const AxisMapping mapping(left, plot);
    // This has to hold before the left edge means anything: with another increment the long labels
    // would not be among those drawn.
    ASSERT_EQ(mapping.LabelValues(mapping.Increment(&metrics)).size(), 4u);
    EXPECT_EQ(plot.left, 6 * 8 + left.TickLength);
    Platform::ResetNumberFormat();
}

TEST(ChartLayoutTest, EndLabelsOfAHorizontalAxisFitInsideTheChart)
{
    Platform::SetNumberFormat({".", ""});
    ChartModel chart;
    chart.MarginLeft = chart.MarginTop = chart.MarginRight = chart.MarginBottom = 0;
    // Without the left labels, only half of the first bottom label can push the plot's left edge
    // inwards.
    chart.Axis(kLeftAxis)->LabelsVisible = false;
    AxisModel& bottom = *chart.Axis(kBottomAxis);
    bottom.Min = 1000; // "1000" and "3000": 24 pixels, centred on the plot's edges
    bottom.Max = 3000;
    const FixedTextMetrics metrics;
    const TRect plot = ChartLayout::plotRect({400, 200}, chart, &metrics);
    EXPECT_EQ(plot.left, 12);
    EXPECT_EQ(plot.right, 400 - 12);
    bottom.LabelsVisible = false;
    EXPECT_EQ(ChartLayout::plotRect({400, 200}, chart, &metrics).left, 0);
    Platform::ResetNumberFormat();
}

TEST(ChartLayoutTest, EndLabelsOfAVerticalAxisFitInsideTheChart)
{
    Platform::SetNumberFormat({".", ""});
    ChartModel chart;
    chart.MarginLeft = chart.MarginTop = chart.MarginRight = chart.MarginBottom = 0;
    chart.Axis(kBottomAxis)->LabelsVisible = false; // the measurement bar shows the values
    const FixedTextMetrics metrics;
    // Labels 12 pixels high centred on the plot's top and bottom: 6 pixels each side.
    TRect plot = ChartLayout::plotRect({400, 200}, chart, &metrics);
    EXPECT_EQ(plot.top, 6);
    EXPECT_EQ(plot.bottom, 200 - 6);
    // Margins wider than that are kept; without left labels nothing is kept.
    chart.MarginTop = 5;
    // The margin of 5 percent is 10 pixels, and the half label of 6 pixels fits inside it. The
    // larger of the two counts, not their sum of 16.
    EXPECT_EQ(ChartLayout::plotRect({400, 200}, chart, &metrics).top, 10);
    chart.Axis(kLeftAxis)->LabelsVisible = false;
    plot = ChartLayout::plotRect({400, 200}, chart, &metrics);
    EXPECT_EQ(plot.bottom, 200);
    Platform::ResetNumberFormat();
}

// The plot shrinks for ticks, labels and titles in turn, and each step below changes one of them
// so that its share can be read off the rectangle. Margins are zero throughout, so every pixel
// taken comes from the axes.
TEST(ChartLayoutTest, TitlesHaveTheirRowsAndCornerLabelsDoNotTouch)
{
    Platform::SetNumberFormat({".", ""});
    ChartModel chart;
    chart.MarginLeft = chart.MarginTop = chart.MarginRight = chart.MarginBottom = 0;
    AxisModel& left = *chart.Axis(kLeftAxis);
    AxisModel& bottom = *chart.Axis(kBottomAxis);
    left.Min = -50; // "-50": 18 pixels; labels 12 pixels high
    left.Max = 50;
    bottom.Min = 1000; // "1000" .. "3000": 24 pixels
    bottom.Max = 3000;
    const FixedTextMetrics metrics;
    const TSize size{400, 200};
    // Labels only: the bottom row starts 7 pixels below the plot, after the left axis' lowest
    // label (rows bottom - 7 .. bottom + 4) and one free row.
    EXPECT_EQ(ChartLayout::LabelGap(kBottomAxis, chart, &metrics), 7);
    // The left gap is the tick alone. The bottom gap is wider by 3 because its row must also clear
    // the lowest left label at the corner.
    EXPECT_EQ(ChartLayout::LabelGap(kLeftAxis, chart, &metrics), 4);
    TRect plot = ChartLayout::plotRect(size, chart, &metrics);
    EXPECT_EQ(plot, (TRect{22, 6, 388, 200 - 7 - 12}));
    // With the plot's bottom at 181 the label is centred on row 180 and covers rows 174 to 185.
    // The bottom labels start at 181 + 7 = 188, so at least one row between them stays free.
    const int lowestLeftLabelRow = (plot.bottom - 1) - 12 / 2 + 12 - 1;
    EXPECT_LT(lowestLeftLabelRow + 1, plot.bottom + ChartLayout::LabelGap(kBottomAxis, chart,
                                                                           &metrics));
    // Titles take a text row below the bottom labels and a column beside the left ones.
    bottom.Title = "Frequency, MHz";
    left.Title = "dB";
    plot = ChartLayout::plotRect(size, chart, &metrics);
    EXPECT_EQ(plot, (TRect{22 + 12, 6, 388, 200 - 7 - 12 - 12}));
    // Without labels the title still has its row, after the tick.
    bottom.LabelsVisible = false;
    // With no labels on either axis the half labels at the ends go too, so the top returns to 0
    // and the right edge to 400.
    left.LabelsVisible = false;
    plot = ChartLayout::plotRect(size, chart, &metrics);
    EXPECT_EQ(plot, (TRect{4 + 12, 0, 400, 200 - 4 - 12}));
    EXPECT_EQ(ChartLayout::LabelGap(kBottomAxis, chart, &metrics), 4);
    // A hidden axis takes no room for its title.
    bottom.Visible = false;
    left.Visible = false;
    EXPECT_EQ(ChartLayout::plotRect(size, chart, &metrics), (TRect{0, 0, 400, 200}));
    Platform::ResetNumberFormat();
}

// The chart keeps its series by address and in order, and gives its observer one notice for a
// group of changes made under a lock.
TEST(ChartModelTest, SeriesOrderCustomAxesAndRevision)
{
    ChartModel chart;
    int notices = 0;
    chart.SetObserver([&] { ++notices; });
    SeriesData a, b, c;
    chart.AddSeries(&a);
    chart.AddSeries(&b);
    chart.AddSeries(&a); // already there
    EXPECT_EQ(chart.Series(), (std::vector<SeriesData*>{&a, &b}));
    // The new series takes the place of the old one, so the drawing order stays. The second call
    // finds no &a in the list any more and changes nothing.
    EXPECT_TRUE(chart.ReplaceSeries(&a, &c));
    EXPECT_FALSE(chart.ReplaceSeries(&a, &c));
    EXPECT_EQ(chart.Series(), (std::vector<SeriesData*>{&c, &b}));

    const AxisId vert = chart.AddCustomAxis(false);
    const AxisId horiz = chart.AddCustomAxis(true);
    // Custom axes get ids of 4 or more. A built-in id such as kLeftAxis is refused by
    // RemoveCustomAxis.
    EXPECT_GE(vert, 4);
    EXPECT_TRUE(chart.Axis(horiz)->Horizontal);
    b.VertAxis = vert;
    b.HorizAxis = horiz;
    EXPECT_FALSE(chart.RemoveCustomAxis(kLeftAxis));
    // Removing an axis sends the series that used it back to the left or the bottom axis;
    // otherwise b would keep the id of an axis that no longer exists.
    EXPECT_TRUE(chart.RemoveCustomAxis(vert));
    EXPECT_TRUE(chart.RemoveCustomAxis(horiz));
    EXPECT_FALSE(chart.RemoveCustomAxis(vert));
    EXPECT_EQ(chart.Axis(vert), nullptr);
    EXPECT_EQ(b.VertAxis, kLeftAxis);
    EXPECT_EQ(b.HorizAxis, kBottomAxis);
    EXPECT_TRUE(chart.CustomAxes().empty());

    // The calls above may already have raised both counts, so only the differences from here on
    // are checked.
    const auto revision = chart.Revision();
    const int before = notices;
    // While locked, each change still raises the revision, but the observer hears nothing until
    // the lock is lifted. Two changes then make one notice, and a lock without changes makes none.
    chart.SetLocked(true);
    chart.Changed();
    chart.Changed();
    EXPECT_EQ(notices, before);
    EXPECT_EQ(chart.Revision(), revision + 2);
    chart.SetLocked(false);
    EXPECT_EQ(notices, before + 1);
    chart.SetLocked(true);
    chart.SetLocked(false); // nothing changed meanwhile
    EXPECT_EQ(notices, before + 1);
}

} // namespace
} // namespace DiagramKitTest
