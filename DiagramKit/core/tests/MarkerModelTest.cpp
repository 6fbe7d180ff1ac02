// The markers of a real diagram: the manager's thirty markers, their parameters, life cycle,
// placement on data fed through the channel, readouts and the layer's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramFixture.h"
#include "DiagramKit/Marker.h"
#include "OrbelanCommon/Units.h"
#include "Platform/Numbers.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::DiagramFixture;
using DiagramKitTest::FixedPlotGeometry;

// Stands for a missing stimulus or value. It compares unequal even to itself, so the tests look
// for it with isnan.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Point i lies at 1 + i Hz, so a peak at point 100 is expected at a stimulus of 101. The tests
// below rely on this shift by one.
constexpr unsigned kPoints = 401; // the S21 channel: 1..401 Hz

class MarkerModelTest : public DiagramKitTest::MarkerFixture {
protected:
    void SetUp() override
    {
        MarkerFixture::SetUp();
        channel.SetPointsCount(kPoints);
    }
    // The new trace is the last one, hence the index of count minus one. All traces made here show
    // the same channel, so one Feed fills each of them. The diagram owns the trace, and the
    // pointer is good only until the trace is deleted.
    TraceInterface* AddTrace(const std::string& name)
    {
        EXPECT_TRUE(diagram->AddDataTrace());
        TraceInterface* t = diagram->GetTrace(static_cast<int>(diagram->GetTraceCount()) - 1);
        t->SetName(name);
        return t;
    }
    // Points from..to-1 of a sweep; y(i) given for the whole sweep.
    void Feed(const std::vector<double>& y, unsigned from, unsigned to, bool restart = false)
    {
        // The range is half open: Feed(y, 0, 200) followed by Feed(y, 200, 401) covers the sweep
        // once without an overlap. y must hold at least "to" values.
        std::vector<double> x, v;
        for (unsigned i = from; i < to; ++i) {
            x.push_back(1.0 + i);
            v.push_back(y[i]);
        }
        // A restart is passed on only with a block that begins at point 0, since a later block
        // continues the sweep already running.
        channel.AddData(static_cast<int>(from), static_cast<int>(to - from), x.data(), v.data(),
                        nullptr, restart && from == 0);
    }
    // A peak of height top at point peak on a floor of -40.
    static std::vector<double> Peak(unsigned peak, double top)
    {
        // The value drops by 0.1 for each point away from the peak. Peak(100, -10) is -20 at point
        // 0 and -40 at point 400, so the maximum is unique and each level below it is easy to
        // locate.
        std::vector<double> y(kPoints);
        for (unsigned i = 0; i < kPoints; ++i)
            y[i] = top - std::abs(double(i) - double(peak)) * 0.1;
        return y;
    }
    // Marker i linked to the trace and shown as a free marker.
    CMarker& Placed(unsigned i, const char* trace)
    {
        // The link has to come before the activation, as a marker can be shown only on a trace.
        // The mode isn't touched, so the marker stays free.
        CMarker& m = M(i);
        EXPECT_EQ(m.LinkToTrace(trace), 0);
        m.SetActive(true);
        return m;
    }
};

// ---------------------------------------------------------------- the manager

TEST_F(MarkerModelTest, DefaultFactoryMakesTheMarkersManager)
{
    ASSERT_NE(dynamic_cast<CMarkersManager*>(diagram->Markers()), nullptr);
    // The factory is a global setting, and an empty one restores the default. Leaving the
    // recording factory in place would give later diagrams the wrong manager.
    SetMarkersManagerFactory(RecordingMarkersFactory());
    SetMarkersManagerFactory({});
    CDiagram other(&control);
    EXPECT_NE(dynamic_cast<CMarkersManager*>(other.Markers()), nullptr);
}

TEST_F(MarkerModelTest, ThirtyMarkersNamedInOrderTheFirstSelected)
{
    IMarkersManager& manager = Manager();
    EXPECT_EQ(manager.GetMarkerCount(), 30);
    EXPECT_EQ(manager.GetRelationCount(), 10);
    EXPECT_EQ(manager.GetMarker(0)->GetCaption(), "1");
    EXPECT_EQ(manager.GetMarker(29)->GetCaption(), "30");
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_EQ(manager.GetMarker(i)->IsSelected(), i == 0) << i;
    // Indices 0 to 29 are answered silently. Index 30 is one past the end: it returns null and
    // reports the violated condition in exactly one box.
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_EQ(manager.GetMarker(30), nullptr);
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_NE(dialogs.shown()[0].text.find("uIndex < GetMarkerCount()"), std::string::npos);
}

