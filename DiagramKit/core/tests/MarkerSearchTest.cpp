// The marker searches on fake traces: every case on a rising sweep and on the same points stored
// as a falling sweep, each with its own expected stimulus.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DiagramKit/DiagCommonLib.h"
#include "DiagramKit/MarkerSearch.h"
#include "SearchTraceFake.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/NaN.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

using TestSupport::kNaN;
// Stands in for a bound, level, divergence or excursion that has overflowed; the non-finite table
// uses it beside kNaN.
constexpr double kInf = std::numeric_limits<double>::infinity();
using Values = std::vector<double>;

// Stimuli 1, 2, ..., n, so the point of index i sits at i + 1. An expected stimulus of 4 in the
// table below therefore means index 3 on the rising sweep.
Values Steps(int n)
{
    Values x;
    for (int i = 1; i <= n; ++i)
        x.push_back(i);
    return x;
}

// Two NaNs count as equal because the tables write "no position" as kNaN, which == would never
// match. A NaN on one side only makes the difference NaN and the comparison false. For numbers the
// tolerance is relative to b but never tighter than 1e-12, so an expected 0 does not demand an
// exact result.
bool Same(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) ||
           std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

// The other builders start from this one, so a field they do not name keeps its SMarkParams
// default.
SMarkParams Params(EMarkMode mode)
{
    SMarkParams p;
    p.Mode = mode;
    return p;
}

SMarkParams Restricted(EMarkMode mode, double start, double stop)
{
    SMarkParams p = Params(mode);
    p.bFullRange = false;
    p.dRangeStart = start;
    p.dRangeStop = stop;
    return p;
}

SMarkParams Level(double level)
{
    SMarkParams p = Params(mLevelPower);
    p.dTargetLevel = level;
    return p;
}

// The mode picks the extremum the divergence is measured from: below a maximum, above a minimum.
// The side is a side in point order, which is why the falling sweep's answers for right and left
// are those of the rising sweep swapped.
SMarkParams Divergence(double divergence, bool right, EMarkMode mode = mMaxPower)
{
    SMarkParams p = Params(mode);
    p.dDivergence = divergence;
    p.bDivergenceRight = right;
    return p;
}

// n counts from 1: on the values 0, 10, 2, 8, 1, 9, 0 with excursion 3, the second maximum is the
// 8 at stimulus 4.
SMarkParams Adaptive(EMarkMode mode, int n, double excursion)
{
    SMarkParams p = Params(mode);
    p.ExtremeMode = xAdaptive;
    p.nExtremum = n;
    p.dExcursion = excursion;
    return p;
}

// Turns on the difference measurement. The values of the second trace come from the trace handed
// to CSearchView::Of, so a case with these parameters needs y2 filled in.
SMarkParams Delta(EMarkMode mode)
{
    SMarkParams p = Params(mode);
    p.bDeltaMeasure = true;
    p.nDeltaTrace = 1;
    return p;
}

// One row of the table. The points are written in rising order and SearchTraceFake::Make stores
// them falling on request. The two expected values differ where the answer depends on point order:
// of two equal maxima at 2 and 4, the rising sweep gives 2 and the falling one 4.
struct SearchCase {
    const char* name;
    Values x, y;
    Values y2; // second trace's values (empty: none)
    SMarkParams params;
    double rising;  // expected stimulus on the rising sweep
    double falling; // expected stimulus on the same points stored falling
};

// The maximum is -10 at stimulus 3, so a divergence of 3 looks for -13. To the right that lies
// between -12.5 at 5 and -14 at 6: 5 + 0.5 / 1.5 = 5.33, written as 6 - 1 / 1.5. To the left only
// the first point, -20, is low enough, and there the search gives the point's own stimulus 1
// instead of interpolating between 1 and 2.
const Values kDiv = {-20, -12, -10, -11, -12.5, -14, -16, -13.5};

