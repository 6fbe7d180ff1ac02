// The placement of a marker on its traces (the target, discrete snapping, the range correction,
// the on-range tolerance, the synchronisation index, the end of a one-shot search) and the
// choice of a drag's auto search.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "DiagramKit/MarkerSearch.h"
#include "SearchTraceFake.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/NaN.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

using TestSupport::kNaN;
using Values = std::vector<double>;

// Builds a marker on trace 0 that sits at a given stimulus. Mode keeps its default, mFrequency, so
// PlaceMarker starts from dPosition instead of looking for a target.
SMarkParams Free(double position, bool discrete)
{
    SMarkParams p;
    p.nTrace = 0;
    p.dPosition = position;
    p.bDiscrete = discrete;
    return p;
}

// Turns the free marker into a searching one. Its position of 0 lies below the first stimulus, 1,
// of the traces used here, so a search that wrongly fell back on dPosition would show up in the
// result.
SMarkParams Search(EMarkMode mode, bool discrete)
{
    SMarkParams p = Free(0, discrete);
    p.Mode = mode;
    return p;
}

// NaN stands for "no position" and compares unequal even to itself, so a plain equality check
// would fail in the cases that expect none. Other values must match to the last bit, with no
// tolerance.
bool SameExactly(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// A trace whose range runs past its points and that still answers there (its ResponseByX holds
// the last value), so a restricted search can end beyond the last point.
class PastTheEndTrace : public SearchTraceFake {
public:
    using SearchTraceFake::SearchTraceFake;
    double ResponseByX(EDataValueType kind, double x, bool source, bool* exact) override
    {
        // 100 exceeds the greatest point value in the test, 40, so a maximum search whose range
        // passes 4 ends beyond the last point. This branch leaves *exact unwritten.
        if (x > 4)
            return 100;
        return SearchTraceFake::ResponseByX(kind, x, source, exact);
    }
};

TEST(MarkerPlacementTest, TargetTable)
{
    const Values x = {1, 2, 3, 4};
    const Values rising = {10, 20, 30, 40};
    const Values level = {0, 5, 6, 9}; // one crossing of 4, at 1.8
    // Starts out discrete, so level 4 finds no position: its crossing at 1 + 4/5 = 1.8 is not a
    // point. Level 5 is met exactly at stimulus 2. The non-discrete case below switches the flag
    // off to get 1.8 itself.
    const auto levelParams = [](double t) {
        SMarkParams p = Search(mLevelPower, true);
        p.dTargetLevel = t;
        return p;
    };
    // On the rising trace a restricted maximum lies at the upper limit. With 1.5 to 3.4 it snaps
    // from 3.4 to 3. With 1.5 to 3.6 it would snap to 4, outside the range, so the neighbour 3 is
    // taken. With 2.3 to 2.6 both neighbours, 2 and 3, lie outside and no position is left.
    const auto restricted = [](EMarkMode mode, double lo, double hi) {
        SMarkParams p = Search(mode, true);
        p.bFullRange = false;
        p.dRangeStart = lo;
        p.dRangeStop = hi;
        return p;
    };
    const struct {
        const char* name;
        Values y;
        SMarkParams p;
        double expected; // the same on both sweeps: snapping goes by stimulus
    } cases[] = {
        {"free, nearer the lower point", rising, Free(2.3, true), 2},
        {"free, nearer the higher point", rising, Free(2.7, true), 3},
        {"free, half-way: the second point", rising, Free(2.5, true), 3},
        {"free, at a point", rising, Free(3, true), 3},
        {"free, at the first point", rising, Free(1, true), 1},
        {"free, at the last point", rising, Free(4, true), 4},
        {"free, not discrete: kept", rising, Free(2.3, false), 2.3},
        {"free beyond the last point keeps its stimulus", rising, Free(7, true), 7},
        {"free before the first point keeps its stimulus", rising, Free(-1, true), -1},
        {"level between two points: none", level, levelParams(4), kNaN},
        {"level met at a point", level, levelParams(5), 2},
        {"level, not discrete: between points", level,
         [&] {
             SMarkParams p = levelParams(4);
             p.bDiscrete = false;
             return p;
         }(),
         1.8},
        {"maximum snapped to a point", rising, Search(mMaxPower, true), 4},
        {"restricted maximum at hi snaps down inside", rising, restricted(mMaxPower, 1.5, 3.4), 3},
        {"restricted maximum snapped above hi comes back to xa", rising,
         restricted(mMaxPower, 1.5, 3.6), 3},
        {"restricted minimum snapped below lo goes to xb", rising, restricted(mMinPower, 1.4, 3.5),
         2},
        {"restricted: neither neighbour inside", rising, restricted(mMaxPower, 2.3, 2.6), kNaN},
    };
    // Each case runs on both sweep directions with one expected value, so a choice made by index
    // instead of by stimulus would fail on the falling sweep.
    for (const auto& c : cases) {
        for (const bool falling : {false, true}) {
            // Must exist before PlaceMarker runs, so that assertions raised during the call are
            // recorded. A fresh one for each pass keeps cases apart.
            AssertCapture asserts;
            auto t = SearchTraceFake::Make(x, c.y, falling);
            const SMarkerPlacement r = PlaceMarker(c.p, kNaN, false, t.get(), nullptr);
            // placed holds even where the expected position is NaN: it tells that the marker was
            // processed, not that a target was found.
            EXPECT_TRUE(r.placed) << c.name;
            EXPECT_TRUE(SameExactly(r.current, c.expected))
                << c.name << (falling ? " (falling)" : "") << ": got " << r.current;
            EXPECT_TRUE(asserts.Expressions().empty()) << c.name;
        }
    }
}

TEST(MarkerPlacementTest, ASearchEndingBeyondTheLastPointGetsNoPositionInDiscreteMode)
{
    PastTheEndTrace t({1, 2, 3, 4}, {10, 20, 30, 40});
    t.stop = 6; // the sweep's range runs on past the points received
    SMarkParams p = Search(mMaxPower, false);
    p.bFullRange = false;
    p.dRangeStart = 2;
    p.dRangeStop = 5;
    // Without snapping the marker may stand at 5, where the trace answers 100, although the last
    // point is at 4.
    EXPECT_EQ(PlaceMarker(p, kNaN, false, &t, nullptr).current, 5);
    // Snapping needs points around the position, and 5 has none above it. Unlike a free marker
    // beyond the points, which keeps its stimulus, a searching one loses its position.
    p.bDiscrete = true;
    const SMarkerPlacement r = PlaceMarker(p, kNaN, false, &t, nullptr);
    EXPECT_TRUE(std::isnan(r.current));
    EXPECT_FALSE(r.onRange);
    // The counter is reset although the previous position was NaN as well: a search that ends
    // without a position resets it regardless of what came before.
    EXPECT_TRUE(r.resetCounter);
}

TEST(MarkerPlacementTest, OnRangeToleranceAtBothEnds)
{
    // The cases bracket the tolerance at both ends of the range 1 to 4: a position 0.5e-5 outside
    // still counts as on range, one 2e-5 outside does not.
    const struct {
        double position;
        bool onRange;
    } cases[] = {
        {4 + 0.5e-5, true}, {4 + 2e-5, false}, {1 - 0.5e-5, true}, {1 - 2e-5, false}, {2.5, true}};
    for (const bool falling : {false, true})
        for (const auto& c : cases) {
            auto t = SearchTraceFake::Make({1, 2, 3, 4}, {0, 1, 2, 3}, falling);
            const SMarkerPlacement r =
                PlaceMarker(Free(c.position, false), kNaN, false, t.get(), nullptr);
            // The tolerance affects only the onRange flag. The position is not pulled back to the
            // end of the range.
            EXPECT_EQ(r.current, c.position);
            EXPECT_EQ(r.onRange, c.onRange) << c.position << falling;
        }
}

TEST(MarkerPlacementTest, SyncIndexTable)
{
    // i1 is the neighbour with the lower stimulus on both sweeps. At 2.5 that is stimulus 2, which
    // has index 1 when rising and index 2 when falling. At 2.3 the weight is neither 0, 0.5 nor 1,
    // so the result is -1.
    const struct {
        double position;
        int rising; // i1 at weight 1 or 0.5, i2 at 0, none otherwise
        int falling;
    } cases[] = {
        {2, 1, 2},   // at a point: weight 1 (rising i1 = 1; falling i1 = 2)
        {1, 0, 3},   // the first point of the rising sweep (weight 1), the last of the falling
        {4, 3, 0},   // the last point of the rising sweep (weight 0 at i2)
        {2.5, 1, 2}, // half-way: weight 0.5, i1
        {2.3, -1, -1}, {7, 3, 0}, // beyond the points: one end point, weight 0.5
    };
    for (const auto& c : cases)
        for (const bool falling : {false, true}) {
            auto t = SearchTraceFake::Make({1, 2, 3, 4}, {0, 1, 2, 3}, falling);
            const SMarkerPlacement r =
                PlaceMarker(Free(c.position, false), kNaN, true, t.get(), nullptr);
            EXPECT_EQ(r.syncIndex, falling ? c.falling : c.rising) << c.position << falling;
            SMarkParams known = Free(c.position, false);
            // A synchronisation point that is already set suppresses the index even when the
            // caller asks for it. The check after this one covers a caller that does not ask.
            known.nSyncPoint = 2;
            EXPECT_EQ(PlaceMarker(known, kNaN, true, t.get(), nullptr).syncIndex, -1);
            EXPECT_EQ(PlaceMarker(Free(c.position, false), kNaN, false, t.get(), nullptr).syncIndex,
                      -1);
        }
}

TEST(MarkerPlacementTest, CounterFrameAndOneShot)
{
    SearchTraceFake t({1, 2, 3, 4}, {0, 7, 2, 3});
    // A free marker that stays put repaints its frame only and keeps its counter.
    SMarkerPlacement r = PlaceMarker(Free(2, false), 2, false, &t, nullptr);
    EXPECT_TRUE(r.frameOnly);
    EXPECT_FALSE(r.resetCounter);
    // A move from 2 to 3 needs more than the frame repainted, but a free marker keeps its counter
    // even then.
    r = PlaceMarker(Free(3, false), 2, false, &t, nullptr);
    EXPECT_FALSE(r.frameOnly);
    EXPECT_FALSE(r.resetCounter);
    // A searching marker resets the counter when it moves or loses its target.
    SMarkParams max = Search(mMaxPower, false);
    // The greatest value, 7, is at stimulus 2, where the marker already stands. The counter is
    // kept, yet frameOnly stays false, unlike for a free marker that has not moved.
    r = PlaceMarker(max, 2, false, &t, nullptr);
    EXPECT_EQ(r.current, 2);
    EXPECT_FALSE(r.frameOnly);
    EXPECT_FALSE(r.resetCounter);
    EXPECT_FALSE(r.endSearch);
    EXPECT_TRUE(PlaceMarker(max, 3, false, &t, nullptr).resetCounter);
    // Finding a target from no previous position does not count as a move, so the counter is kept.
    EXPECT_FALSE(PlaceMarker(max, kNaN, false, &t, nullptr).resetCounter);
    SMarkParams level = Search(mLevelPower, false);
    // 50 is above the greatest value, 7, so the level is not met anywhere and the marker loses its
    // position.
    level.dTargetLevel = 50;
    r = PlaceMarker(level, 2, false, &t, nullptr);
    EXPECT_TRUE(std::isnan(r.current));
    EXPECT_TRUE(r.resetCounter);
    EXPECT_FALSE(r.onRange);
    // A one-shot maximum finds the maximum once and ends in mFrequency.
    max.bTracking = false;
    r = PlaceMarker(max, kNaN, false, &t, nullptr);
    EXPECT_EQ(r.current, 2);
    EXPECT_TRUE(r.endSearch);
    SMarkParams freeOnce = Free(3, false);
    // Switching tracking off ends only a real search. A free marker has none to end, so endSearch
    // stays false.
    freeOnce.bTracking = false;
    EXPECT_FALSE(PlaceMarker(freeOnce, kNaN, false, &t, nullptr).endSearch);
}

TEST(MarkerPlacementTest, NothingIsPlacedWithoutPoints)
{
    SearchTraceFake t({1, 2, 3}, {0, 1, 2});
    SearchTraceFake empty({}, {});
    SMarkParams p = Search(mMaxPower, false);
    p.bTracking = false;
    // An empty second trace prevents placement even though the first has points, while a null
    // second trace merely means there is none. The previous position 2 is passed in to show that
    // an unplaced marker does not reset its counter.
    for (const auto& [first, second] :
         {std::pair<TraceInterface*, TraceInterface*>{&empty, nullptr},
          {&t, &empty},
          {nullptr, nullptr}}) {
        const SMarkerPlacement r = PlaceMarker(p, 2, false, first, second);
        EXPECT_FALSE(r.placed);
        EXPECT_FALSE(r.resetCounter);
        EXPECT_TRUE(r.endSearch); // the one-shot search ends all the same
    }
    // A second trace without the difference measurement takes no part in the search.
    SearchTraceFake other({1, 2, 3}, {100, -100, 0});
    EXPECT_EQ(PlaceMarker(p, kNaN, false, &t, &other).current, 3);
    // The search now runs on the first trace minus the second: 0 - 100 = -100, 1 + 100 = 101 and 2
    // - 0 = 2, so the maximum moves from 3 to 2. Subtracting the other way round would put it at
    // 1.
    p.bDeltaMeasure = true;
    p.nDeltaTrace = 1;
    EXPECT_EQ(PlaceMarker(p, kNaN, false, &t, &other).current, 2);
}

// ---------------------------------------------------------------- auto search

// Peaks at 2, 4, 6 and dips at 3, 5 (the last value is not confirmed).
const Values kWaveX = {1, 2, 3, 4, 5, 6, 7};
const Values kWaveY = {0, 10, 2, 8, 1, 9, 0};

TEST(AutoSearchTest, ExtremaLists)
{
    for (const bool falling : {false, true}) {
        auto t = SearchTraceFake::Make(kWaveX, kWaveY, falling);
        // The lists follow the order of the points in the trace, so a falling sweep gives them
        // from high to low stimulus. Each index refers to that same order, which the checks
        // against values and stimuli rely on.
        const SExtremaLists lists = AutoSearchExtrema(t.get(), 3);
        std::vector<double> minima, maxima;
        for (const SExtremum& e : lists.minima) {
            minima.push_back(e.x);
            EXPECT_EQ(e.y, t->values[e.index]);
            EXPECT_EQ(e.x, t->stimuli[e.index]);
        }
        for (const SExtremum& e : lists.maxima)
            maxima.push_back(e.x);
        EXPECT_EQ(minima, falling ? Values({5, 3}) : Values({3, 5}));
        EXPECT_EQ(maxima, falling ? Values({6, 4, 2}) : Values({2, 4, 6}));
    }
    // The peak in the middle of three points is not listed, but the same peak followed by a fourth
    // point is, as index 1, stimulus 2, value 10.
    SearchTraceFake three({1, 2, 3}, {0, 10, 0});
    const SExtremaLists none = AutoSearchExtrema(&three, 1);
    EXPECT_TRUE(none.minima.empty());
    EXPECT_TRUE(none.maxima.empty());
    SearchTraceFake four({1, 2, 3, 4}, {0, 10, 0, 0});
    EXPECT_EQ(AutoSearchExtrema(&four, 1).maxima, std::vector<SExtremum>({{1, 2, 10}}));
}

TEST(AutoSearchTest, ChoiceTable)
{
    SearchTraceFake t(kWaveX, kWaveY);
    const SExtremaLists lists = AutoSearchExtrema(&t, 3);
    // By default Mode is mFrequency, meaning no search is chosen yet, and the nearest extremum
    // decides between minimum and maximum. Passing a search mode tests that an existing choice is
    // kept.
    const auto with = [](EExtremeMode mode, int n = 0, EMarkMode m = mFrequency) {
        SMarkParams p;
        p.ExtremeMode = mode;
        p.nExtremum = n;
        p.Mode = m;
        return p;
    };
    // xSingle limits the search to the band between the neighbouring extrema of the opposite kind:
    // 3.4 is nearest the dip at 3, so the band runs from peak 2 to peak 4. xAdaptive searches the
    // full range and counts places from 1: 5.9 is nearest the peak at 6, the third one. With a
    // search mode already set, the current position is ignored: at 3, on a dip, mMaxPower stays.
    const struct {
        const char* name;
        SMarkParams p;
        double current;
        EMarkMode mode;
        bool fullRange;
        double lo, hi;
        int n;
    } cases[] = {
        {"nearest: a dip", with(xSingle), 3.4, mMinPower, false, 2, 4, 0},
        {"tie between a dip and a peak: the dips are listed first", with(xSingle), 2.5, mMinPower,
         false, 2, 4, 0},
        {"at a peak: its band", with(xSingle), 4, mMaxPower, false, 3, 5, 0},
        {"band without a dip below: the trace start", with(xSingle), 1.9, mMaxPower, false, 1, 3,
         0},
        {"band without a dip above: the trace end", with(xSingle), 6.2, mMaxPower, false, 5, 7, 0},
        {"adaptive: the place of the nearest", with(xAdaptive), 5.9, mMaxPower, true, 1, 7, 3},
        {"adaptive: the place of a dip", with(xAdaptive), 3.2, mMinPower, true, 1, 7, 1},
        {"adaptive: nExtremum lowered to the dips listed", with(xAdaptive, 5, mMinPower), 6,
         mMinPower, true, 1, 7, 2},
        {"adaptive: nExtremum lowered to the peaks listed", with(xAdaptive, 9, mMaxPower), 3,
         mMaxPower, true, 1, 7, 3},
        {"adaptive: a lower nExtremum kept", with(xAdaptive, 2, mMaxPower), 3, mMaxPower, true, 1,
         7, 2},
    };
    for (const auto& c : cases) {
        // AutoSearchChoose writes its choice into the parameters, so it works on a copy of the
        // constant table entry.
        SMarkParams p = c.p;
        ASSERT_TRUE(AutoSearchChoose(lists, c.current, 1, 7, p)) << c.name;
        EXPECT_EQ(p.Mode, c.mode) << c.name;
        EXPECT_EQ(p.bFullRange, c.fullRange) << c.name;
        EXPECT_EQ(p.dRangeStart, c.lo) << c.name;
        EXPECT_EQ(p.dRangeStop, c.hi) << c.name;
        EXPECT_EQ(p.nExtremum, c.n) << c.name;
    }
}

TEST(AutoSearchTest, NoTargetOrOffLeavesTheParameters)
{
    SearchTraceFake t(kWaveX, kWaveY);
    const SExtremaLists lists = AutoSearchExtrema(&t, 3);
    // The same parameters go through all three refused calls, so the checks at the end would
    // reveal a change made by any of them. The range end passed in is 7, which differs from the
    // default 40000.
    SMarkParams p;
    p.ExtremeMode = xOff;
    EXPECT_FALSE(AutoSearchChoose(lists, 3, 1, 7, p));
    p.ExtremeMode = xSingle;
    EXPECT_FALSE(AutoSearchChoose(SExtremaLists{}, 3, 1, 7, p));
    // NaN has no distance to compare, so no extremum is nearest to it and the choice is refused
    // although the lists are filled.
    EXPECT_FALSE(AutoSearchChoose(lists, kNaN, 1, 7, p));
    EXPECT_TRUE(p.bFullRange);
    EXPECT_EQ(p.dRangeStop, 40000.0);
    EXPECT_EQ(p.Mode, mFrequency);
}

} // namespace