TEST_F(MarkerModelTest, NewMarkerIsParkedUnlinkedAndShowsTheStimulusLineOnly)
{
    CMarker& m = M(3);
    const SMarkParams p = m.GetParams();
    EXPECT_TRUE(p.bParked);
    EXPECT_FALSE(p.bEnabled);
    EXPECT_FALSE(m.GetActivated());
    EXPECT_EQ(p.nTrace, -1);
    // The mask has one bit for each line of the label. Bit 0 is the stimulus, and the line of
    // trace i is bit i + 2.
    EXPECT_EQ(p.uLineMask, 1u);
    EXPECT_EQ(m.GetFreqString(), "n/a МГц");
}

TEST_F(MarkerModelTest, DefaultRecordHoldsTheFieldsInOrderWithTheStepsUnset)
{
    const SMarkParams& d = CMarker::GetDefaultParams();
    EXPECT_EQ(d.nTrace, -1);
    EXPECT_EQ(d.nDeltaTrace, -1);
    EXPECT_EQ(d.dRangeStop, 40000.0);
    EXPECT_EQ(d.dFramePos, 50.0);
    EXPECT_EQ(d.nStimulusFraction, 6);
    EXPECT_EQ(d.nValueFraction, 3);
    EXPECT_EQ(d.uLineMask, 1u);
    EXPECT_TRUE(d.bParked);
    EXPECT_TRUE(d.bTracking);
    EXPECT_EQ(d.dExcursion, 5.0);
    EXPECT_EQ(d.dCounterAccuracy, 1000.0);
    EXPECT_EQ(d.nSyncPoint, -1);
    // NaN marks the steps as not set, so a real step of zero would remain distinguishable from
    // them.
    EXPECT_TRUE(std::isnan(d.dStep) && std::isnan(d.dMinStep) && std::isnan(d.dMaxStep));
    // the record's layout: fields in their order
    EXPECT_LT(offsetof(SMarkParams, dRangeStop), offsetof(SMarkParams, bEnabled));
    EXPECT_LT(offsetof(SMarkParams, bDivergenceRight), offsetof(SMarkParams, Mode));
    EXPECT_LT(offsetof(SMarkParams, uLineMask), offsetof(SMarkParams, bParked));
    EXPECT_LT(offsetof(SMarkParams, nExtremum), offsetof(SMarkParams, nSyncPoint));
}

// ---------------------------------------------------------------- linking and activation

TEST_F(MarkerModelTest, LinkingByNameIsExactAndCaseSensitive)
{
    AddTrace("S21a");
    AddTrace("S21b");
    Feed(Peak(100, -10), 0, kPoints);
    // "S21" is the beginning of both names and must still fail, which rules out a match by prefix,
    // and "s21a" rules out one that ignores case.
    struct Case {
        const char* name;
        int result;
        int trace;
    } cases[] = {{"S21a", 0, 0}, {"s21a", -1, -1}, {"S21b", 0, 1}, {"", -1, -1}, {"S21", -1, -1}};
    for (const Case& c : cases) {
        CMarker& m = M(5);
        // Undoes the link made by the case before. Otherwise a failed link could show the old
        // trace's index in place of -1.
        m.Reset(false);
        EXPECT_EQ(m.LinkToTrace(c.name), c.result) << c.name;
        EXPECT_EQ(m.GetParams().nTrace, c.trace) << c.name;
    }
}

TEST_F(MarkerModelTest, AcceptTraceForTheLinkedTraceEvenWithItsLineOff)
{
    AddTrace("A");
    AddTrace("B");
    CMarker& m = M(0);
    ASSERT_EQ(m.LinkToTrace("B"), 0);
    SMarkParams p = m.GetParams();
    // With only the stimulus bit left, the link alone decides. Trace 1 is accepted because the
    // marker is linked to it, while trace 0 has neither a link nor a lit line.
    p.uLineMask = 1; // no trace line on
    m.SetParams(&p);
    EXPECT_TRUE(m.AcceptTrace(1));
    EXPECT_FALSE(m.AcceptTrace(0));
    // Index 70 would mean bit 72 of a 64-bit mask, and shifting by that much is undefined in C++.
    EXPECT_FALSE(m.AcceptTrace(70)); // a bit beyond the mask is never tested
}

TEST_F(MarkerModelTest, EnabledOnAnInvisibleTraceStaysInactiveAndUnlinked)
{
    TraceInterface* t = AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    // The trace is hidden before the marker is enabled on it. The marker must then refuse to
    // become active and also drop the requested link, so that nothing refers to a trace that isn't
    // shown.
    t->SetVisible(false);
    CMarker& m = M(0);
    SMarkParams p = m.GetParams();
    p.nTrace = 0;
    p.bEnabled = true;
    m.SetParams(&p);
    EXPECT_FALSE(m.GetActivated());
    EXPECT_EQ(m.GetParams().nTrace, -1);
}