// Further expected numbers, worked out. The V shape from 1.5 to 4.25 reads 4 at its lower end and
// 3.25 at its upper one, so 1.5 wins. The divergence of 2 above the minimum 0 at 3 is met between
// 1 at 4 and 5 at 5, hence 4.25; falling, it is met between 3 and 2, hence 2.33. The first
// difference row has d = -3, -1, 0.5, 3, which changes sign between 2 and 3 at 2 + 1 / 1.5;
// without a sign change, -5, -3, -1.5, -7 gives the point 3.
const SearchCase kCases[] = {
    {"maximum twice: the earlier point", Steps(5), {1, 5, 2, 5, 0}, {}, Params(mMaxPower), 2, 4},
    {"minimum twice: the earlier point", Steps(5), {3, 0, 2, 0, 4}, {}, Params(mMinPower), 2, 4},
    {"restricted rising: interpolated at hi",
     Steps(5),
     {10, 20, 30, 40, 50},
     {},
     Restricted(mMaxPower, 1.5, 3.5),
     3.5,
     3.5},
    {"restricted bounds given downwards",
     Steps(5),
     {10, 20, 30, 40, 50},
     {},
     Restricted(mMaxPower, 3.5, 1.5),
     3.5,
     3.5},
    {"restricted minimum at lo",
     Steps(5),
     {10, 20, 30, 40, 50},
     {},
     Restricted(mMinPower, 1.5, 3.5),
     1.5,
     1.5},
    {"V shape: the higher range end",
     Steps(5),
     {5, 3, 1, 3, 5},
     {},
     Restricted(mMaxPower, 1.5, 4.25),
     1.5,
     1.5},
    {"an end equal to a point does not win",
     Steps(5),
     {5, 3, 1, 3, 5},
     {},
     Restricted(mMaxPower, 2, 4),
     2,
     4},
    {"range clipped to the trace",
     Steps(5),
     {1, 2, 3, 4, 5},
     {},
     Restricted(mMaxPower, -10, 100),
     5,
     5},
    {"three crossings: the first in point order",
     Steps(6),
     {0, 2, 0, 2, 0, 2},
     {},
     Level(1),
     1.5,
     5.5},
    {"touching the level at a point", {0.1, 0.3, 0.7, 0.9}, {0, 3, 0, -1}, {}, Level(3), 0.3, 0.3},
    {"level on a flat segment", Steps(4), {0, 2, 2, 0}, {}, Level(2), 2, 3},
    {"level never met", Steps(4), {0, 1, 2, 1}, {}, Level(5), kNaN, kNaN},
    {"restricted level skips crossings outside",
     Steps(6),
     {0, 2, 0, 2, 0, 2},
     {},
     [] {
         // Needs both a range and a level, which no single builder sets. The level 1 is crossed at
         // 1.5, 2.5, 3.5, 4.5 and 5.5. The range from 2.2 drops the first, so the rising sweep
         // answers 2.5, while the falling one starts from the top and answers 5.5.
         SMarkParams p = Restricted(mLevelPower, 2.2, 6);
         p.dTargetLevel = 1;
         return p;
     }(),
     2.5,
     5.5},
    {"divergence 3 right: interpolated", Steps(8), kDiv, {}, Divergence(3, true), 6 - 1 / 1.5, 1},
    {"divergence 3 left: the last point of the range",
     Steps(8),
     kDiv,
     {},
     Divergence(3, false),
     1,
     6 - 1 / 1.5},
    {"divergence met exactly at a point",
     Steps(5),
     {-20, -10, -11, -13, -15},
     {},
     Divergence(3, true),
     4,
     1},
    {"divergence above a minimum",
     Steps(6),
     {9, 3, 0, 1, 5, 6},
     {},
     Divergence(2, true, mMinPower),
     5 - 0.75,
     2 + 1.0 / 3},
    {"divergence never reached",
     Steps(4),
     {-12, -10, -11, -12},
     {},
     Divergence(3, true),
     kNaN,
     kNaN},
    {"difference minimum: the first crossing",
     Steps(4),
     {0, 1, 2, 3},
     {3, 2, 1.5, 0},
     Delta(mMinPower),
     2 + 1 / 1.5,
     2 + 1 / 1.5},
    {"difference minimum without crossing: the smallest |d|",
     Steps(4),
     {0, 1, 2, 3},
     {5, 4, 3.5, 10},
     Delta(mMinPower),
     3,
     3},
    {"difference maximum: the largest |d|",
     Steps(4),
     {0, 1, 2, 3},
     {0, 5, 2, 3},
     Delta(mMaxPower),
     2,
     2},
    {"second maximum of a single peak",
     Steps(7),
     {0, 2, 8, 3, 0, 1, 0},
     {},
     Adaptive(mMaxPower, 2, 3),
     kNaN,
     kNaN},
    {"first maximum of a single peak",
     Steps(7),
     {0, 2, 8, 3, 0, 1, 0},
     {},
     Adaptive(mMaxPower, 1, 3),
     3,
     3},
    {"second maximum", Steps(7), {0, 10, 2, 8, 1, 9, 0}, {}, Adaptive(mMaxPower, 2, 3), 4, 4},
    {"second minimum", Steps(7), {0, 10, 2, 8, 1, 9, 0}, {}, Adaptive(mMinPower, 2, 3), 5, 3},
    {"no points", {}, {}, {}, Params(mMaxPower), kNaN, kNaN},
    {"one point", {2}, {7}, {}, Params(mMaxPower), 2, 2},
    {"one point, level", {2}, {7}, {}, Level(7), kNaN, kNaN},
    {"two points", Steps(2), {4, 3}, {}, Params(mMaxPower), 1, 1},
    {"two points, level", Steps(2), {4, 2}, {}, Level(3), 1.5, 1.5},
    {"three points", Steps(3), {4, 3, 9}, {}, Params(mMinPower), 2, 2},
    {"leading NaN stimuli",
     {kNaN, kNaN, 1, 2, 3, 4},
     {100, 100, 1, 5, 2, 0},
     {},
     Params(mMaxPower),
     2,
     2},
    {"leading NaN stimuli, restricted",
     {kNaN, kNaN, 1, 2, 3, 4},
     {100, 100, 1, 5, 2, 0},
     {},
     Restricted(mMaxPower, 2.5, 4),
     2.5,
     2.5},
    {"leading NaN stimuli, level",
     {kNaN, kNaN, 1, 2, 3, 4},
     {0, 10, 1, 5, 2, 0},
     {},
     Level(4),
     1.75,
     3 - 2.0 / 3},
    {"NaN values inside and at the ends: maximum",
     Steps(7),
     {kNaN, 1, kNaN, 7, kNaN, 3, kNaN},
     {},
     Params(mMaxPower),
     4,
     4},
    {"NaN values: minimum",
     Steps(7),
     {kNaN, 1, kNaN, 7, kNaN, 3, kNaN},
     {},
     Params(mMinPower),
     2,
     2},
    {"NaN values: a segment with a NaN end never matches",
     Steps(7),
     {kNaN, 1, kNaN, 7, kNaN, 3, kNaN},
     {},
     Level(5),
     kNaN,
     kNaN},
    {"NaN values: the walk passes over them",
     Steps(7),
     {-20, -10, kNaN, -11, kNaN, -14, -12},
     {},
     Divergence(3, true),
     6 - 2.0 / 3,
     1},
    {"NaN values: the walk left passes over them",
     Steps(7),
     {-20, -10, kNaN, -11, kNaN, -14, -12},
     {},
     Divergence(3, false),
     1,
     6 - 2.0 / 3},
    {"NaN values: the n-th extremum passes over them",
     Steps(9),
     {kNaN, 0, 10, kNaN, 7, 12, kNaN, 4, 9},
     {},
     Adaptive(mMaxPower, 1, 5),
     6,
     6},
    {"NaN values: restricted ends in a gap do not compete",
     Steps(5),
     {1, kNaN, 3, kNaN, 2},
     {},
     Restricted(mMaxPower, 1.5, 4.5),
     3,
     3},
};

