// The view of a real trace read from its series arrays gives what TraceInterface::Value gives:
// the same points and the same search results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "DiagramKit/MarkerSearch.h"
#include "DiagramKitTestSupport/FakeDiagram.h"
#include "DiagramKitTestSupport/TestFilters.h"
#include "TestSupport/AssertCapture.h"
#include "TestSupport/NaN.h"

namespace {

using namespace DiagramKit;
using namespace DiagramKitTest;

using TestSupport::kNaN;

// Compares bits, not closeness: both ways of reading must deliver the very same number, so even
// 0.0 and -0.0 differ here. NaNs are matched first, since two of them may carry different bits.
bool Identical(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// 201 points from 1 GHz in 1 MHz steps: a response with several peaks and dips.
void Feed(CTrace& trace, const std::vector<int>& gaps = {}, double offset = 0)
{
    // The curve is a slow sine of 8 with a faster cosine of 3 around -20, which gives several
    // extrema of different height. Point 0 is -20 + 0 + 3 = -17 for any offset, a number a later
    // test relies on. The offset adds a still slower sine, so two traces fed with different
    // offsets do not differ by a constant.
    std::vector<double> x, y;
    for (int i = 0; i < 201; ++i) {
        x.push_back(1e9 + i * 1e6);
        double v =
            -20 + 8 * std::sin(i * 0.13) + 3 * std::cos(i * 0.71) + offset * std::sin(i * 0.05);
        // A gap replaces the value only; the point keeps its stimulus.
        for (const int g : gaps)
            if (g == i)
                v = kNaN;
        y.push_back(v);
    }
    trace.SetStimulusRange(x.front(), x.back());
    HandBlock(trace, true, 201, 0, x, y);
}

// Six searches for each of the three modes, 18 in all.
std::vector<SMarkParams> SearchParams()
{
    std::vector<SMarkParams> all;
    for (const EMarkMode mode : {mMaxPower, mMinPower, mLevelPower}) {
        // One object is changed step by step and copied at each push, so an entry carries every
        // setting made before it. The last entry of a mode, for example, has the full range, a
        // divergence of 4 to the right and the second extremum with excursion 3. Moving a line
        // changes all entries after it.
        SMarkParams p;
        p.Mode = mode;
        p.dTargetLevel = -15;
        all.push_back(p);
        p.bFullRange = false;
        // Both bounds lie between points, 30.5 and 157.7 steps from the start, so the values at
        // the range ends have to be interpolated.
        p.dRangeStart = 1.0305e9;
        p.dRangeStop = 1.1577e9;
        all.push_back(p);
        p.dDivergence = 4;
        all.push_back(p);
        p.bDivergenceRight = true;
        all.push_back(p);
        p.bFullRange = true;
        all.push_back(p);
        p.ExtremeMode = xAdaptive;
        p.nExtremum = 2;
        p.dExcursion = 3;
        all.push_back(p);
    }
    return all;
}

// Builds both views on the same traces and requires equal points first, then equal results for
// each search. The arrays argument says whether the fast view is expected to read the arrays, so a
// silent fall back to Value would fail. An ASSERT leaves only this function; the calling test goes
// on.
void ExpectSameView(TraceInterface* t1, TraceInterface* t2, bool arrays, const char* name)
{
    const CSearchView fast = CSearchView::Of(t1, t2);
    const CSearchView slow = CSearchView::ThroughValue(t1, t2);
    EXPECT_EQ(fast.ReadsArrays(0), arrays) << name;
    EXPECT_FALSE(slow.ReadsArrays(0)) << name;
    ASSERT_EQ(fast.Count(), slow.Count()) << name;
    // Two empty views would agree on everything, so there must be points to compare.
    ASSERT_GT(fast.Count(), 0u) << name;
    for (unsigned i = 0; i < fast.Count(); ++i) {
        ASSERT_TRUE(Identical(fast.X(i), slow.X(i))) << name << " X " << i;
        ASSERT_TRUE(Identical(fast.D(i), slow.D(i))) << name << " d " << i;
        ASSERT_TRUE(Identical(fast.M(i), slow.M(i))) << name << " m " << i;
    }
    // Counts searches that found a position. Two NaNs pass as identical, so without this count the
    // comparison could succeed with nothing found.
    int found = 0;
    for (const SMarkParams& p : SearchParams()) {
        const SSearchResult a = MarkerSearch(fast, p);
        const SSearchResult b = MarkerSearch(slow, p);
        EXPECT_TRUE(Identical(a.x, b.x))
            << name << " mode " << int(p.Mode) << ": " << a.x << " / " << b.x;
        EXPECT_EQ(a.n, b.n) << name;
        EXPECT_EQ(a.first, b.first) << name;
        found += std::isnan(a.x) ? 0 : 1;
    }
    EXPECT_GE(found, 8) << name; // the searches found positions to compare
}

// The diagram comes first because the traces are built with its address: it is constructed before
// them and destroyed after them.
struct TwoTraces {
    FakeDiagram diagram;
    TestTrace a{&diagram};
    TestTrace b{&diagram};
};

TEST(MarkerSearchViewTest, ArraysAndValueGiveTheSameOnARealTrace)
{
    AssertCapture asserts;
    {
        // A new pair for each block, so a coordinate system or zero span set in one does not reach
        // the next.
        TwoTraces t;
        Feed(t.a);
        // With the offset 6 the difference of the traces is 6 sin(0.05 i) in size and changes sign
        // near point 63, so difference searches have a crossing to find.
        Feed(t.b, {}, 6);
        ExpectSameView(&t.a, nullptr, true, "linear");
        ExpectSameView(&t.a, &t.b, true, "linear, difference");
    }
    {
        TwoTraces t;
        t.a.SetCoorSystemType(cstLogarithmic);
        Feed(t.a);
        ExpectSameView(&t.a, nullptr, true, "logarithmic");
    }
    {
        TwoTraces t;
        // Nulls at the first and the last point, two side by side and one alone. The second trace
        // adds its own and shares point 17, so the difference is null wherever either trace is.
        Feed(t.a, {0, 17, 18, 60, 200});
        Feed(t.b, {5, 17, 100});
        ExpectSameView(&t.a, nullptr, true, "null points");
        ExpectSameView(&t.a, &t.b, true, "null points, difference");
    }
    {
        TwoTraces t;
        t.a.SetZeroSpanData(1.05e9);
        Feed(t.a);
        // The block was fed over 1 to 1.2 GHz; collapsing the range afterwards is what makes the
        // trace report a zero range, which the next line makes sure of.
        t.a.SetStimulusRange(1.05e9, 1.05e9);
        ASSERT_TRUE(t.a.ZeroRange());
        ExpectSameView(&t.a, nullptr, true, "zero span");
        // Shows that the raw flag matters here: the two stimuli of a point differ, so the view has
        // to pick the one the slow view reads.
        EXPECT_NE(t.a.Value(dvtStimulus, 3, true), t.a.Value(dvtStimulus, 3, false));
    }
    {
        TwoTraces t;
        t.a.SetCoorSystemType(cstSmith);
        Feed(t.a);
        const CSearchView v = CSearchView::Of(&t.a);
        EXPECT_FALSE(v.ReadsArrays(0)); // Value reads other arrays there
        for (unsigned i = 0; i < v.Count(); ++i)
            ASSERT_TRUE(Identical(v.D(i), t.a.Value(dvtResponse, i, false)));
    }
    EXPECT_TRUE(asserts.Expressions().empty());
}

// A trace that counts the points read through Value.
class CountingTrace : public TestTrace {
public:
    using TestTrace::TestTrace;
    // Overrides the virtual read to count it and then passes it on unchanged, so the searches see
    // an ordinary trace.
    double Value(EDataValueType kind, unsigned index, bool raw) override
    {
        ++calls;
        return TestTrace::Value(kind, index, raw);
    }
    long calls = 0;
};

TEST(MarkerSearchViewTest, TheArrayViewReadsNoPointThroughValue)
{
    FakeDiagram diagram;
    CountingTrace trace(&diagram);
    Feed(trace);
    for (const SMarkParams& p : SearchParams()) {
        // The counter only grows, so it is cleared before each of the two searches.
        trace.calls = 0;
        // The view is built after the counter is cleared, so points read while building it count
        // as well; with a full range the total must be 0.
        const SSearchResult fast = MarkerSearch(CSearchView::Of(&trace), p);
        // only the range ends are read, through ResponseByX: a few points each
        EXPECT_LE(trace.calls, p.bFullRange ? 0 : 60) << int(p.Mode);
        const long fastCalls = trace.calls;
        trace.calls = 0;
        const SSearchResult slow = MarkerSearch(CSearchView::ThroughValue(&trace), p);
        // Also proves that the counter works: through Value the same search has to be seen reading
        // more.
        EXPECT_GT(trace.calls, fastCalls) << int(p.Mode);
        // 402 reads: stimulus and value of 201 points. Level searches and the n-th extremum are
        // left out because they can end before the last point.
        if (p.bFullRange && p.Mode != mLevelPower && p.ExtremeMode == xOff)
            EXPECT_GE(trace.calls, 2 * 201) << int(p.Mode); // every stimulus and value
        EXPECT_TRUE(Identical(fast.x, slow.x));
    }
}

// A kept search (PlaceMarker's memo) gives what a new search gives after every change of the
// points: a block, a point set, a point appended, a replay and new points after a clear, on one
// trace and with a difference measurement whose second trace changes alone.
TEST(MarkerSearchViewTest, AKeptSearchFollowsEveryChangeOfThePoints)
{
    AssertCapture asserts;
    TwoTraces t;
    Feed(t.a);
    Feed(t.b, {}, 6);
    std::vector<SMarkParams> all = SearchParams();
    // Walks a new list, not the one being extended. Afterwards there are 36 searches: 18 on one
    // trace and the same 18 as differences.
    for (SMarkParams p : SearchParams()) {
        p.bDeltaMeasure = true;
        p.nDeltaTrace = 1;
        all.push_back(p);
    }
    // One memo per search, kept through all steps, so each step meets what the previous one left
    // behind.
    std::vector<SSearchMemo> memos(all.size());
    // The order matters, as each change builds on the points left by the one before. The point set
    // at index 100 has the value 40, far above the curve, and the appended one has -90, far below
    // it, so a stale result would show in the maximum and minimum searches. The second trace's
    // block leaves the first trace untouched: a memo that watched only the first would miss it.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"first", [] {}},
        {"unchanged", [] {}},
        {"a block", [&] { Feed(t.a, {}, 3); }},
        {"a point set", [&] { t.a.SetPoint(100, 1.1e9, 40.0, 0); }},
        {"a point appended", [&] { t.a.AddPoint(1.2005e9, -90.0, 0); }},
        {"the second trace's block", [&] { Feed(t.b, {}, -5); }},
        {"a replay", [&] { t.a.FilterParametersUpdated(true); }},
        {"cleared and fed", [&] {
             t.a.ClearValues();
             Feed(t.a, {}, 9);
         }},
    };
    int kept = 0;
    for (const auto& [step, change] : steps) {
        change();
        for (std::size_t k = 0; k < all.size(); ++k) {
            const SMarkParams& p = all[k];
            TestTrace* second = p.bDeltaMeasure ? &t.b : nullptr;
            // The same call without a memo searches anew and serves as the reference.
            const double fresh = PlaceMarker(p, kNaN, false, &t.a, second).current;
            const double memo = PlaceMarker(p, kNaN, false, &t.a, second, &memos[k]).current;
            EXPECT_TRUE(Identical(fresh, memo))
                << step << ", search " << k << ": " << fresh << " / " << memo;
            kept += memos[k].valid ? 1 : 0;
        }
    }
    // 8 steps times 36 searches: the memo must be valid after each call, otherwise the comparison
    // above would only set two new searches against each other.
    EXPECT_EQ(kept, static_cast<int>(steps.size() * all.size())); // real traces are kept
    EXPECT_TRUE(asserts.Expressions().empty());
}

TEST(MarkerSearchViewTest, ArraysFollowAFilterThatReplacedThem)
{
    AssertCapture asserts;
    DoublingFilterFactory factory;
    FakeDiagram diagram;
    // The factory and the filter name are set before the trace is built; the ASSERT below makes
    // sure the trace did get its one filter.
    diagram.filterFactory = &factory;
    diagram.includedFilters = "QUANTITY";
    TestTrace trace(&diagram);
    ASSERT_EQ(trace.GetFilterCount(), 1u);
    Feed(trace);
    ExpectSameView(&trace, nullptr, true, "doubled");
    const CSearchView v = CSearchView::Of(&trace);
    EXPECT_DOUBLE_EQ(v.D(0), 2 * -17.0); // -20 + 3, doubled
    // After the replay new views are taken and the earlier one is not used again, because a view
    // belongs to the arrays it was made from.
    trace.FilterParametersUpdated(true); // replayed through the filter into new arrays
    ExpectSameView(&trace, nullptr, true, "doubled, replayed");
    EXPECT_DOUBLE_EQ(CSearchView::Of(&trace).D(0), 2 * -17.0);
    EXPECT_TRUE(asserts.Expressions().empty());
}

} // namespace