TEST_F(MarkerModelTest, ActivatedMarkerStartsAtTheTraceStartThenResetParksItAtZero)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    EXPECT_TRUE(m.GetActivated());
    EXPECT_FALSE(m.GetParked());
    EXPECT_TRUE(m.IsShowing());
    // A marker that has just been activated has no position of its own yet and takes the first
    // point of the trace, at 1 Hz.
    EXPECT_EQ(m.GetFreq(), 1.0);
    SMarkParams p = m.GetParams();
    // Both counts differ from the defaults of 6 and 3, so it shows that the reset keeps them while
    // it parks the marker and puts the stimulus and the position back to zero.
    p.nStimulusFraction = 2;
    p.nValueFraction = 1;
    m.SetParams(&p);
    m.Reset(true);
    p = m.GetParams();
    EXPECT_TRUE(p.bParked);
    EXPECT_EQ(p.nStimulusFraction, 2);
    EXPECT_EQ(p.nValueFraction, 1);
    EXPECT_EQ(m.GetFreq(), 0.0);
    EXPECT_EQ(p.dPosition, 0.0);
}

TEST_F(MarkerModelTest, FixingAMaximumMarkerFreesItAndUnfixingTakesTheStimulusUnderTheLine)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    m.SetMode(mMaxPower);
    ASSERT_EQ(m.GetFreq(), 101.0);
    SMarkParams p = m.GetParams();
    p.bDeltaMeasure = true;
    p.nDeltaTrace = 0;
    m.SetParams(&p);
    // A fixed marker can't go on searching for the maximum, so fixing turns it into a free one.
    // The difference measurement is switched off in the same step.
    m.SetFixed(true);
    EXPECT_EQ(m.GetParams().Mode, mFrequency);
    EXPECT_FALSE(m.GetParams().bDeltaMeasure);
    // the line stands at a pixel: unfixing reads the stimulus there
    const int x = m.GetLine().GetLeft();
    m.SetFixed(false);
    // The expected stimulus is read back from the line's pixel and isn't simply 101, as a whole
    // pixel may stand for a slightly different value.
    EXPECT_EQ(m.GetFreq(), diagram->GetTrace(0)->CalcValueXPos(x));
}

TEST_F(MarkerModelTest, SetModeOnTheSyncPointWithdrawsItFirst)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    // Sets the marker as a sync point with the value 7. The request goes out with 11 as its first
    // number.
    m.SendSyncPoint(true, 7);
    ASSERT_FALSE(control.sent.empty());
    EXPECT_EQ(control.sent.back().value1, 11.0);
    control.sent.clear();
    m.SetMode(mMaxPower);
    ASSERT_FALSE(control.sent.empty());
    // The withdrawal must be the first request after the change of mode. It carries 0 and the same
    // 7 as before, so the instrument drops this very point before the marker moves to the maximum.
    EXPECT_EQ(control.sent.front().parameter, "SyncPoint");
    EXPECT_EQ(control.sent.front().value1, 0.0);
    EXPECT_EQ(control.sent.front().value2, 7.0);
    EXPECT_FALSE(m.IsSyncPoint());
}

// ---------------------------------------------------------------- position update

TEST_F(MarkerModelTest, MaximumMarkerFollowsAPeakFedInTwoBlocks)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    m.SetMode(mMaxPower);
    // Points 50 and 10 lie in the first block, 300 and 220 in the second, so the maximum is found
    // on either side of the split at 200.
    for (unsigned peak : {50u, 300u, 220u, 10u}) {
        // The heights differ as well: -5.5 for point 50, then -8 for point 300. The new peak is
        // lower than the one before it, so a maximum remembered from the previous sweep would fail
        // here.
        const std::vector<double> y = Peak(peak, -5.0 - peak / 100.0);
        Feed(y, 0, 200);
        // Between the two blocks the trace holds new points up to 199 and old ones after them. The
        // result is compared only once the sweep is complete.
        Feed(y, 200, kPoints);
        EXPECT_EQ(m.GetFreq(), 1.0 + peak) << peak;
        double value = kNaN;
        ASSERT_TRUE(m.GetSeriesValue(value, "A", dvtResponse));
        EXPECT_DOUBLE_EQ(value, y[peak]);
        EXPECT_EQ(m.GetTraceValueString(0),
                  Platform::FormatFloat("0.000", y[peak]) + " " + PLCore::GetUnitsString("dB"))
            << peak;
    }
}