// Runs each row twice, once per storage order, through the same view and search calls.
TEST(MarkerSearchTest, Table)
{
    for (const SearchCase& c : kCases) {
        for (const bool falling : {false, true}) {
            // A new capture for each run, so a report is charged to the row and direction that
            // caused it.
            AssertCapture asserts;
            auto t1 = SearchTraceFake::Make(c.x, c.y, falling);
            // Stays null for rows without y2, and the view is then built on one trace. Both traces
            // are owned here, outside the view, which is given plain pointers and has to be used
            // while they live.
            std::unique_ptr<SearchTraceFake> t2;
            if (!c.y2.empty())
                t2 = SearchTraceFake::Make(c.x, c.y2, falling);
            const CSearchView view = CSearchView::Of(t1.get(), t2.get());
            const SSearchResult r = MarkerSearch(view, c.params);
            const double expected = falling ? c.falling : c.rising;
            // Same instead of EXPECT_EQ, since rows without a position expect NaN.
            EXPECT_TRUE(Same(r.x, expected)) << c.name << (falling ? " (falling)" : " (rising)")
                                             << ": got " << r.x << ", expected " << expected;
            // Holds on rows without a position too; for the row without points it forces r.n to 0.
            EXPECT_LE(r.n, view.Count()) << c.name;
            EXPECT_TRUE(asserts.Expressions().empty()) << c.name;
        }
    }
}

