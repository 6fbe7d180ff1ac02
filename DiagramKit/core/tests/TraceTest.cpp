// The trace model: quantities, points and values, look-ups, scale, stimulus range, look,
// coordinate systems, pixels, copies, menus, XML and its axes in its diagrams' charts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/Measurement.h"
#include "DiagramKit/Seams.h"
#include "DiagramKit/SeriesGeometry.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "OrbelanCommon/Units.h"
#include "OrbelanCommon/XMLLibrary.h"
#include "OrbelanCommon/XmlDom.h"
#include "Platform/Automation.h"
#include "Platform/Translate.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/XmlLint.h"

namespace DiagramKitTest {
namespace {

using Lines = std::vector<std::string>;

// A channel of 11 points from 1 to 11 Hz, response in "dBm".
void SetUpChannel(CMeasurement& channel, int points = 11)
{
    // With the default 11 points over 1 to 11 Hz there are 10 intervals, so neighbouring points
    // lie exactly 1 Hz apart. The zero-span tests rely on the count of 11.
    channel.SetStimulusQuantity("Hz");
    channel.SetResponseQuantity("dBm");
    channel.SetPointsCount(points);
    channel.SetStimulusRange(1, 11, true);
}

// ---------------------------------------------------------------- quantities

TEST(TraceQuantityTest, MeasuringAndMemoryTraces)
{
    // The channel must outlive the traces attached to it: deleting a channel deletes its traces,
    // which would be fatal for a trace on the stack. So the channel is declared first and
    // destroyed last.
    CMeasurement channel;
    SetUpChannel(channel);
    for (const char* type : {"Measuring", "Memory"}) {
        SCOPED_TRACE(type);
        TestTrace trace(nullptr, type);
        EXPECT_EQ(trace.GetQuantity(dvtStimulus), "");
        EXPECT_EQ(trace.GetQuantity(dvtResponse), "");
        trace.SetMeasurement(&channel);
        // The trace has no quantity of its own yet, so it answers with the channel's, for the
        // source values as well.
        EXPECT_EQ(trace.GetQuantity(dvtResponse), "dBm");
        EXPECT_EQ(trace.GetSrcQuantity(dvtExtraResponse), "dBm");
        trace.SetQuantity(dvtResponse, "dB");
        // A quantity set on the trace wins over the channel's, and the fraction size follows the
        // quantity actually in force.
        EXPECT_EQ(trace.GetQuantity(dvtResponse), "dB");
        EXPECT_EQ(trace.GetFractionSize(dvtResponse), PLCore::GetUnitsFractionSize("dB"));
        trace.SetQuantity(dvtResponse, "");
        EXPECT_EQ(trace.GetQuantity(dvtResponse), "dBm");
        EXPECT_EQ(trace.GetFractionSize(dvtResponse), PLCore::GetUnitsFractionSize("dBm"));

        // The channel's own stimulus quantity: a measuring trace keeps following the channel,
        // a memory trace keeps the quantity it was given.
        trace.SetQuantity(dvtStimulus, "Hz");
        trace.SetSrcQuantity(dvtStimulus, "Hz");
        EXPECT_EQ(trace.GetFractionSize(dvtStimulus), PLCore::GetUnitsFractionSize("Hz"));
        channel.SetStimulusQuantity("s");
        const std::string expected = std::string(type) == "Memory" ? "Hz" : "s";
        EXPECT_EQ(trace.GetQuantity(dvtStimulus), expected);
        EXPECT_EQ(trace.GetSrcQuantity(dvtStimulus), expected);
        // Both passes share one channel, so its quantity is put back before the next type of trace
        // is tried.
        channel.SetStimulusQuantity("Hz");
    }
}

TEST(TraceQuantityTest, BadValueTypesAreReportedAndChangeNothing)
{
    AssertCapture asserts;
    TestTrace trace(nullptr);
    // The value kinds are 0 to 2, as the loops that cast an int to this type show, so 3 is the
    // first value out of range.
    const auto bad = static_cast<EDataValueType>(3);
    EXPECT_EQ(trace.GetQuantity(bad), "");
    EXPECT_EQ(trace.GetFractionSize(bad), 0);
    trace.SetQuantity(bad, "dB");
    trace.SetSrcQuantity(bad, "dB"); // refused without a report
    // One report each from GetQuantity, GetFractionSize and SetQuantity. A fourth would mean that
    // SetSrcQuantity had begun to report too.
    EXPECT_EQ(asserts.Expressions().size(), 3u);
}

// ---------------------------------------------------------------- values

TEST(TraceValueTest, ValuePerCoordinateSystemWithNullPoints)
{
    // Expected readings of point 0. NAN in a column means that the coordinate system has no such
    // value to give.
    struct Case {
        ECoorSystemType cst;
        double x, y, z; // of point 0 as Value reads it
    };
    // Points added: (1, 2, 3), a null point, (4, 5, 6); source points (10, 20, 30) ...
    const Case cases[] = {
        {cstLinear, 1, 2, NAN}, {cstLogarithmic, 1, 2, NAN}, {cstSmith, 1, 2, 3},
        {cstPoints, 10, 2, 3},  {cstDigital, 4, 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("coordinate system " + std::to_string(c.cst));
        // A new capture for each coordinate system, so that a report from one pass can't be
        // counted in the next.
        AssertCapture asserts;
        TestTrace trace(nullptr);
        ASSERT_TRUE(trace.SetCoorSystemType(c.cst));
        // The source points carry ten times the values of the shown ones, so a reading tells which
        // list it came from: with cstPoints the stimulus is the source's 10, while 2 and 3 are the
        // shown point's.
        for (int i = 0; i < 3; ++i)
            trace.AddSource(10.0 * (i + 1), 20.0 * (i + 1), 30.0 * (i + 1));
        trace.AddPoint(1, 2, 3);
        trace.AddNull();
        // The two calls above have already made a valid and a null point. The digital case
        // overwrites point 0 with (4, 5, 6) instead of adding a third, hence the count of 2.
        if (c.cst == cstDigital)
            trace.SetPoint(0, 4, 5, 6); // the read-out shows one point
        else
            trace.AddPoint(4, 5, 6);
        ASSERT_EQ(trace.Count(), c.cst == cstDigital ? 2u : 3u);
        const double got[3] = {trace.Value(dvtStimulus, 0, false),
                               trace.Value(dvtResponse, 0, false),
                               trace.Value(dvtExtraResponse, 0, false)};
        const double want[3] = {c.x, c.y, c.z};
        for (int k = 0; k < 3; ++k) {
            // NaN equals nothing, itself included, so an expected NaN needs its own check.
            if (std::isnan(want[k]))
                EXPECT_TRUE(std::isnan(got[k])) << "kind " << k;
            else
                EXPECT_DOUBLE_EQ(got[k], want[k]) << "kind " << k;
        }
        // The null point is also asked for its extra response, the kind that linear and
        // logarithmic systems report as invalid. The list below still holds one report, the one
        // for point 0: a null point gives NaN without a word.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isnan(trace.Value(static_cast<EDataValueType>(k), 1, false)))
                << "null point, kind " << k;
        // The digital trace has only points 0 and 1, so index 2 would be out of range there.
        if (c.cst != cstDigital) {
            EXPECT_DOUBLE_EQ(trace.Value(dvtResponse, 2, false), 5);
        }
        const Lines expected = c.cst == cstLinear || c.cst == cstLogarithmic
                                   ? Lines{"Invalid coordinate system type"}
                                   : Lines{};
        EXPECT_EQ(asserts.Expressions(), expected);
    }
}

TEST(TraceValueTest, DigitalReadOutTexts)
{
    CMeasurement channel;
    SetUpChannel(channel);
    TestTrace trace(nullptr);
    trace.SetMeasurement(&channel);
    trace.SetQuantity(dvtResponse, "dB");
    ASSERT_TRUE(trace.SetCoorSystemType(cstDigital));
    trace.AddPoint(1.5e3, -3.25, NAN);
    // The reference is kept while the point changes: SetPoint rewrites the texts of the same
    // series object, so s shows the new ones further down.
    const SeriesData& s = trace.GetSeries();
    EXPECT_EQ(s.Kind, ESeriesKind::Digit);
    EXPECT_EQ(s.DigitTexts[0], PLCore::CalcOptimalValueString(1.5e3, PLCore::GetUnitsString("Hz")));
    // A negative response starts with its minus sign, while a positive one gets a space in that
    // place (\" 2 \" below), so the digits don't shift when the sign changes. The stimulus text
    // has no such place.
    EXPECT_EQ(s.DigitTexts[1], "-3.25 " + PLCore::GetUnitsString("dB"));
    EXPECT_EQ(s.DigitTexts[2], ""); // no extra value
    trace.SetPoint(0, 1.5e3, 2, 0.5);
    EXPECT_EQ(s.DigitTexts[1], " 2 " + PLCore::GetUnitsString("dB"));
    // The extra value takes its unit from GetExUnitsString, not from GetUnitsString as the
    // response does, although both are asked for the same quantity.
    EXPECT_EQ(s.DigitTexts[2], " 0.5 " + PLCore::GetExUnitsString("dB"));
}

TEST(TraceValueTest, ZeroSpanSpreadsThePoints)
{
    CMeasurement channel;
    SetUpChannel(channel);
    // Start equal to stop is a zero span: the sweep stays at one stimulus, and the axis would have
    // no width if it were shown as it is.
    channel.SetStimulusRange(1e9, 1e9, true);
    TestTrace trace(nullptr);
    trace.SetMeasurement(&channel);
    ASSERT_TRUE(trace.ZeroRange());
    // 11 points have 10 intervals. At 1 Hz each they cover 10 Hz, laid evenly around 1e9, which
    // gives 5 Hz on either side.
    EXPECT_DOUBLE_EQ(trace.GetStimulusStart(), 1e9 - 5);
    EXPECT_DOUBLE_EQ(trace.GetStimulusStop(), 1e9 + 5);
    for (int i = 0; i < 3; ++i)
        trace.AddPoint(1e9, i, 0);
    // Point i is placed at the start plus i hertz: 1e9 - 5 + 2 = 1e9 - 3 for point 2, whatever
    // stimulus it was added with.
    const double expected[] = {1e9 - 5, 1e9 - 4, 1e9 - 3};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, i, true), expected[i]) << i;
    trace.SetPoint(1, 1e9, 7, 0);
    // Writing a point again with the raw stimulus 1e9 must not pull it back to the centre. Its
    // place comes from its index, 1e9 - 5 + 1.
    EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, 1, true), 1e9 - 4);
    trace.SetZeroSpanData(1e9);
    EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, 2, false), 1e9); // shown at the zero-span value
    // The last argument chooses between the two readings: true gives the spread position used for
    // drawing, false the zero-span value shown to the user. Mixing them up would put 10 different
    // frequencies in the read-outs of one.
    EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, 2, true), 1e9 - 3);
}