TEST_F(MarkerModelTest, VanishedTargetHidesAndDeactivatesItsReturnShowsIt)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    SMarkParams p = m.GetParams();
    p.Mode = mLevelPower;
    // The slope of 0.1 per point takes the trace from -10 to -12 at 20 points from the peak, so
    // the level is met at points 80 and 120.
    p.dTargetLevel = -12.0;
    m.SetParams(&p);
    ASSERT_TRUE(m.GetActivated());
    ASSERT_FALSE(std::isnan(m.GetFreq()));
    Feed(Peak(100, -20), 0, kPoints); // the level is never met
    // A trace whose top is -20 never reaches -12. The marker is switched off and its line hidden,
    // yet it keeps its mode and level, which is how it comes back by itself with the next suitable
    // sweep.
    EXPECT_TRUE(std::isnan(m.GetFreq()));
    EXPECT_FALSE(m.GetActivated());
    EXPECT_FALSE(m.GetLine().IsVisible());
    Feed(Peak(100, -10), 0, kPoints); // met again
    EXPECT_FALSE(std::isnan(m.GetFreq()));
    EXPECT_TRUE(m.GetActivated());
    EXPECT_TRUE(m.GetLine().IsVisible());
}

TEST_F(MarkerModelTest, FixedMarkerKeepsItsPositionAndValues)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    m.SetMode(mMaxPower);
    m.SetFixed(true);
    const double before = m.GetFreq();
    const std::string text = m.GetTraceValueString(0);
    // The new sweep has a higher peak at another place, so a marker that still searched or read
    // the trace would change both its stimulus and its text.
    Feed(Peak(300, -3), 0, kPoints);
    EXPECT_EQ(m.GetFreq(), before);
    EXPECT_EQ(m.GetTraceValueString(0), text);
}

TEST_F(MarkerModelTest, OneShotMaximumEndsFree)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    SMarkParams p = m.GetParams();
    p.Mode = mMaxPower;
    // Without tracking the search runs once. The marker goes to 101 and becomes free, so the later
    // peak at point 300 doesn't move it.
    p.bTracking = false;
    m.SetParams(&p);
    EXPECT_EQ(m.GetFreq(), 101.0);
    EXPECT_EQ(m.GetParams().Mode, mFrequency);
    Feed(Peak(300, -3), 0, kPoints);
    EXPECT_EQ(m.GetFreq(), 101.0);
}

TEST_F(MarkerModelTest, ManagerUpdatesOnlyMarkersAcceptingTheTrace)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    // B: a memory trace, still while the channel moves
    ASSERT_NE(diagram->RememberTrace(diagram->GetTrace(0), "B"), nullptr);
    CMarker& onA = Placed(0, "A");
    CMarker& onB = Placed(1, "B");
    onA.SetMode(mMaxPower);
    onB.SetMode(mMaxPower);
    SMarkParams p = onB.GetParams();
    // Bit 3 is the line of trace 1. With the line of trace 0 off, and the link on B, nothing ties
    // this marker to trace 0.
    p.uLineMask = 1 | (1u << 3); // B's line only
    onB.SetParams(&p);
    ASSERT_EQ(onB.GetParams().nTrace, 1);
    EXPECT_TRUE(onA.AcceptTrace(0));
    EXPECT_FALSE(onB.AcceptTrace(0));
    EXPECT_TRUE(onB.AcceptTrace(1));
    // an update rewrites the label texts: a text set aside shows which markers were reached
    onA.GetFrame().Lines().SetValueText(0, "untouched");
    // The stimulus alone couldn't tell an update that was skipped from one that found the same
    // maximum, as B stays still. The overwritten text does.
    onB.GetFrame().Lines().SetValueText(0, "untouched");
    Feed(Peak(250, -4), 0, kPoints);
    EXPECT_EQ(onA.GetFreq(), 251.0);
    EXPECT_NE(onA.GetFrame().Lines().ValueText(0), "untouched");
    EXPECT_EQ(onB.GetFrame().Lines().ValueText(0), "untouched");
    EXPECT_EQ(onB.GetFreq(), 101.0);
}

TEST_F(MarkerModelTest, DeletingTheLastTraceParksEveryMarker)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    m.SetMode(mMaxPower);
    diagram->SelectTrace(0);
    diagram->DeleteSelectedTraces();
    EXPECT_EQ(diagram->GetTraceCount(), 0u);
    // Markers that were never placed are included, so the state after the last trace has gone is
    // the same for all of them.
    for (unsigned i = 0; i < 30; ++i)
        EXPECT_TRUE(M(i).GetParked()) << i;
    EXPECT_EQ(m.SrcTrace(false), nullptr);
    EXPECT_FALSE(m.GetActivated());
}