// Leading points without a stimulus on a falling sweep (the points stored from high to low).
TEST(MarkerSearchTest, LeadingNaNStimuliOnAFallingSweep)
{
    AssertCapture asserts;
    // Stored directly in falling order with the two stimulus-less points in front. Their value 100
    // is far above the real maximum of 5, so a search that let them compete would not answer 2.
    SearchTraceFake t({kNaN, kNaN, 4, 3, 2, 1}, {100, 100, 0, 2, 5, 1});
    const CSearchView v = CSearchView::Of(&t);
    EXPECT_EQ(MarkerSearch(v, Params(mMaxPower)).x, 2);
    EXPECT_EQ(MarkerSearch(v, Restricted(mMaxPower, 2.5, 4)).x, 2.5); // the end 2.5 reads 3.5
    // Level 4 lies between 2 at stimulus 3 and 5 at stimulus 2, two thirds of the way down: 3 - 2
    // / 3.
    EXPECT_DOUBLE_EQ(MarkerSearch(v, Level(4)).x, 3 - 2.0 / 3);
    EXPECT_TRUE(asserts.Expressions().empty());
}

// The level search gives a point's own stimulus when the level is met there, not a sum that
// misses it by a rounding step.
TEST(MarkerSearchTest, LevelMetAtThePointAfterAnIntervalIsThatPointsStimulus)
{
    // Several levels, because whether a rounding error shows depends on the number. In each pass
    // the second point holds exactly the level, so the interval from 0.1 to 0.3 ends on it.
    for (const double level : {0.7, 1.3, 2.9}) {
        const Values x = {0.1, 0.3, 0.7, 1.1};
        const Values y = {0, level, 0, -1};
        SearchTraceFake t(x, y);
        const SSearchResult r = MarkerSearch(CSearchView::Of(&t), Level(level));
        // EXPECT_EQ on purpose: EXPECT_DOUBLE_EQ accepts a few units in the last place and would
        // hide the rounding step this test is about.
        EXPECT_EQ(r.x, 0.3) << level;
    }
}