TEST(TraceValueTest, SetPointKeepsNaNAndRevivesNullPoints)
{
    AssertCapture asserts;
    TestTrace trace(nullptr);
    trace.AddPoint(1, 2, 0);
    trace.AddNull();
    // A NaN response leaves a valid point as it was, so the old 2 is still there.
    trace.SetPoint(0, 1, NAN, 0);
    EXPECT_DOUBLE_EQ(trace.Value(dvtResponse, 0, false), 2);
    // A null point stays null when the new response is NaN, even though the stimulus is valid. It
    // takes a real response, as in the next call, to make it a point again.
    trace.SetPoint(1, 3, NAN, 0);
    EXPECT_TRUE(std::isnan(trace.Value(dvtResponse, 1, false)));
    trace.SetPoint(1, 3, 4, 0);
    EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, 1, false), 3);
    EXPECT_DOUBLE_EQ(trace.Value(dvtResponse, 1, false), 4);
    // Checked before the bad indices below, to prove that NaN input is an ordinary case and makes
    // no report.
    EXPECT_TRUE(asserts.Expressions().empty());
    // There are two points, so index 2 is one past the end. Both bad writes are reported and
    // dropped.
    trace.SetPoint(2, 1, 1, 0);
    trace.SetPoint(-1, 1, 1, 0);
    EXPECT_TRUE(std::isnan(trace.Value(dvtResponse, 2, false)));
    // No source point was ever added, so even index 0 is out of range in that list.
    EXPECT_TRUE(std::isnan(trace.SrcValue(dvtResponse, 0)));
    // The reports come in the order of the four calls. The writes check both ends of the range,
    // the reads only the upper one.
    EXPECT_EQ(asserts.Expressions(),
              (Lines{"index>=0 && index<Series->Count()", "index>=0 && index<Series->Count()",
                     "(int)index<Series->Count()", "int(index)<SrcSize()"}));
}

TEST(TraceValueTest, ResponseByX)
{
    // One look-up: the points' stimuli and responses, the stimulus asked for, and the expected
    // answer with its flag. The flag is compared only where a value is expected.
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        double x;
        double value; // NaN: none
        bool interpolated;
    };
    const std::vector<double> rising = {0, 1, 2, 3};
    const std::vector<double> falling = {3, 2, 1, 0};
    const std::vector<double> ys = {0, 10, 20, 30};
    // Two points without stimulus before the ordered part. The search has to skip them, so that
    // stimulus 1 is found at index 2 with response 10 and not with a leading 7.
    const std::vector<double> leading = {NAN, NAN, 1, 2, 3};
    const std::vector<double> leadingYs = {7, 7, 10, 20, 30};
    // A quarter step is linear between its neighbours: 1.25 gives 10 + 0.25 * 10 = 12.5, and 2.75
    // on the falling list gives 0 + 0.25 * 10 = 2.5. Halfway, 1.5 gives the mean 15 but leaves the
    // flag false, as an exact hit does. Outside the points there is no extrapolation, only NaN.
    const Case cases[] = {
        {"rising exact", rising, ys, 2, 20, false},
        {"rising halfway", rising, ys, 1.5, 15, false},
        {"rising quarter", rising, ys, 1.25, 12.5, true},
        {"rising first", rising, ys, 0, 0, false},
        {"rising last", rising, ys, 3, 30, false},
        {"rising below", rising, ys, -0.5, NAN, false},
        {"rising above", rising, ys, 3.5, NAN, false},
        {"falling exact", falling, ys, 1, 20, false},
        {"falling halfway", falling, ys, 2.5, 5, false},
        {"falling quarter", falling, ys, 2.75, 2.5, true},
        {"falling above", falling, ys, 4, NAN, false},
        {"leading NaN at first valid", leading, leadingYs, 1, 10, false},
        {"leading NaN quarter", leading, leadingYs, 2.25, 22.5, true},
        {"single point", {5}, {9}, 5, 9, false},
        {"rising, no stimulus", rising, ys, NAN, NAN, false},
        {"falling, no stimulus", falling, ys, NAN, NAN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestTrace trace(nullptr);
        for (std::size_t i = 0; i < c.xs.size(); ++i)
            trace.AddPoint(c.xs[i], c.ys[i], 0);
        // The flag starts as the opposite of what is expected, so the check passes only if the
        // call really wrote it.
        bool interpolated = !c.interpolated;
        AssertCapture asserts;
        const double value = trace.ResponseByX(dvtResponse, c.x, false, &interpolated);
        // Asking outside the range, or with NaN, is normal use and must not raise a report.
        EXPECT_TRUE(asserts.Expressions().empty());
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << value;
        } else {
            EXPECT_DOUBLE_EQ(value, c.value);
            EXPECT_EQ(interpolated, c.interpolated);
        }
    }
    TestTrace empty(nullptr);
    // An empty trace has no value for any stimulus. The flag's pointer is optional, so null is
    // passed here.
    EXPECT_TRUE(std::isnan(empty.ResponseByX(dvtResponse, 1, false, nullptr)));
}

