// The auto search of a dragged marker on a real diagram: the dips and peaks shown as layer
// triangles at the trace's pixels while the marker is dragged, the search it takes up on the
// release, the arrows of the extremum modes, and what ends the overlays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DiagramFixture.h"
#include "DiagramKit/ChartHotSpots.h"
#include "DiagramKit/Marker.h"
#include "Platform/Numbers.h"

namespace {

using namespace DiagramKit;
using DiagramKitTest::DiagramFixture;
using DiagramKitTest::FixedPlotGeometry;

constexpr unsigned kSearchPoints = 401; // stimulus 1..401

// Four periods of a sine of amplitude 10: peaks at points 25, 125, 225, 325 (stimulus 26,
// 126, 226, 326) and dips at 75, 175, 275, 375 (stimulus 76, 176, 276, 376).
std::vector<double> FourPeriods()
{
    std::vector<double> y(kSearchPoints);
    for (unsigned i = 0; i < kSearchPoints; ++i)
        y[i] = 10.0 * std::sin(2.0 * M_PI * i / 100.0);
    return y;
}

constexpr double kPeaks[] = {26, 126, 226, 326};
constexpr double kDips[] = {76, 176, 276, 376};

class MarkerAutoSearchTest : public DiagramKitTest::MarkerFixture {
protected:
    void SetUp() override
    {
        MarkerFixture::SetUp();
        ASSERT_TRUE(diagram->AddDataTrace());
        trace = diagram->GetTrace(0);
        trace->SetName("A");
        Feed(FourPeriods());
    }
    void Feed(std::vector<double> y)
    {
        std::vector<double> x(y.size());
        for (unsigned i = 0; i < y.size(); ++i)
            x[i] = 1.0 + i;
        channel.SetPointsCount(static_cast<int>(y.size()));
        channel.AddData(0, static_cast<int>(y.size()), x.data(), y.data(), nullptr, true);
    }
    // Marker 0, free at the stimulus, in that extremum mode with an excursion of 3.
    CMarker& Free(double stimulus, EExtremeMode mode)
    {
        CMarker& m = *Manager().Marker(0);
        EXPECT_EQ(m.LinkToTrace("A"), 0);
        m.SetActive(true);
        SMarkParams p = m.GetParams();
        p.ExtremeMode = mode;
        p.dExcursion = 3.0;
        p.Mode = mFrequency;
        p.dPosition = stimulus;
        m.SetParams(&p);
        m.SetOnFreq(stimulus, false, true);
        EXPECT_EQ(m.GetFreq(), stimulus);
        return m;
    }
    // The stimulus values the overlay records of that kind stand at, read back through the
    // trace's own mapping of their centres.
    std::vector<double> Shown(CMarker& m, int kind)
    {
        std::vector<double> out;
        for (CMarkerLayer::Id id : m.ExtremaRecords(kind)) {
            const SLayerRecord& r = Manager().Layer().Get(id);
            if (r.Visible)
                out.push_back(std::round(trace->CalcValueXPos(r.Left + r.Width / 2)));
        }
        return out;
    }
    void Press(CMarker& m, int button, unsigned shift = 0) { m.OnMouseDown(button, shift, 3, 3); }