// A restricted range on a falling sweep searches the segments that run into it as a rising
// sweep does: a crossing between the range end and the next point inside is found.
TEST(MarkerSearchTest, FallingSweepSearchesTheSegmentsAtTheRangeEnds)
{
    // Both bounds fall between points, so each range end lies inside a segment with one point
    // outside the range.
    SMarkParams p = Restricted(mLevelPower, 1.5, 4.5);
    p.dTargetLevel = 1;
    for (const bool falling : {false, true}) {
        // the only crossing lies at 4.25, between the range end 4.5 and point 4
        auto t = SearchTraceFake::Make(Steps(5), {0, 0, 0, 0, 4}, falling);
        // The values go from 0 at 4 to 4 at 5, so level 1 is met a quarter of the way, at 4.25. A
        // search that looked only at segments between points inside the range, 2 to 4, would see
        // nothing but zeros.
        EXPECT_DOUBLE_EQ(MarkerSearch(CSearchView::Of(t.get()), p).x, 4.25) << falling;
        auto u = SearchTraceFake::Make(Steps(5), {4, 0, 0, 0, 0},
                                       falling); // at 1.75, between 1.5 and point 2
        // The mirror case for the lower end: from 4 at stimulus 1 to 0 at stimulus 2, level 1 is
        // met three quarters of the way, at 1.75.
        EXPECT_DOUBLE_EQ(MarkerSearch(CSearchView::Of(u.get()), p).x, 1.75) << falling;
    }
}

// A restricted search with a second trace shorter than the first reads neither past its end.
TEST(MarkerSearchTest, RestrictedDifferenceNeverReadsPastTheShorterTrace)
{
    // The second trace is all zeros, so the difference equals the first trace's own values and the
    // expected behaviour is easy to follow in each mode.
    for (const bool falling : {false, true}) {
        for (const EMarkMode mode : {mMaxPower, mMinPower, mLevelPower}) {
            AssertCapture asserts;
            auto t1 = SearchTraceFake::Make(Steps(6), {1, 2, 3, 4, 5, 6}, falling);
            // The short trace shares its first stored point with the long one: stimulus 1 when
            // rising, 6 when falling. The shared points are thus 1 to 4 or 6 to 3, and one bound
            // of the range 1.5 to 5.5 lies beyond them in either direction.
            auto t2 = falling ? SearchTraceFake::Make({3, 4, 5, 6}, {0, 0, 0, 0}, true)
                              : SearchTraceFake::Make({1, 2, 3, 4}, {0, 0, 0, 0}, false);
            SMarkParams p = Restricted(mode, 1.5, 5.5);
            p.bDeltaMeasure = true;
            p.nDeltaTrace = 1;
            // Counts only in the level mode. The difference passes 3.5 between the points 3 and 4,
            // which both storage orders share, so a crossing exists.
            p.dTargetLevel = 3.5;
            const CSearchView view = CSearchView::Of(t1.get(), t2.get());
            // The view is as long as the shorter trace. ASSERT, because the checks below rest on
            // four points.
            ASSERT_EQ(view.Count(), 4u);
            const SSearchResult r = MarkerSearch(view, p);
            EXPECT_LE(r.n, 4u);
            EXPECT_TRUE(asserts.Expressions().empty())
                << mode << falling << ": " << asserts.Expressions().size() << " reports";
            // Staying inside the traces is not enough: the shared part still has to yield a
            // position.
            EXPECT_FALSE(std::isnan(r.x)) << mode << falling;
        }
    }
}