// A null point anywhere among many (in the first, a middle or the last, partly used word of
// the flags) makes its neighbourhood a gap; elsewhere the points are interpolated as without.
TEST(TraceValueTest, ResponseByXFindsANullAmongManyPoints)
{
    // 150 flags fill two words of 64 and use 22 bits of a third. The positions below sit on both
    // sides of the word borders at 64 and 128, and at both ends of the trace.
    constexpr int kCount = 150;
    // -1 matches no index, so the first pass is the reference run without a null point.
    for (int null : {-1, 0, 1, 63, 64, 65, 127, 128, 140, 149}) {
        SCOPED_TRACE("null point " + std::to_string(null));
        TestTrace trace(nullptr);
        for (int i = 0; i < kCount; ++i) {
            if (i == null)
                trace.AddNull();
            else
                trace.AddPoint(i, 10.0 * i, 0);
        }
        if (null >= 0) {
            // Halfway between the null point and its right neighbour. The last point, 149, has
            // none, so the left side is used there: 148.5.
            const double gap = null < kCount - 1 ? null + 0.5 : null - 0.5;
            EXPECT_TRUE(std::isnan(trace.ResponseByX(dvtResponse, gap, false, nullptr)));
        }
        // A stimulus about half the trace away from the null point. For 140 it is (140 + 75) % 149
        // = 66. Taking the remainder by 149 keeps far at 148 or less, so that far + 1 is still a
        // point to interpolate with.
        const int far = (std::max(null, 0) + kCount / 2) % (kCount - 1);
        // The responses rise by 10 a point, so a quarter step adds 2.5.
        EXPECT_DOUBLE_EQ(trace.ResponseByX(dvtResponse, far + 0.25, false, nullptr),
                         10.0 * far + 2.5);
    }
}

TEST(TraceValueTest, ResponseByXReadsSourcePoints)
{
    TestTrace trace(nullptr);
    for (int i = 0; i < 4; ++i) {
        // Shown and source responses differ tenfold at the same stimuli. The third argument, true,
        // selects the source: 150 is halfway between 100 and 200, where the shown points would
        // give 15.
        trace.AddPoint(i, i * 10, 0);
        trace.AddSource(i, i * 100, 0);
    }
    EXPECT_DOUBLE_EQ(trace.ResponseByX(dvtResponse, 1.5, true, nullptr), 150);
}

// The search needs ordered stimuli: a trailing point without stimulus made it fall back to the
// first point's value, a missing one inside gave NaN without a word.
TEST(TraceValueTest, ResponseByXOnMissingStimuliIsReportedAndGivesNaN)
{
    // In both lists the stimulus is missing from a point added with AddPoint, not from one added
    // with AddNull. A null point is an expected gap and stays silent. A missing stimulus at the
    // end or inside breaks the order the search needs, although leading ones are skipped.
    const std::vector<std::vector<double>> stimuli = {{0, 1, 2, 3, NAN}, {0, 1, NAN, 2, 3}};
    for (const auto& xs : stimuli) {
        AssertCapture asserts;
        TestTrace trace(nullptr);
        for (std::size_t i = 0; i < xs.size(); ++i)
            trace.AddPoint(xs[i], 10.0 * (i + 1), 0);
        // Starts as true to show that a failed look-up clears the flag as well.
        bool interpolated = true;
        EXPECT_TRUE(std::isnan(trace.ResponseByX(dvtResponse, 1.5, false, &interpolated)));
        EXPECT_FALSE(interpolated);
        // One report for one look-up. In the first list 1.5 even lies between the valid stimuli 1
        // and 2, yet no value is guessed from them.
        EXPECT_EQ(asserts.Expressions(), (Lines{"stimulus values ordered around x"}));
    }
}

// Markers ask next to null points every sweep: valid points answer, gaps give NaN, no box.
TEST(TraceValueTest, ResponseByXNextToNullPoints)
{
    struct Case {
        double x;
        double value; // NaN: none
        bool interpolated;
    };
    // The gap's borders 1 and 3 are valid points and answer exactly. 1.5, 2 and 2.5 lie inside the
    // gap, and -1 and 6 lie outside the trace, so they give NaN. 3.5 and 4.5 are halfway and leave
    // the flag false, while 0.25 sets it.
    const Case cases[] = {
        {1, 10, false},   {3, 30, false},   {0, 0, false},    {5, 50, false},
        {0.25, 2.5, true}, {3.5, 35, false}, {4.5, 45, false}, {2, NAN, false},
        {1.5, NAN, false}, {2.5, NAN, false}, {-1, NAN, false}, {6, NAN, false},
    };
    // One capture spans all the look-ups, so the single check at the end covers each of them.
    AssertCapture asserts;
    TestTrace trace(nullptr);
    // Stimuli 0, 1, a null point, 3, 4, 5: from 1 to 3 is a gap.
    trace.AddPoint(0, 0, 0);
    trace.AddPoint(1, 10, 0);
    trace.AddNull();
    trace.AddPoint(3, 30, 0);
    trace.AddPoint(4, 40, 0);
    trace.AddPoint(5, 50, 0);
    for (const Case& c : cases) {
        bool interpolated = !c.interpolated;
        const double value = trace.ResponseByX(dvtResponse, c.x, false, &interpolated);
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << "x " << c.x << " gave " << value;
        } else {
            EXPECT_DOUBLE_EQ(value, c.value) << "x " << c.x;
            EXPECT_EQ(interpolated, c.interpolated) << "x " << c.x;
        }
    }
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST(TraceValueTest, MinMaxOfEmptyTraceAreZero)
{
    TestTrace trace(nullptr);
    // An empty trace answers 0 and not NaN, so callers can't tell it from a real 0 by the value.
    // They have to ask Count.
    EXPECT_EQ(trace.XValueMin(), 0);
    EXPECT_EQ(trace.XValueMax(), 0);
    trace.AddPoint(5, 1, 0);
    trace.AddPoint(2, 3, 0);
    EXPECT_EQ(trace.XValueMin(), 5); // first and last, whatever their order
    EXPECT_EQ(trace.XValueMax(), 2);
    // Unlike the stimulus limits, these do compare the responses.
    EXPECT_EQ(trace.GetMinimum(), 1);
    EXPECT_EQ(trace.GetMaximum(), 3);
}