// The linked trace dropped on another diagram takes nothing of the first diagram's markers along:
// they park and read nothing of it; the second diagram's own marker follows it there; feeding
// goes on after either diagram is gone (AddressSanitizer sees every read of a gone trace).
TEST_F(MarkerModelTest, ATraceDroppedOnAnotherDiagramLeavesItsMarkersAndEitherDiagramCanGo)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    m.SetMode(mMaxPower);
    ASSERT_EQ(m.GetFreq(), 101.0);

    auto second = std::make_unique<CDiagram>(&control);
    second->SetName("D2");
    second->SetFirstMeasurement(&channel);
    diagram->SelectTrace(0);
    // The trace moves to the second diagram and isn't copied, so the first one is left without
    // any.
    ASSERT_TRUE(second->DropTraces(*diagram));
    EXPECT_EQ(diagram->GetTraceCount(), 0u);
    ASSERT_EQ(second->GetTraceCount(), 1u);
    // The marker must have dropped its link during the move. A pointer kept here would dangle as
    // soon as the second diagram is destroyed below.
    EXPECT_EQ(m.SrcTrace(false), nullptr);
    EXPECT_FALSE(m.GetActivated());
    double value = 0;
    EXPECT_FALSE(m.GetSeriesValue(value, "A", dvtResponse));

    CMarker& there = *dynamic_cast<CMarkersManager*>(second->Markers())->Marker(0);
    // The marker of the second diagram has to be linked by itself, since the link of the first
    // diagram's marker doesn't travel with the trace.
    ASSERT_EQ(there.LinkToTrace("A"), 0);
    there.SetActive(true);
    there.SetMode(mMaxPower);
    const std::vector<double> moved = Peak(250, -8);
    Feed(moved, 0, kPoints);
    EXPECT_EQ(there.GetFreq(), 251.0);
    EXPECT_FALSE(m.GetActivated());
    EXPECT_EQ(m.SrcTrace(false), nullptr);

    second.reset();
    // The channel outlives the second diagram, so feeding it now would reach the destroyed trace
    // if the diagram had left itself or the trace registered there.
    Feed(Peak(30, -9), 0, kPoints);
    EXPECT_EQ(m.SrcTrace(false), nullptr);
    EXPECT_EQ(diagram->GetTraceCount(), 0u);
    // The first diagram, whose markers once read the trace, goes too.
    diagram.reset();
    Feed(Peak(60, -9), 0, kPoints);
}

// ---------------------------------------------------------------- readouts

TEST_F(MarkerModelTest, StimulusLineInBothSeparatorsAndNaN)
{
    channel.SetStimulusRange(1e9, 2e9, true);
    AddTrace("A");
    std::vector<double> x(kPoints), y(kPoints, -3.0);
    // 400 steps of 2.5 MHz cover the range from 1 to 2 GHz exactly, and the marker's 1.5 GHz is
    // point 200.
    for (unsigned i = 0; i < kPoints; ++i)
        x[i] = 1e9 + 2.5e6 * i;
    channel.AddData(0, kPoints, x.data(), y.data(), nullptr, true);
    CMarker& m = Placed(0, "A");
    m.SetOnFreq(1.5e9, false, false);
    const std::string unit = " " + PLCore::OrbSubMultiplyUnitByFactor(9) + PLCore::GetUnitsString("Hz");
    // The stimulus is divided by the unit's factor of 1e9 and shown with the default six decimals.
    EXPECT_EQ(m.GetFreqString(), "1.500000" + unit);
    Platform::SetNumberFormat({",", ""});
    // The label holds finished texts, so it has to be written again before the new separator can
    // appear in it.
    m.UpdateList();
    EXPECT_EQ(m.GetFreqString(), "1,500000" + unit);
    m.SetOnFreq(kNaN, false, false);
    EXPECT_EQ(m.GetFreqString(), "Н/Д");
}

// Line 32, the difference measurement: "d:", the absolute difference rounded to the value
// digits, the common unit; off once the second trace's line has no trace.
TEST_F(MarkerModelTest, DifferenceLineShowsTheRoundedAbsoluteDifference)
{
    TraceInterface* live = AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    // The memory trace keeps the peak at -10 while the channel goes on, so the two traces can
    // differ at the same stimulus.
    ASSERT_TRUE(diagram->RememberTrace(dynamic_cast<CTrace*>(live), "Mem"));
    ASSERT_EQ(diagram->GetTraceCount(), 2u);
    Feed(Peak(100, -12.34567), 0, kPoints, true);
    CMarker& m = Placed(0, "A");
    m.SetOnFreq(101.0, false, false); // the peak: -12.34567 live, -10 remembered
    SMarkParams p = m.GetParams();
    p.bDeltaMeasure = true;
    p.nDeltaTrace = 1;
    // The one must be 64 bits wide before it is shifted, as shifting a 32-bit int by 32 is
    // undefined.
    p.uLineMask |= std::uint64_t{1} << 32;
    m.SetParams(&p);
    m.UpdateList();
    LineList& lines = m.GetFrame().Lines();
    ASSERT_TRUE(lines.IsActive(32));
    EXPECT_EQ(lines.Prefix(32), "d:");
    // |-12.34567 - (-10)| = 2.34567, which the default three value decimals round to 2.346. The
    // sign is lost on purpose of the absolute value.
    EXPECT_EQ(lines.ValueText(32), "2.346");
    EXPECT_EQ(lines.Units(32), " " + PLCore::GetUnitsString("dB"));
    Platform::SetNumberFormat({",", ""});
    m.UpdateList();
    EXPECT_EQ(lines.ValueText(32), "2,346");

    diagram->SelectTrace(1);
    diagram->DeleteSelectedTraces();
    ASSERT_EQ(diagram->GetTraceCount(), 1u);
    m.UpdateList();
    EXPECT_FALSE(lines.IsActive(32));
}