// Non-finite bounds, levels, divergences and excursions (automation and files can set them)
// give no position and never a read outside the trace.
TEST(MarkerSearchTest, NonFiniteParametersGiveNoPosition)
{
    // Each row spoils one parameter and leaves the rest usable. An infinite bound is refused
    // outright, unlike the finite range from -10 to 100 in the main table, which is clipped to the
    // trace.
    const struct {
        const char* name;
        SMarkParams p;
    } cases[] = {
        {"NaN range start", Restricted(mMaxPower, kNaN, 3)},
        {"NaN range stop", Restricted(mMaxPower, 2, kNaN)},
        {"infinite range stop", Restricted(mMaxPower, 2, kInf)},
        {"infinite range start", Restricted(mMinPower, -kInf, 3)},
        {"NaN level", Level(kNaN)},
        {"infinite level", Level(kInf)},
        {"NaN divergence", Divergence(kNaN, true)},
        {"infinite divergence", Divergence(-kInf, false)},
        {"NaN excursion", Adaptive(mMaxPower, 1, kNaN)},
        {"-infinite excursion", Adaptive(mMaxPower, 1, -kInf)},
    };
    for (const auto& c : cases) {
        for (const bool falling : {false, true}) {
            AssertCapture asserts;
            // A trace with clear peaks at 4 and 9, so a NaN answer comes from the parameter and
            // not from a lack of anything to find.
            auto t = SearchTraceFake::Make(Steps(6), {0, 4, 1, 9, 2, 0}, falling);
            const SSearchResult r = MarkerSearch(CSearchView::Of(t.get()), c.p);
            EXPECT_TRUE(std::isnan(r.x)) << c.name << falling << ": " << r.x;
            EXPECT_TRUE(asserts.Expressions().empty()) << c.name;
            unsigned found = 0;
            char kind = 0;
            // Only the excursion rows reach this: FindNextExtremum can be called without
            // MarkerSearch, so it has to refuse a non-finite excursion by itself.
            if (!std::isfinite(c.p.dExcursion))
                EXPECT_FALSE(
                    FindNextExtremum(CSearchView::Of(t.get()), found, kind, c.p.dExcursion, 0))
                    << c.name;
        }
    }
}