// ---------------------------------------------------------------- scale

TEST(TraceScaleTest, DefaultsAndReferencePosition)
{
    TestTrace trace(nullptr);
    // The scale has ten divisions. Its start is the reference less position times division, 0 - 5
    // * 10 = -50, and its stop lies ten divisions higher, at 50.
    EXPECT_EQ(trace.GetResponseScaleStart(), -50);
    EXPECT_EQ(trace.GetResponseScaleStop(), 50);
    EXPECT_EQ(trace.GetScaleDiv(), 10);
    EXPECT_EQ(trace.GetScaleRef(), 0);
    EXPECT_EQ(trace.GetRefPosition(), 5);
    // The position is limited to 10, so 12 gives the same scale as 10. The reference then sits on
    // the top line: 0 - 10 * 10 = -100 up to 0.
    for (int position : {10, 12}) {
        trace.SetRefPosition(position);
        EXPECT_EQ(trace.GetRefPosition(), 10) << position;
        EXPECT_DOUBLE_EQ(trace.GetResponseScaleStart(), -100) << position;
        EXPECT_DOUBLE_EQ(trace.GetResponseScaleStop(), 0) << position;
        EXPECT_DOUBLE_EQ(trace.GetScaleRef(), 0) << position;
    }
}

TEST(TraceScaleTest, MinimumDivision)
{
    // The smallest division a quantity allows, and the scale that results from it around reference
    // 0 at position 5.
    struct Case {
        const char* quantity;
        bool referenceLevel;
        double minDiv, start, stop;
    };
    // The minimum is 0.01 for R(dB) and T(dB), and for dB only when the channel has a reference
    // level. The level alone is not enough: V keeps 1e-6 with it.
    const Case cases[] = {
        {"dB", false, 1e-6, -5e-6, 5e-6},    {"R(dB)", false, 0.01, -0.05, 0.05},
        {"T(dB)", false, 0.01, -0.05, 0.05}, {"dB", true, 0.01, -0.05, 0.05},
        {"V", true, 1e-6, -5e-6, 5e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + (c.referenceLevel ? " with reference level" : ""));
        // A new channel for each case, since a reference level set for one would still be there
        // for the next.
        CMeasurement channel;
        SetUpChannel(channel);
        if (c.referenceLevel)
            channel.SetParameter("reference_level", "10");
        TestTrace trace(nullptr);
        trace.SetMeasurement(&channel);
        trace.SetQuantity(dvtResponse, c.quantity);
        EXPECT_DOUBLE_EQ(trace.GetMinScaleDiv(), c.minDiv);
        // A division of 0 would give an empty scale, so it is raised to the minimum: at 1e-6 the
        // scale runs 5 divisions either way, from -5e-6 to 5e-6.
        trace.SetScale(0, 0);
        EXPECT_NEAR(trace.GetResponseScaleStart(), c.start, 1e-15);
        EXPECT_NEAR(trace.GetResponseScaleStop(), c.stop, 1e-15);
    }
}

TEST(TraceScaleTest, EmptyScaleIsReportedAndWidened)
{
    AssertCapture asserts;
    // The diagram is declared before the trace and so outlives it: a dying trace still takes its
    // axes and series out of the diagram's chart.
    FakeDiagram diagram;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    // Equal limits are reported, but the call still has an effect: the minimum division of 1e-6 is
    // used around 3, five divisions to each side.
    trace.SetScaleMinMax(3, 3);
    EXPECT_EQ(asserts.Expressions(), (Lines{"MaxNew>MinNew"}));
    EXPECT_NEAR(trace.GetResponseScaleStart(), 3 - 5e-6, 1e-12);
    EXPECT_NEAR(trace.GetResponseScaleStop(), 3 + 5e-6, 1e-12);
    const AxisModel* axis = diagram.chart.Axis(trace.GetVertAxis());
    ASSERT_NE(axis, nullptr);
    // The chart's axis must carry the widened limits and not the 3 and 3 passed in, since points
    // are turned into pixels through that axis.
    EXPECT_EQ(axis->Min, trace.GetResponseScaleStart());
    EXPECT_EQ(axis->Max, trace.GetResponseScaleStop());
}

TEST(TraceScaleTest, SmithChartKeepsItsScale)
{
    TestTrace trace(nullptr);
    ASSERT_TRUE(trace.SetCoorSystemType(cstSmith));
    // Both ways of setting a scale are ignored on a Smith chart. The limits stay at their defaults
    // and are not lost for a later change back.
    trace.SetScaleMinMax(1, 2);
    trace.SetScale(7, 1);
    EXPECT_EQ(trace.GetResponseScaleStart(), -50);
    EXPECT_EQ(trace.GetResponseScaleStop(), 50);
}

TEST(TraceScaleTest, ZeroSpanUnchangedRangeAndOwnAxis)
{
    CMeasurement channel;
    SetUpChannel(channel);
    FakeDiagram diagram;
    // Set before SetDiagram, because that call attaches the trace to the diagram's first channel
    // and takes over its range.
    diagram.firstMeasurement = &channel;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    ASSERT_EQ(trace.Measurement(), &channel);
    EXPECT_EQ(trace.GetStimulusStart(), 1);
    EXPECT_EQ(trace.GetStimulusStop(), 11);
    const AxisModel* horiz = diagram.chart.Axis(trace.GetHorizAxis());
    ASSERT_NE(horiz, nullptr);
    EXPECT_EQ(horiz->Min, 1);
    EXPECT_EQ(horiz->Max, 11);

    // An unchanged range returns false and makes no call to the diagram at all, so repeated
    // settings cost no redraw.
    const std::size_t before = diagram.journal.size();
    EXPECT_FALSE(trace.SetStimulusRange(1, 11));
    EXPECT_EQ(diagram.journal.size(), before);

    // A zero span at 1 GHz with 11 points: shown over 10 Hz, one point a hertz.
    EXPECT_TRUE(trace.SetStimulusRange(1e9, 1e9));
    EXPECT_TRUE(trace.ZeroRange());
    EXPECT_DOUBLE_EQ(trace.GetStimulusStart(), 1e9 - 5);
    EXPECT_DOUBLE_EQ(trace.GetStimulusStop(), 1e9 + 5);
    trace.AddPoint(1e9, 0, 0);
    trace.AddPoint(1e9, 0, 0);
    EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, 1, true) - trace.Value(dvtStimulus, 0, true), 1);
    double start = 0, stop = 0, centre = 0;
    int startPower = 0, stopPower = 0, centrePower = 0;
    // The range is split into numbers and powers of ten. The start comes out as 1 with power 9,
    // that is 1e9, and the 5 Hz of spreading don't show in it.
    trace.GetOptimalRange(start, stop, centre, startPower, stopPower, centrePower);
    EXPECT_EQ(startPower, 9);
    EXPECT_DOUBLE_EQ(start, 1);

    // Own horizontal axis: the channel's display range no longer moves the trace.
    EXPECT_TRUE(trace.SetStimulusRange(2, 8));
    trace.SetOwnHorizAxis(true);
    // With an axis of its own the trace no longer shows the channel's range, so the channel's bar
    // is hidden.
    EXPECT_EQ(diagram.Calls("ShowMeasurementBar 0"), 1);
    channel.SetStimulusRange(3, 5, false);
    EXPECT_EQ(trace.GetStimulusStart(), 2);
    EXPECT_EQ(trace.GetStimulusStop(), 8);
    // A change of the channel's range made with true is ignored as well, not just the display
    // range above.
    channel.SetStimulusRange(1, 20, true);
    EXPECT_EQ(trace.GetStimulusStop(), 8);
    trace.SetOwnHorizAxis(false);
    // Giving up the own axis takes the channel's range as it is now, 1 to 20, including what was
    // ignored in the meantime.
    EXPECT_EQ(trace.GetStimulusStart(), 1);
    EXPECT_EQ(trace.GetStimulusStop(), 20);
}