TEST_F(MarkerModelTest, InterpolatedValueIsMarkedAndAPointValueIsNot)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    m.SetOnFreq(51.0, false, false); // point 50
    EXPECT_EQ(m.GetTraceValueString(0).find(" (!)"), std::string::npos);
    // 51.25 lies a quarter of the way from point 50 to point 51, so the value must be
    // interpolated, and the mark at the end of the text says so.
    m.SetOnFreq(51.25, false, false); // between two points
    const std::string text = m.GetTraceValueString(0);
    EXPECT_EQ(text.substr(text.size() - 4), " (!)");
}

// On the Smith chart a line shows the point's magnitude and angle (the response and its second
// value, as the quantity filter gives them), the angle in degrees.
TEST_F(MarkerModelTest, SmithLineShowsTheAngleInDegrees)
{
    channel.SetResponseQuantity("Smith");
    AddTrace("A");
    CTrace* trace = diagram->GetTrace(0);
    // The trace needs the Smith coordinates as well as the channel's Smith quantity. The check
    // after it makes sure that the response really carries this quantity before the text is
    // compared.
    ASSERT_TRUE(trace->SetCoorSystemType(cstSmith));
    ASSERT_EQ(trace->GetQuantity(dvtResponse), "Smith");
    std::vector<double> x, magnitude, angle;
    for (unsigned i = 0; i < kPoints; ++i) {
        x.push_back(1.0 + i);
        magnitude.push_back(0.25);
        angle.push_back(45.0);
    }
    // The third array holds the second value of each point, here the angle. The other tests pass
    // null for it.
    channel.AddData(0, static_cast<int>(kPoints), x.data(), magnitude.data(), angle.data(), true);
    CMarker& m = Placed(0, "A");
    m.SetOnFreq(51.0, false, false);
    const std::string text = m.GetTraceValueString(0);
    EXPECT_EQ(text, "0.250 " + PLCore::GetUnitsString("Smith") + " 45.000°");
}

TEST_F(MarkerModelTest, TraceValueStringOutsideTheTracesIsEmpty)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    EXPECT_FALSE(m.GetTraceValueString(0).empty());
    // 1 is the first index without a trace, -1 lies below the range and 30 far beyond it. Each
    // must give an empty text without reading a trace.
    for (int index : {30, -1, 1})
        EXPECT_EQ(m.GetTraceValueString(index), "") << index;
}

TEST_F(MarkerModelTest, StatisticsWithOneValueShowNotAvailable)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    SMarkParams p = m.GetParams();
    p.bShowStatInfo = true;
    m.SetParams(&p);
    // The restart empties the statistics gathered so far, so exactly one value is in them. The
    // next feed goes without a restart and adds the second.
    Feed(Peak(100, -10), 0, kPoints, true); // a new run: one value per line
    m.UpdateList();
    EXPECT_EQ(m.GetTraceValueString(0), "Н/Д");
    Feed(Peak(100, -12), 0, kPoints); // a second value: min/mean/max/deviation
    m.UpdateList();
    const std::string text = m.GetTraceValueString(0);
    // Four figures are joined by three slashes. They appear only from the second value on, as one
    // value has no spread to show.
    EXPECT_EQ(std::count(text.begin(), text.end(), '/'), 3) << text;
}

TEST_F(MarkerModelTest, NamedValueOfAnUnknownTraceIsFalseAndNaN)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    // Starts at a valid number, so the NaN afterwards proves that the failed call has written to
    // it.
    double value = 0.0;
    EXPECT_FALSE(m.GetSeriesValue(value, "nope", dvtResponse));
    EXPECT_TRUE(std::isnan(value));
}

TEST_F(MarkerModelTest, RemovingATraceInFrontRelinksByName)
{
    AddTrace("A");
    AddTrace("B");
    AddTrace("C");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "C");
    SMarkParams p = m.GetParams();
    // Bits 3 and 4 belong to traces 1 and 2. Deleting trace 0 moves B and C down by one index, so
    // their bits must move to 2 and 3 along with them. Left alone, the mask would show C and a
    // trace that doesn't exist.
    p.uLineMask = 1 | (1u << 3) | (1u << 4); // B and C on, A off
    m.SetParams(&p);
    m.ValidateTracesList(false);
    diagram->SelectTrace(0);
    diagram->DeleteSelectedTraces();
    ASSERT_EQ(diagram->GetTraceCount(), 2u);
    EXPECT_EQ(m.SrcTrace(false), diagram->Trace("C"));
    EXPECT_EQ(m.GetParams().nTrace, 1);
    const std::uint64_t mask = m.GetParams().uLineMask;
    EXPECT_TRUE(mask & (1u << 2)); // B now at index 0
    EXPECT_TRUE(mask & (1u << 3)); // C now at index 1
}