// Checks the single step on its own: from start, find the next point confirmed as an extremum
// because the values afterwards move back by more than the excursion.
TEST(MarkerSearchTest, FindNextExtremumTable)
{
    // Points and start are indices from 0. Kind 0 accepts either extremum, 1 asks for a maximum, 2
    // for a minimum, and kindOut tells which was found. In the first row the 10 falls back only 3
    // to 7, short of the excursion 5, while the 12 falls 8 to 4 and is returned as index 3. In the
    // second row the 4 rises by exactly 5 to 9, which is not enough; with 11 in the next but one
    // row it is. The index of a row with found false is not used.
    const struct {
        const char* name;
        Values y;
        double e;
        unsigned start;
        char kindIn;
        bool found;
        unsigned index;
        char kindOut;
    } cases[] = {
        {"the 10 is not confirmed, the 12 is", {0, 10, 7, 12, 4, 9}, 5, 0, 0, true, 3, 1},
        {"falling storage of the same values", {9, 4, 12, 7, 10, 0}, 5, 0, 0, true, 2, 1},
        {"a minimum wanted", {0, 10, 7, 12, 4, 9}, 5, 0, 2, false, 0, 2},
        {"a minimum wanted, confirmed", {0, 10, 7, 12, 4, 11}, 5, 0, 2, true, 4, 2},
        {"any kind: a dip first", {10, 2, 9, 1, 1}, 5, 0, 0, true, 1, 2},
        {"an extremum at start is never returned", {10, 2, 9, 1, 1}, 5, 0, 1, true, 2, 1},
        {"walking on from a found one", {0, 10, 2, 8, 1, 9, 0}, 3, 1, 1, true, 3, 1},
        {"a plateau: its last point", {0, 5, 5, 5, 0}, 2, 0, 1, true, 3, 1},
        {"excursion exactly reached is not enough", {0, 5, 0}, 5, 0, 1, false, 0, 1},
        {"NaN start: the walk begins at the first number",
         {kNaN, 0, 10, kNaN, 7, 12, kNaN, 4},
         5,
         0,
         0,
         true,
         5,
         1},
        {"NaN never confirms", {0, 10, kNaN, kNaN, 9}, 5, 0, 0, false, 0, 0},
        {"start past the points", {0, 10, 0}, 1, 5, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        AssertCapture asserts;
        SearchTraceFake t(Steps(static_cast<int>(c.y.size())), c.y);
        // 77 is an index no row has, so the check below can tell that a failed call left the
        // output alone.
        unsigned found = 77;
        char kind = c.kindIn;
        const bool ok = FindNextExtremum(CSearchView::Of(&t), found, kind, c.e, c.start);
        EXPECT_EQ(ok, c.found) << c.name;
        if (c.found)
            EXPECT_EQ(found, c.index) << c.name;
        else
            EXPECT_EQ(found, 77u) << c.name;
        // In the rows where nothing is found kindOut repeats kindIn: a failed call must not change
        // the kind either.
        EXPECT_EQ(kind, c.kindOut) << c.name;
        EXPECT_TRUE(asserts.Expressions().empty()) << c.name;
    }
}

// The view's neighbour look-up is FindNeighbourPoints on gap-free traces.
TEST(MarkerSearchTest, NeighboursAgreeWithFindNeighbourPoints)
{
    // Rising and falling sweeps, leading points without a stimulus, a single point, two points
    // each way, and a repeated stimulus. None has a gap in the middle, which the next test covers
    // for the view alone.
    const Values xs[] = {{1, 2, 3, 4, 5},
                         {5, 4, 3, 2, 1},
                         {kNaN, kNaN, 1, 2.5, 3, 7},
                         {kNaN, 9, 8, 6, 5},
                         {2},
                         {1, 3},
                         {3, 1},
                         {1, 2, 2, 3}};
    for (const Values& x : xs) {
        // The values are zeros because only the neighbour indices and the weight are compared.
        SearchTraceFake t(x, Values(x.size(), 0.0));
        const CSearchView v = CSearchView::Of(&t);
        // Steps of 0.25 are exact in binary, so q hits stimuli such as 2.5 exactly and does reach
        // 10. The run from -1 to 10 also goes past both ends of each sweep, whose stimuli lie
        // between 1 and 9.
        for (double q = -1; q <= 10; q += 0.25) {
            int a1, a2, b1, b2;
            double wa, wb;
            FindNeighbourPoints(&t, q, &a1, &a2, &wa);
            v.Neighbours(q, b1, b2, wb);
            EXPECT_EQ(a1, b1) << x.size() << " at " << q;
            EXPECT_EQ(a2, b2) << x.size() << " at " << q;
            // Same, because the two weights may also agree by both being NaN.
            EXPECT_TRUE(Same(wa, wb)) << x.size() << " at " << q;
        }
    }
}

// A gap inside the sweep: the neighbours are the nearest points that have a stimulus, not the
// adjacent indices.
TEST(MarkerSearchTest, NeighboursPassOverGapsWithoutReport)
{
    AssertCapture asserts;
    SearchTraceFake t({1, 2, kNaN, kNaN, 5, 6}, Values(6, 0.0));
    int i1, i2;
    double w;
    // 3.5 falls between stimulus 2 at index 1 and stimulus 5 at index 4, so the weight is (3.5 -
    // 2) / (5 - 2) = 0.5.
    CSearchView::Of(&t).Neighbours(3.5, i1, i2, w);
    EXPECT_EQ(i1, 1);
    EXPECT_EQ(i2, 4);
    EXPECT_DOUBLE_EQ(w, 0.5);
    // A NaN position has no neighbours: the first index becomes -1 and the weight NaN, again
    // without a report.
    CSearchView::Of(&t).Neighbours(kNaN, i1, i2, w);
    EXPECT_EQ(i1, -1);
    EXPECT_TRUE(std::isnan(w));
    EXPECT_TRUE(asserts.Expressions().empty());
}

} // namespace