TEST(TraceScaleTest, SetMeasurementClearsThePoints)
{
    CMeasurement first;
    CMeasurement second;
    SetUpChannel(first);
    SetUpChannel(second);
    second.SetStimulusRange(100, 200, true);
    FakeDiagram diagram;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    trace.SetMeasurement(&first);
    trace.AddPoint(1, 1, 0);
    trace.AddSource(1, 1, 0);
    // Setting the channel it already has is no change and keeps the points.
    trace.SetMeasurement(&first);
    EXPECT_EQ(trace.Count(), 1u);
    trace.SetMeasurement(&second);
    // Points measured on one channel mean nothing on another, so both the shown and the source
    // points go, and the new channel's range comes in.
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_EQ(trace.SrcSize(), 0u);
    EXPECT_EQ(trace.Measurement(), &second);
    EXPECT_EQ(first.GetActive(), false);
    EXPECT_EQ(trace.GetStimulusStart(), 100);
    EXPECT_EQ(trace.GetStimulusStop(), 200);

    // The capture starts only here, so the list holds just the report for the null channel. That
    // call is refused and the trace keeps the channel it had.
    AssertCapture asserts;
    trace.SetMeasurement(nullptr);
    EXPECT_EQ(asserts.Expressions(), (Lines{"pMeasurement!=NULL"}));
    EXPECT_EQ(trace.Measurement(), &second);
}

TEST(TraceScaleTest, OnePointSweepShowsTheReadOutUntilMorePoints)
{
    CMeasurement channel;
    SetUpChannel(channel, 1);
    FakeDiagram diagram;
    diagram.firstMeasurement = &channel;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    trace.AddPoint(1, 2, 0);
    // The channel got its single point before the trace was attached, so the trace has not heard
    // of it yet. The notification makes it look at the count and switch to the read-out.
    channel.NotifySubscribersChange(mpPointsCount);
    EXPECT_EQ(trace.GetCoorSystemType(), cstDigital);
    EXPECT_EQ(diagram.Calls("UpdatePropPages 2"), 1);
    // A Smith chart asked for meanwhile changes nothing.
    EXPECT_TRUE(trace.SetCoorSystemType(cstSmith));
    EXPECT_EQ(trace.GetCoorSystemType(), cstDigital);
    trace.AddPoint(1, 2, 0);
    trace.AddPoint(2, 3, 0);
    // More than one point ends the read-out and brings back the type saved on entering it, which
    // is linear. The Smith request left no trace there, and the saved type is cleared afterwards.
    channel.SetPointsCount(11);
    EXPECT_EQ(trace.GetCoorSystemType(), cstLinear);
    EXPECT_EQ(trace.GetSavedCoorSystemType(), kNoSavedCoorSystem);
}

// ---------------------------------------------------------------- look and coordinate systems