// ---------------------------------------------------------------- faults mended

TEST_F(MarkerModelTest, HugeOrNegativeFractionCountsGiveBoundedPatterns)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    struct Case {
        std::int32_t fraction;
        std::string value;
    } cases[] = {{2000000000, "-20.000000000000000"}, {-5, "-20"}, {2, "-20.00"}};
    m.SetOnFreq(1.0, false, false); // point 0: -10 - 100 * 0.1
    for (const Case& c : cases) {
        SMarkParams p = m.GetParams();
        p.nValueFraction = c.fraction;
        m.SetParams(&p);
        // The limit of 0 to 15 decimals applies only when the text is made. 2000000000 is shown
        // with 15 decimals and -5 with none, but the record still returns the number that was set.
        EXPECT_EQ(m.GetParams().nValueFraction, c.fraction); // the record keeps what was set
        EXPECT_EQ(m.GetTraceValueString(0), c.value + " " + PLCore::GetUnitsString("dB")) << c.fraction;
    }
}

TEST_F(MarkerModelTest, FramePositionPlacesTheFrameAndANonNumberCountsAsFifty)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    const TRect r = diagram->GetChartWindowBounds();
    const int height = m.GetFrame().GetHeight();
    // The position is a percentage of the height left free by the frame. If the chart were 400
    // high and the frame 100, then 0 would put the top at the chart's top, 100 would put it 300
    // lower and 50 would put it 150 lower.
    struct Case {
        double pos;
        int top;
    } cases[] = {{0, r.top},
                 {100, r.bottom - height},
                 {50, static_cast<int>((r.bottom - r.top - height) * 0.5 + r.top)},
                 {kNaN, static_cast<int>((r.bottom - r.top - height) * 0.5 + r.top)},
                 {std::numeric_limits<double>::infinity(),
                  static_cast<int>((r.bottom - r.top - height) * 0.5 + r.top)}};
    for (const Case& c : cases) {
        // NaN and infinity can't be turned into a pixel, since converting them to int is
        // undefined, so they are treated as 50 before the calculation.
        SMarkParams p = m.GetParams();
        p.dFramePos = c.pos;
        m.SetParams(&p);
        m.RepaintFrame();
        EXPECT_EQ(m.GetFrame().GetTop(), c.top) << c.pos;
    }
}

TEST_F(MarkerModelTest, FrameWidthFollowsTheTextOnlyBeyondSixPixels)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    Frame& frame = m.GetFrame();
    // The width the text needs is its widest line plus 25. A width within 6 pixels of it is left
    // as it is, while one 7 pixels off in either direction is set to it, so slight changes of the
    // text don't make the frame jump.
    const int need = frame.Lines().GetMaxWidth() + 25;
    struct Case {
        int width;
        int expected;
    } cases[] = {{need + 5, need + 5}, {need - 6, need - 6}, {need + 7, need}, {need - 7, need}};
    for (const Case& c : cases) {
        frame.SetWidth(c.width);
        m.RepaintFrame();
        EXPECT_EQ(frame.GetWidth(), c.expected) << c.width;
    }
}

// ---------------------------------------------------------------- the layer

TEST_F(MarkerModelTest, LayerRevisionGrowsOnChangeOnly)
{
    CMarkerLayer& layer = Manager().Layer();
    TShape shape(&layer);
    // Taken after the shape is made, so that adding it to the layer isn't counted.
    const std::uint64_t before = layer.Revision();
    shape.SetBounds(shape.Left(), shape.Top(), shape.Width(), shape.Height());
    EXPECT_EQ(layer.Revision(), before);
    shape.SetBounds(1, 2, 3, 4);
    // One change of all four bounds counts as a single revision and not as four.
    EXPECT_EQ(layer.Revision(), before + 1);
    shape.BringToFront();
    // The end of the order is the front.
    EXPECT_EQ(layer.ZOrder().back(), shape.LayerId());
}

// Text metrics that count what they measure.
class CountingMetrics final : public ITextMetrics {
public:
    int TextWidth(const std::string& text, int) const override
    {
        // The interface's method is const, so the counter has to be mutable. Each character is 6
        // wide whatever the font size, which makes the widths below easy to work out.
        ++measured;
        return int(text.size()) * 6;
    }
    int TextHeight(const std::string&, int) const override { return 13; }
    mutable int measured = 0;
};