    TraceInterface* trace = nullptr;
};

TEST_F(MarkerAutoSearchTest, PressShowsTrianglesAtTheExtremaUnderTheMarkersControls)
{
    for (EExtremeMode mode : {xSingle, xAdaptive}) {
        CMarker& m = Free(130, mode);
        const std::size_t before = Manager().Layer().Count();
        const auto series = diagram->GetChartModel()->Series().size();
        Press(m, SHotSpotMouse::Left);
        ASSERT_TRUE(m.IsAutoSearching()) << mode;
        ASSERT_EQ(m.ExtremaRecords(0).size(), 4u) << mode;
        ASSERT_EQ(m.ExtremaRecords(1).size(), 4u) << mode;
        EXPECT_EQ(Manager().Layer().Count(), before + 8) << mode;
        EXPECT_EQ(diagram->GetChartModel()->Series().size(), series) << "no series joins";
        const std::vector<CMarkerLayer::Id>& order = Manager().Layer().ZOrder();
        const auto z = [&](CMarkerLayer::Id id) {
            return std::find(order.begin(), order.end(), id) - order.begin();
        };
        const auto lowestControl = std::min({z(m.GetLine().Control().LayerId()),
                                             z(m.GetKnob().Control().LayerId()),
                                             z(m.GetFrame().Control().LayerId())});
        for (int kind = 0; kind < 2; ++kind) {
            const double* expected = kind == 0 ? kDips : kPeaks;
            for (std::size_t i = 0; i < 4; ++i) {
                const SLayerRecord& r = Manager().Layer().Get(m.ExtremaRecords(kind)[i]);
                const double x = expected[i];
                const double y = 10.0 * std::sin(2.0 * M_PI * (x - 1) / 100.0);
                EXPECT_TRUE(r.Visible);
                EXPECT_EQ(r.Kind, ELayerKind::Triangle);
                EXPECT_EQ(r.Direction, kind == 0 ? 1 : 0) << "dips point down, peaks up";
                EXPECT_EQ(r.BrushColor, 0x80FFFFu);
                EXPECT_FALSE(r.BrushClear);
                EXPECT_EQ(r.Left + r.Width / 2, trace->CalcPosValue(dvtStimulus, x)) << x;
                EXPECT_EQ(r.Top + r.Height / 2, trace->CalcPosValue(dvtResponse, y)) << x;
                EXPECT_LT(z(m.ExtremaRecords(kind)[i]), lowestControl) << "under the marker";
            }
        }
        m.AutoSearchAbort();
        EXPECT_EQ(Manager().Layer().Count(), before) << mode;
    }
}

TEST_F(MarkerAutoSearchTest, NoOverlaysWhereTheSearchHasNothingToShow)
{
    struct Case {
        const char* what;
        EExtremeMode mode;
        unsigned shift;
        unsigned points;
        bool hidden;
    } cases[] = {
        {"extremum snapping off", xOff, 0, kSearchPoints, false},
        {"Shift held", xSingle, SHotSpotMouse::Shift, kSearchPoints, false},
        {"three points", xSingle, 0, 3, false},
        {"the trace hidden", xSingle, 0, kSearchPoints, true},
    };
    for (const Case& c : cases) {
        std::vector<double> y = FourPeriods();
        y.resize(c.points);
        if (c.points < kSearchPoints)
            y = {1.0, 5.0, 2.0};
        Feed(y);
        CMarker& m = Free(2, c.mode);
        trace->SetVisible(!c.hidden);
        const std::size_t before = Manager().Layer().Count();
        Press(m, SHotSpotMouse::Left, c.shift);
        EXPECT_FALSE(m.IsAutoSearching()) << c.what;
        EXPECT_EQ(Manager().Layer().Count(), before) << c.what;
        m.OnMouseUp();
        trace->SetVisible(true);
        Feed(FourPeriods());
    }
}

TEST_F(MarkerAutoSearchTest, ReleaseTakesUpTheNearestExtremum)
{
    struct Case {
        EExtremeMode mode;
        double dropped;
        EMarkMode searched;
        bool fullRange;
        double lo, hi;
        int place;
        double at;
    } cases[] = {
        // xSingle: the band between the neighbouring extremes of the other kind.
        {xSingle, 130, mMaxPower, false, 76, 176, 0, 126},
        {xSingle, 170, mMinPower, false, 126, 226, 0, 176},
        {xSingle, 10, mMaxPower, false, 1, 76, 0, 26}, // no dip below: the trace's start
        // xAdaptive: the whole trace and the extremum's place.
        {xAdaptive, 230, mMaxPower, true, 1, 401, 3, 226},
        {xAdaptive, 380, mMinPower, true, 1, 401, 4, 376},
    };
    for (const Case& c : cases) {
        CMarker& m = Free(c.dropped, c.mode);
        const std::size_t before = Manager().Layer().Count();
        Press(m, SHotSpotMouse::Left);
        ASSERT_TRUE(m.IsAutoSearching());
        m.OnMouseUp();
        const SMarkParams p = m.GetParams();
        EXPECT_EQ(p.Mode, c.searched) << c.dropped;
        EXPECT_EQ(p.bFullRange, c.fullRange) << c.dropped;
        EXPECT_EQ(p.dRangeStart, c.lo) << c.dropped;
        EXPECT_EQ(p.dRangeStop, c.hi) << c.dropped;
        if (c.mode == xAdaptive)
            EXPECT_EQ(p.nExtremum, c.place) << c.dropped;
        EXPECT_EQ(m.GetFreq(), c.at) << c.dropped;
        EXPECT_FALSE(m.IsAutoSearching());
        EXPECT_EQ(Manager().Layer().Count(), before) << "the overlays are gone";
        // A searching marker pressed again moves freely until the release.
        Press(m, SHotSpotMouse::Left);
        EXPECT_EQ(m.GetParams().Mode, mFrequency);
        m.AutoSearchAbort();
    }
}

TEST_F(MarkerAutoSearchTest, DragMovesFreelyAndTheDropPointChoosesTheExtremum)
{
    CMarker& m = Free(130, xSingle);
    const int x0 = m.GetLine().GetLeft();
    m.OnMouseDown(SHotSpotMouse::Left, 0, 5, 5);
    // Dragged right until the line stands near the peak at 226.
    const int dx = trace->CalcPosValue(dvtStimulus, 222) - x0;
    m.OnMouseMove(SHotSpotMouse::Left, 0, 5 + dx, 5, true);
    EXPECT_TRUE(m.IsAutoSearching());
    EXPECT_NEAR(m.GetFreq(), 222, 1.0);
    m.OnMouseUp();
    EXPECT_EQ(m.GetParams().Mode, mMaxPower);
    EXPECT_EQ(m.GetFreq(), 226);
    EXPECT_EQ(m.GetParams().dRangeStart, 176);
    EXPECT_EQ(m.GetParams().dRangeStop, 276);
}

TEST_F(MarkerAutoSearchTest, AnyPressAbortsAndNewDataRefillsTheOverlays)
{
    CMarker& m = Free(130, xSingle);
    Press(m, SHotSpotMouse::Left);
    EXPECT_EQ(Shown(m, 1), std::vector<double>(std::begin(kPeaks), std::end(kPeaks)));
    // A sweep with two periods arrives during the drag: the overlays follow it.
    std::vector<double> y(kSearchPoints);
    for (unsigned i = 0; i < kSearchPoints; ++i)
        y[i] = 10.0 * std::sin(2.0 * M_PI * i / 200.0);
    Feed(y);
    EXPECT_EQ(Shown(m, 1), (std::vector<double>{51, 251}));
    EXPECT_EQ(Shown(m, 0), (std::vector<double>{151, 351}));
    // A right press ends them without a search.
    const SMarkParams before = m.GetParams();
    Press(m, SHotSpotMouse::Right);
    EXPECT_FALSE(m.IsAutoSearching());
    EXPECT_TRUE(m.ExtremaRecords(0).empty());
    EXPECT_TRUE(m.ExtremaRecords(1).empty());
    m.OnMouseUp();
    EXPECT_EQ(m.GetParams().Mode, before.Mode) << "a release after the abort searches nothing";
}

TEST_F(MarkerAutoSearchTest, OverlaysFollowTheAxesWhenThePlotChanges)
{
    CMarker& m = Free(130, xSingle);
    Press(m, SHotSpotMouse::Left);
    const SLayerRecord first = Manager().Layer().Get(m.ExtremaRecords(1)[1]);
    // A narrower plot: the manager places the layer again.
    geometry->SetRect(TRect{60, 20, 300, 200});
    Manager().Repaint();
    const SLayerRecord now = Manager().Layer().Get(m.ExtremaRecords(1)[1]);
    EXPECT_NE(now.Left, first.Left);
    EXPECT_EQ(now.Left + now.Width / 2, trace->CalcPosValue(dvtStimulus, 126));
    EXPECT_EQ(now.Top + now.Height / 2, trace->CalcPosValue(dvtResponse, 10.0));
}

TEST_F(MarkerAutoSearchTest, ArrowsOfTheExtremumModesStepThroughTheExtrema)
{
    // xSingle on the peak at 126 (band 76..176): Right goes to the range's end, where the dip
    // at 176 is the nearest; Left from there to the peak at 126 again.
    CMarker& single = Free(130, xSingle);
    Press(single, SHotSpotMouse::Left);
    single.OnMouseUp();
    ASSERT_EQ(single.GetFreq(), 126);
    int key = 39;
    Manager().KeyDown(key, 0);
    EXPECT_EQ(single.GetParams().Mode, mMinPower);
    EXPECT_EQ(single.GetFreq(), 176);
    EXPECT_FALSE(single.IsAutoSearching());
    key = 37;
    Manager().KeyDown(key, 0);
    EXPECT_EQ(single.GetParams().Mode, mMaxPower);
    EXPECT_EQ(single.GetFreq(), 126);

    // xAdaptive on the second peak: Right steps to the third and fourth, then stays at the
    // fourth (nExtremum lowered to the four listed); Left steps back, never below the first.
    CMarker& adaptive = Free(130, xAdaptive);
    Press(adaptive, SHotSpotMouse::Left);
    adaptive.OnMouseUp();
    ASSERT_EQ(adaptive.GetParams().nExtremum, 2);
    struct Step {
        int key;
        int place;
        double at;
    } steps[] = {{39, 3, 226}, {39, 4, 326}, {39, 4, 326}, {37, 3, 226},
                 {37, 2, 126}, {37, 1, 26},  {37, 1, 26}};
    for (const Step& s : steps) {
        key = s.key;
        Manager().KeyDown(key, 0);
        EXPECT_EQ(adaptive.GetParams().nExtremum, s.place) << s.key << " " << s.at;
        EXPECT_EQ(adaptive.GetFreq(), s.at) << s.key;
        EXPECT_FALSE(adaptive.IsAutoSearching());
    }
}

} // namespace