TEST(TraceLookTest, CoordinateSystemsSwitchTheSeries)
{
    FakeDiagram diagram;
    // This trace takes place 0 in the chart, so the other's series has place 1. A switch that took
    // the series out and appended it again could not be told apart with fewer series.
    TestTrace other(&diagram);
    other.SetDiagram(&diagram);
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    trace.SetColor(0x123456);
    trace.SetName("S21");
    // 2 and 6 are not coordinate systems. They are refused with false, while the type already in
    // use counts as success.
    EXPECT_FALSE(trace.SetCoorSystemType(static_cast<ECoorSystemType>(2)));
    EXPECT_FALSE(trace.SetCoorSystemType(static_cast<ECoorSystemType>(6)));
    EXPECT_TRUE(trace.SetCoorSystemType(cstLinear));
    struct Case {
        ECoorSystemType cst;
        ESeriesKind kind;
        bool frame;
        bool log;
    };
    // Linear comes third and not first, so that it is a real switch back from Smith: the frame has
    // to return and the logarithmic axis has to stay off.
    const Case cases[] = {{cstLogarithmic, ESeriesKind::Log, true, true},
                          {cstSmith, ESeriesKind::Smith, false, false},
                          {cstLinear, ESeriesKind::FastLine, true, false},
                          {cstPoints, ESeriesKind::Points, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("coordinate system " + std::to_string(c.cst));
        EXPECT_TRUE(trace.SetCoorSystemType(c.cst));
        EXPECT_EQ(trace.GetCoorSystemType(), c.cst);
        // Fetched again in each pass, since a switch replaces the series object and an older
        // reference would dangle. Colour, title and axis have to be carried over to the new one.
        const SeriesData& s = trace.GetSeries();
        EXPECT_EQ(s.Kind, c.kind);
        EXPECT_EQ(s.Pen.Color, 0x123456u);
        EXPECT_EQ(s.Title, "S21");
        EXPECT_EQ(s.VertAxis, trace.GetVertAxis());
        EXPECT_EQ(diagram.chart.IndexOfSeries(&s), 1); // in the old one's place
        EXPECT_EQ(diagram.frameShown, c.frame);
        EXPECT_EQ(diagram.chart.Axis(trace.GetHorizAxis())->Logarithmic, c.log);
    }
    EXPECT_EQ(trace.GetLineWidth(), 3); // the points' size
    trace.SetLineWidth(5);
    EXPECT_EQ(trace.GetSeries().Pen.Width, 5);
    // One series for each of the two traces: none of the replaced ones is left in the chart.
    EXPECT_EQ(diagram.chart.Series().size(), 2u);
}

TEST(TraceLookTest, FastLineAndLineSwitchByWidthAndStyle)
{
    FakeDiagram diagram;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    trace.AddPoint(1, 2, 0);
    // The fast line is used only at width 1 with a solid style. A change in either one swaps the
    // series for an ordinary line, and setting it back swaps it again.
    EXPECT_TRUE(trace.IsFastLine());
    trace.SetLineWidth(2);
    EXPECT_FALSE(trace.IsFastLine());
    EXPECT_EQ(trace.GetSeries().Kind, ESeriesKind::Line);
    EXPECT_EQ(trace.GetSeries().Pen.Width, 2);
    EXPECT_EQ(trace.Count(), 1u); // the points stay
    trace.SetLineWidth(1);
    EXPECT_TRUE(trace.IsFastLine());
    trace.SetLineStyle(psDash);
    EXPECT_FALSE(trace.IsFastLine());
    EXPECT_EQ(trace.GetLineStyle(), psDash);
    trace.SetLineStyle(psSolid);
    EXPECT_TRUE(trace.IsFastLine());
    // After four swaps the chart still holds one series, the current one. The cast is needed
    // because GetSeries returns a const reference while the chart's list holds plain pointers.
    EXPECT_EQ(diagram.chart.Series(),
              (std::vector<SeriesData*>{const_cast<SeriesData*>(&trace.GetSeries())}));
    // A trace the left strip is bound to draws on the chart's left axis.
    diagram.leftStrip = &trace;
    // The width makes the trace swap its series once more, and the new one has to be put on the
    // left axis, not on the trace's own.
    trace.SetLineWidth(2);
    EXPECT_EQ(trace.GetSeries().VertAxis, kLeftAxis);
}

TEST(TraceLookTest, VisibilityNameActivationAndBinding)
{
    FakeDiagram diagram;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    // A new trace gets its colour from the diagram, which hands out one not in use.
    EXPECT_EQ(trace.GetColor(), diagram.uniqueColor);
    trace.SetName("A");
    trace.SetName("");
    EXPECT_EQ(trace.GetName(), "A");
    trace.SetVisible(false);
    EXPECT_FALSE(trace.GetSeries().Visible);
    // Hiding the trace hides the frame drawn for it too.
    EXPECT_FALSE(diagram.frameShown);
    trace.Activate();
    // Activating an active trace does nothing, so the axes are updated once for the two calls.
    trace.Activate();
    EXPECT_EQ(diagram.Calls("UpdateAxes 3"), 1);
    EXPECT_TRUE(trace.IsActive());
    trace.Deactivate();
    EXPECT_FALSE(trace.IsActive());
    trace.BindTrace(baRight, true);
    EXPECT_EQ(trace.GetSeries().VertAxis, kRightAxis);
    EXPECT_EQ(diagram.Calls("UpdateAxes 4"), 1);
    // Releasing the binding puts the trace back on its own vertical axis. The side given here is
    // left although it was bound to the right, so the side doesn't matter for a release.
    trace.BindTrace(baLeft, false);
    EXPECT_EQ(trace.GetSeries().VertAxis, trace.GetVertAxis());

    // The calls so far are counted first, since the settings above have made updates of their own.
    const int updates = diagram.Calls("UpdateTrace");
    trace.BlockUpdate(true);
    trace.SetColor(1);
    trace.Update();
    EXPECT_EQ(diagram.Calls("UpdateTrace"), updates);
    trace.BlockUpdate(false);
    trace.Update();
    // Exactly one more: the updates held back by the block are dropped and not made up for when it
    // ends.
    EXPECT_EQ(diagram.Calls("UpdateTrace"), updates + 1);
}

// ---------------------------------------------------------------- pixels

TEST(TracePixelTest, PointPixelsAreTheMappingsPixels)
{
    // Right and bottom are exclusive, so the plot's last pixels are 440 and 310. That leaves 400
    // steps across for 0 to 1000, 2.5 a pixel, and 300 steps down for 100 units, a third a pixel.
    FakeDiagram diagram({40, 10, 441, 311});
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    trace.SetStimulusRange(0, 1000);
    trace.SetScale(0, 10);
    const double xs[] = {0, 1, 333.3, 500, 999.9, 1000};
    const double ys[] = {-50, -12.5, 0, 7.77, 40, 50};
    for (int i = 0; i < 6; ++i) {
        trace.AddPoint(xs[i], ys[i], 0);
        trace.AddSource(xs[i], ys[i], 0);
    }
    const TRect plot = diagram.geometry.GetPlotRect();
    // Built from the same chart axes the trace uses, so the trace's pixels are compared with the
    // mapping itself and can't drift away from what is drawn.
    const AxisMapping horiz(*diagram.chart.Axis(trace.GetHorizAxis()), plot);
    const AxisMapping vert(*diagram.chart.Axis(trace.GetVertAxis()), plot);
    for (unsigned i = 0; i < 6; ++i) {
        const TPoint p = trace.CalcPosValue(i);
        EXPECT_EQ(p.x, horiz.ValueToPixel(xs[i])) << i;
        EXPECT_EQ(p.y, vert.ValueToPixel(ys[i])) << i;
        EXPECT_EQ(p.x, trace.CalcPosValue(dvtStimulus, xs[i])) << i;
        // Back from that pixel: the mapping's value, whole units inside (2.5 a pixel).
        const double back = horiz.PixelToValue(p.x);
        // The edge pixels give the exact limits, as rounding there could miss the range's ends.
        // Inside, a value is rounded to what one pixel can resolve.
        const bool edge = p.x == plot.left || p.x == plot.right - 1;
        EXPECT_DOUBLE_EQ(trace.CalcValueXPos(p.x), edge ? back : std::round(back)) << i;
    }
    EXPECT_EQ(trace.CalcPosValue(dvtStimulus, 0), 40);
    EXPECT_EQ(trace.CalcPosValue(dvtStimulus, 1000), 440);
    EXPECT_EQ(trace.CalcPosValue(dvtResponse, 50), 10);
    // The extra response has no axis of its own, so it has no pixel and -1 is returned.
    EXPECT_EQ(trace.CalcPosValue(dvtExtraResponse, 1), -1);

    // Edges unrounded, inside rounded to the axis' resolution (2.5 a pixel: whole units).
    EXPECT_DOUBLE_EQ(trace.CalcValueXPos(40), 0);
    EXPECT_DOUBLE_EQ(trace.CalcValueXPos(440), 1000);
    EXPECT_DOUBLE_EQ(trace.CalcValueXPos(41), 3); // 2.5 rounded at 10^0
    EXPECT_DOUBLE_EQ(trace.CalcValueYPos(160), 0);
    EXPECT_DOUBLE_EQ(trace.CalcValueYPos(10), 50);
    // Pixel 160 is the middle of the height and stands for 0. One pixel up is a third of a unit,
    // shown with one decimal.
    EXPECT_DOUBLE_EQ(trace.CalcValueYPos(159), 0.3); // 0.333.. at 10^-1

    AssertCapture asserts;
    // A rectangle without width has no pixels to divide the range by, so the conversion reports it
    // and gives NaN.
    diagram.geometry.SetRect({40, 10, 40, 311});
    EXPECT_TRUE(std::isnan(trace.CalcValueXPos(41)));
    EXPECT_EQ(asserts.Expressions(), (Lines{"ChartRect.Width()!=0 && ChartRect.Height()!=0"}));
}

TEST(TracePixelTest, SmithAndPointsPixels)
{
    FakeDiagram diagram({0, 0, 402, 203});
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    trace.SetCoorSystemType(cstSmith);
    trace.AddSource(1e9, 1, 90);
    trace.AddPoint(1e9, 1, 90);
    // A response of 1 with an extra response of 90 lands near the top middle of the plot, as a
    // magnitude of 1 at 90 degrees does. The stimulus plays no part in the place, but can still be
    // read from the point.
    EXPECT_EQ(trace.CalcPosValue(0u), (TPoint{202, 2}));
    EXPECT_DOUBLE_EQ(trace.Value(dvtStimulus, 0, true), 1e9);

    TestTrace points(&diagram);
    points.SetDiagram(&diagram);
    points.SetCoorSystemType(cstPoints);
    points.SetScale(0, 10);
    points.SetStimulusRange(-50, 50);
    points.AddSource(1, 0, 25);
    points.AddPoint(1, 0, 25);
    const TRect plot = diagram.geometry.GetPlotRect();
    // Here the response gives the horizontal place and the extra response the vertical one: 0 and
    // 25, not the stimulus 1. That is why the horizontal range was set to -50 to 50 above.
    EXPECT_EQ(
        points.CalcPosValue(0u),
        (TPoint{AxisMapping(*diagram.chart.Axis(points.GetHorizAxis()), plot).ValueToPixel(0),
                AxisMapping(*diagram.chart.Axis(points.GetVertAxis()), plot).ValueToPixel(25)}));
}

// ---------------------------------------------------------------- autoscale, copies, menus

TEST(TraceAutoScaleTest, FixedReferenceAndReferencePosition)
{
    FakeDiagram diagram;
    // The last argument fixes the reference, so autoscale may choose the division only and has to
    // leave the 10 alone.
    TestTrace fixed(&diagram, "Measuring", true);
    fixed.SetDiagram(&diagram);
    fixed.SetScaleRef(10);
    fixed.AddPoint(0, -37, 0);
    fixed.AddPoint(1, 5, 0);
    fixed.SetAutoScale();
    EXPECT_DOUBLE_EQ(fixed.GetScaleDiv(), 5);
    EXPECT_DOUBLE_EQ(fixed.GetScaleRef(), 10);

    TestTrace free(&diagram);
    free.SetDiagram(&diagram);
    free.SetRefPosition(3);
    free.AddPoint(0, -45, 0);
    free.AddPoint(1, 45, 0);
    free.SetAutoScale();
    EXPECT_DOUBLE_EQ(free.GetScaleDiv(), 10);
    EXPECT_DOUBLE_EQ(free.GetScaleRef(), -20);

    // Nothing for an invisible trace.
    free.SetVisible(false);
    // This response would force a much larger division if the hidden trace were scaled after all.
    free.AddPoint(2, 1000, 0);
    free.SetAutoScale();
    EXPECT_DOUBLE_EQ(free.GetScaleDiv(), 10);
}

TEST(TraceAssignTest, CopiesNameColourChannelScaleAndLineOnly)
{
    CMeasurement channel;
    SetUpChannel(channel);
    FakeDiagram diagram;
    TestTrace source(&diagram);
    source.SetDiagram(&diagram);
    source.SetMeasurement(&channel);
    source.SetName("Src");
    source.SetColor(0xABCDEF);
    source.SetScale(-10, 2);
    source.SetRefPosition(7);
    source.SetLineWidth(3);
    source.SetLineStyle(psDot);
    source.SetVisible(false);
    TestTrace copy(&diagram);
    copy.SetDiagram(&diagram);
    const int updates = diagram.Calls("UpdateTrace");
    copy.Assign(&source);
    // Assign copies several settings but asks for one update only, not one for each setting.
    EXPECT_EQ(diagram.Calls("UpdateTrace"), updates + 1);
    EXPECT_EQ(copy.GetName(), "Src");
    EXPECT_EQ(copy.GetColor(), 0xABCDEFu);
    EXPECT_EQ(copy.Measurement(), &channel);
    EXPECT_DOUBLE_EQ(copy.GetScaleRef(), -10);
    EXPECT_DOUBLE_EQ(copy.GetScaleDiv(), 2);
    EXPECT_EQ(copy.GetRefPosition(), 7);
    EXPECT_EQ(copy.GetLineWidth(), 3);
    EXPECT_EQ(copy.GetLineStyle(), psDot);
    // The source is hidden and the copy stays visible: visibility is not among the things copied.
    EXPECT_TRUE(copy.GetVisible());
    // A null source is ignored and leaves the copy as it was.
    copy.Assign(nullptr);
    EXPECT_EQ(copy.GetName(), "Src");
}

// A menu page that adds no items and only writes down its name when asked. Several pages share one
// list, so the list shows the order in which the trace asks them. The page doesn't own the list,
// which has to outlive it.
class RecordingPage : public ITraceMenuPage {
public:
    RecordingPage(std::string type, std::string name, std::vector<std::string>* asked)
        : m_type(std::move(type)), m_name(std::move(name)), m_asked(asked)
    {
    }
    std::string GetType() override { return m_type; }
    std::string GetName() override { return m_name; }
    void PrepareMenu(IMenuBuilder&) override { m_asked->push_back(m_name); }

private:
    std::string m_type, m_name;
    std::vector<std::string>* m_asked;
};

// A menu that throws everything away. AddSubmenu returns the menu itself, so code that fills a
// submenu has something valid to call.
class NullMenu : public IMenuBuilder {
public:
    void AddItem(const std::string&, int, bool, int, Handler) override {}
    void AddSeparator() override {}
    IMenuBuilder* AddSubmenu(const std::string&, int) override { return this; }
};

TEST(TraceMenuTest, PagesInTheFixedOrderThenTheOthers)
{
    // Pages are chosen by the translated type name, so the test goes through the same translation
    // instead of comparing with the raw text.
    const std::string traceType = Platform::Translate(DIAGRAMKIT_DOMAIN, "Трасса");
    std::vector<std::string> asked;
    RecordingPage extra(traceType, "Extra", &asked), main(traceType, "Main", &asked),
        other("Diagram", "Scale", &asked), scale(traceType, "Scale", &asked);
    FakeDiagram diagram;
    // Given in the wrong order on purpose. Scale and Main are moved to the front and Extra
    // follows. The page called other is also named Scale but belongs to another type; if it were
    // asked, the list would show Scale twice.
    diagram.pages = {&extra, &main, &other, &scale};
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    NullMenu menu;
    trace.PrepareMenu(menu);
    EXPECT_EQ(asked, (Lines{"Scale", "Main", "Extra"}));
    diagram.pages.clear(); // the list is made once
    asked.clear();
    // The diagram has no pages any more, so the same result can only come from the list the trace
    // kept. The pages must therefore live as long as the trace uses them.
    trace.PrepareMenu(menu);
    EXPECT_EQ(asked, (Lines{"Scale", "Main", "Extra"}));
}

TEST(TraceStringInfoTest, StatusLinesByKind)
{
    const std::vector<std::pair<std::string, std::string>> timeFirst = {{"TIME_DOMAIN", "TD"},
                                                                        {"QUANTITY", "Q"}};
    EXPECT_EQ(ComposeStringInfo(1, timeFirst), "TD");
    // The space in front depends on the item's place in the whole list, not in the line: QUANTITY
    // is second here and gets one though it stands alone. In the other list it is first and has
    // none, while TIME_DOMAIN has.
    EXPECT_EQ(ComposeStringInfo(0, timeFirst), " Q");
    const std::vector<std::pair<std::string, std::string>> quantityFirst = {
        {"QUANTITY", "Q"}, {"TIME_DOMAIN", "TD"}, {"GATING", ""}, {"SMOOTHING", "S"}};
    EXPECT_EQ(ComposeStringInfo(1, quantityFirst), " TD S");
    EXPECT_EQ(ComposeStringInfo(0, quantityFirst), "Q");
    // Kind 2 takes none of these items.
    EXPECT_EQ(ComposeStringInfo(2, quantityFirst), "");
    TestTrace trace(nullptr);
    EXPECT_EQ(trace.GetStringInfo(0), ""); // no filters yet
    // one automation object per trace, a new reference each time
    const auto first = Platform::Ptr<Platform::IDispatch>::adopt(trace.GetAutomationInterface());
    // The call returns a reference that the caller has to release, so adopt takes it over without
    // adding one. Both pointers lead to the same object, and each releases its own reference.
    const auto second = Platform::Ptr<Platform::IDispatch>::adopt(trace.GetAutomationInterface());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
}

// ---------------------------------------------------------------- XML

TEST(TraceXmlTest, MissingItemsGiveTheDefaults)
{
    auto doc = PLCore::CXmlDom::Parse("<trace name=\"T\" type=\"Measuring\"/>");
    ASSERT_TRUE(doc);
    FakeDiagram diagram;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    // Each setting is moved away from its default first, so that a value simply left alone would
    // be noticed after reading.
    trace.SetVisible(false);
    trace.SetColor(7);
    trace.SetLineWidth(4);
    trace.SetLineStyle(psDot);
    trace.AddPoint(1, 1, 0);
    EXPECT_EQ(trace.Deserialize(doc->DocumentElement(), nullptr), 0);
    // Reading a trace drops its points, as they belong to the old settings.
    EXPECT_EQ(trace.Count(), 0u);
    EXPECT_TRUE(trace.GetVisible());
    EXPECT_EQ(trace.GetColor(), 255u);
    EXPECT_EQ(trace.GetLineWidth(), 1);
    EXPECT_EQ(trace.GetLineStyle(), psSolid);
    // The defaults for missing items are not those of a new trace: reference 50 and division 1
    // here, against 0 and 10 after construction. Only the position, 5, is the same.
    EXPECT_DOUBLE_EQ(trace.GetScaleRef(), 50.0);
    EXPECT_DOUBLE_EQ(trace.GetScaleDiv(), 1.0);
    EXPECT_EQ(trace.GetRefPosition(), 5);
}

TEST(TraceXmlTest, RoundTripAndWellFormedFragment)
{
    FakeDiagram diagram;
    TestTrace trace(&diagram);
    trace.SetDiagram(&diagram);
    // The ampersand and angle brackets have to be escaped in the text, yet come back unchanged
    // when read through the DOM.
    trace.SetName("S11 & <memory>");
    trace.SetColor(clNone);
    trace.SetLineWidth(2);
    trace.SetLineStyle(psDashDot);
    trace.SetScale(-12.5, 0.25);
    trace.SetRefPosition(8);
    trace.SetVisible(false);

    PLCore::CXmlDom doc;
    PLCore::CXmlNode root = PLCore::AddElement(doc.DocumentNode(), "trace");
    EXPECT_EQ(trace.Serialize(root, nullptr), 0);
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "@name", nullptr), "S11 & <memory>");
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "@type", nullptr), "Measuring");
    // The special colour is stored as its plain number and has to survive the way through an int,
    // since reading must give back clNone and not some ordinary colour.
    EXPECT_EQ(PLCore::GetNodeIntValue(root, "line_parameters/@color", 0), 0x1FFFFFFF);
    // The style is written as the number of the pen style and the visibility as a word, so
    // renumbering the styles would change what stored diagrams look like.
    EXPECT_EQ(PLCore::GetNodeIntValue(root, "line_parameters/@style", 0), 3);
    EXPECT_EQ(PLCore::GetNodeStringValue(root, "line_parameters/@visible", nullptr), "false");

    // A second trace with default settings, so each value checked below must come from the XML.
    TestTrace back(&diagram);
    back.SetDiagram(&diagram);
    back.Deserialize(root, nullptr);
    EXPECT_FALSE(back.GetVisible());
    EXPECT_EQ(back.GetColor(), clNone);
    EXPECT_EQ(back.GetLineWidth(), 2);
    EXPECT_EQ(back.GetLineStyle(), psDashDot);
    EXPECT_DOUBLE_EQ(back.GetScaleRef(), -12.5);
    EXPECT_DOUBLE_EQ(back.GetScaleDiv(), 0.25);
    EXPECT_EQ(back.GetRefPosition(), 8);

    // The checks above read the tree in memory. Only this one looks at the written text, where a
    // missing escape would show.
    const XmlLintResult lint = XmlLint(doc.Xml());
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
}