TEST_F(MarkerModelTest, LabelsAreMeasuredOnlyWhenTheirCaptionOrSizeChanges)
{
    CMarkerLayer& layer = Manager().Layer();
    CountingMetrics metrics;
    layer.SetMetrics(&metrics);
    TLabel label(&layer);
    label.SetCaption("4.5 GHz");
    EXPECT_EQ(label.Width(), 7 * 6);
    struct Case {
        const char* what;
        // The edits run one after another on the same label, so each starts from what the previous
        // ones left. Their order therefore matters.
        std::function<void()> edit;
        bool measured;
    };
    const Case cases[] = {
        {"hidden", [&] { label.SetVisible(false); }, false},
        {"shown", [&] { label.SetVisible(true); }, false},
        {"moved", [&] { label.SetBounds(10, 20, label.Width(), label.Height()); }, false},
        {"same caption", [&] { label.SetCaption("4.5 GHz"); }, false},
        {"coloured", [&] { label.Edit([](SLayerRecord& r) { r.Font.Color = clRed; }); }, false},
        {"new caption", [&] { label.SetCaption("-12 dBm"); }, true},
        {"larger font", [&] { label.Edit([](SLayerRecord& r) { r.Font.Size += 2; }); }, true},
        // A size set from outside is taken back to the caption's, known without measuring.
        {"resized", [&] { label.SetBounds(10, 20, 5, 5); }, false},
    };
    for (const Case& c : cases) {
        // The count has to tell whether the label was measured, as the width can't: both captions
        // have seven characters and the metrics ignore the font size, so it is 42 throughout.
        const int before = metrics.measured;
        c.edit();
        EXPECT_EQ(metrics.measured > before, c.measured) << c.what;
        EXPECT_EQ(label.Width(), int(label.Record().Caption.size()) * 6) << c.what;
        EXPECT_EQ(label.Height(), 13) << c.what;
    }
    // The layer holds only a pointer to the metrics, which are a local of this test, so it must
    // let go of them before they are destroyed.
    layer.SetMetrics(nullptr);
}

TEST_F(MarkerModelTest, LineListHeightAndKnobArrowsAndFlip)
{
    CMarkerLayer& layer = Manager().Layer();
    TShape shape(&layer);
    LineList list(&layer, &shape);
    TraceInterface* t = AddTrace("A");
    list.Traces[2] = t;
    list.Mask = 0b101;
    list.SetValueText(0, "x");
    list.SetValueText(2, "y");
    list.ShowLines();
    // Two lines of 13 with a gap of 3 above, between and below them: 3 * 3 + 2 * 13 = 35.
    EXPECT_EQ(list.GetHeight(), (2 + 1) * 3 + 2 * 13);
    EXPECT_TRUE(std::isnan(list.GetValue(3, nullptr)));
    const std::uint64_t before = layer.Revision();
    list.SetValueText(2, "y");
    // Setting the same text again isn't a change, so it must not count as a new revision of the
    // layer.
    EXPECT_EQ(layer.Revision(), before);

    Knob knob(&layer, 10, 19, 0, 0, "7");
    knob.SetArrows(true, false);
    EXPECT_EQ(knob.NameLabel().Caption(), "<-7");
    knob.SetArrows(false, true);
    knob.SetPos(100, 50);
    EXPECT_EQ(knob.NameLabel().Caption(), "->7");
    // The knob is 19 wide, so its middle is 19 / 2 = 9 in whole numbers. The label moves left by
    // the width of the arrow, which leaves the number itself where it would stand without one.
    EXPECT_EQ(knob.NameLabel().Left(), 100 + 19 / 2 + 1 - layer.TextWidth("->", 8));
    knob.SetArrows(false, false);
    EXPECT_EQ(knob.NameLabel().Caption(), "7");

    Frame frame(&layer, 40, 40, 200, 20);
    frame.Flip(false);
    EXPECT_EQ(frame.GetLeft(), 200 - 79);
    frame.Flip(false);
    // Two flips cancel each other, so the frame is back at the position it was made with.
    EXPECT_EQ(frame.GetLeft(), 200);
}

TEST_F(MarkerModelTest, RangeLineEntirelyLeftOfTheChartIsAStubAtTheLeftEdge)
{
    AddTrace("A");
    Feed(Peak(100, -10), 0, kPoints);
    CMarker& m = Placed(0, "A");
    // The whole search range lies below the chart's first stimulus of 1, so neither of its ends
    // has a place inside the chart.
    m.SetSeekRange(false, -500, -300); // the chart shows 1..401
    m.SetMode(mMaxPower);
    const TRect r = diagram->GetChartWindowBounds();
    ASSERT_TRUE(m.GetRangeLine().IsVisible());
    // The stub begins 6 pixels left of the chart and is 6 wide, so it ends exactly at the chart's
    // edge and covers none of the plot.
    EXPECT_EQ(m.GetRangeLine().GetLeft(), r.left - 6);
    EXPECT_EQ(m.GetRangeLine().GetWidth(), 6);
}

} // namespace