TEST(TraceXmlTest, BadNumbersFallBack)
{
    // The width is far outside the range of an int, and style 77 is no pen style. NaN and INF may
    // parse as floating-point values but would ruin the scale, so they count as missing.
    auto doc = PLCore::CXmlDom::Parse("<trace><line_parameters width=\"1e300\" style=\"77\"/>"
                                      "<scaling ref_level=\"NaN\" scale=\"INF\" "
                                      "ref_position=\"-4\"/></trace>");
    ASSERT_TRUE(doc);
    TestTrace trace(nullptr);
    trace.Deserialize(doc->DocumentElement(), nullptr);
    EXPECT_EQ(trace.GetLineStyle(), psSolid);
    EXPECT_DOUBLE_EQ(trace.GetScaleDiv(), 1.0);
    EXPECT_DOUBLE_EQ(trace.GetScaleRef(), 50.0);
    // A position that is a number but too low is limited to 0, not replaced by the default 5.
    EXPECT_EQ(trace.GetRefPosition(), 0);
}

// ---------------------------------------------------------------- ownership

TEST(TraceOwnershipTest, MovedTraceLeavesNoAxisBehind)
{
    FakeDiagram first;
    FakeDiagram second;
    auto trace = std::make_unique<TestTrace>(&first);
    // The constructor already makes the two axes in the chart it is given. SetDiagram with the
    // same diagram must not make a second pair.
    EXPECT_EQ(first.chart.CustomAxes().size(), 2u);
    trace->SetDiagram(&first);
    EXPECT_EQ(first.chart.CustomAxes().size(), 2u);
    trace->SetScale(-20, 4);
    trace->SetStimulusRange(5, 9);
    trace->SetDiagram(&second);
    // A move has to clear everything from the old diagram: axes, series and its entry in the list.
    // Anything left would point to a trace that may die with the other diagram.
    EXPECT_TRUE(first.chart.CustomAxes().empty());
    EXPECT_TRUE(first.chart.Series().empty());
    EXPECT_TRUE(first.traces.empty());
    EXPECT_EQ(second.chart.CustomAxes().size(), 2u);
    EXPECT_EQ(second.traces, (std::vector<CTrace*>{trace.get()}));
    ASSERT_EQ(second.chart.Series().size(), 1u);
    // The axes came along with their ranges.
    EXPECT_EQ(second.chart.Axis(trace->GetVertAxis())->Min, -40);
    EXPECT_EQ(second.chart.Axis(trace->GetHorizAxis())->Max, 9);
    trace->SetDiagram(&first); // and back
    EXPECT_TRUE(second.chart.CustomAxes().empty());
    trace->SetDiagram(&second);
    // After moving there, back and there again, the destructor has to clean up the diagram the
    // trace is in now, and the first one must still be empty.
    trace.reset();
    EXPECT_TRUE(first.chart.CustomAxes().empty());
    EXPECT_TRUE(second.chart.CustomAxes().empty());
    EXPECT_TRUE(second.chart.Series().empty());
    EXPECT_TRUE(second.traces.empty());
}

TEST(TraceOwnershipTest, ChannelDeletesItsTraces)
{
    FakeDiagram diagram;
    // Both objects are made with new, because the channel deletes its traces itself. Deleting the
    // trace here as well would free it twice.
    auto* channel = new CMeasurement;
    SetUpChannel(*channel);
    auto* trace = new TestTrace(&diagram);
    trace->SetDiagram(&diagram);
    trace->SetMeasurement(channel);
    delete channel; // takes the trace with it
    // The trace's destructor must have run while the diagram was still alive, as that is what
    // removes its list entry, axes and series.
    EXPECT_TRUE(diagram.traces.empty());
    EXPECT_TRUE(diagram.chart.CustomAxes().empty());
    EXPECT_TRUE(diagram.chart.Series().empty());
}

} // namespace
} // namespace DiagramKitTest
