#include "DiagramKit/MarkerSearch.h"

#include <bit>
#include <cstdint>

#include "DiagramKit/Trace.h"

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Discrete mode: x snapped to the nearer of its two neighbouring points (the later one
// half-way). A position beyond the points, outside the searched points or, for a level, between
// two points gives the free marker's own position and a searching one none; a restricted
// search moves a snap that left its range to the neighbour inside it.
double Snap(const CSearchView& v, const SSearchResult& r, const SMarkParams& p, double x)
{
    int i1, i2;
    double w;
    v.Neighbours(x, i1, i2, w);
    const int n = static_cast<int>(r.n);
    if (i1 < 0 || i2 < 0 || i1 > n - 1 || i2 > n - 1 || i1 == i2 || std::isnan(w) ||
        (p.Mode == mLevelPower && w != 0 && w != 1))
        return p.Mode == mFrequency ? p.dPosition : kNaN;
    const double xa = v.X(static_cast<unsigned>(i1));
    const double xb = v.X(static_cast<unsigned>(i2));
    // By distance: at the first or last point of a falling sweep the pair runs the other way
    // (i1 the higher stimulus), and a marker standing on the point must stay there.
    const bool second = std::fabs(xb - x) <= std::fabs(x - xa);
    x = second ? xb : xa;
    if (p.Mode != mFrequency && r.restricted && !(r.lo <= x && x <= r.hi)) {
        const double other = second ? xa : xb;
        x = r.lo <= other && other <= r.hi ? other : kNaN;
    }
    return x;
}

// The state of the points of the view's first (0) or second (1) trace as a kept search knows
// it; false for a trace the view does not read from its arrays (a CTrace in linear or
// logarithmic coordinates).
bool PointsOf(const CSearchView& view, int which, TraceInterface* trace,
              SSearchMemo::SPoints& points)
{
    auto* t = view.ReadsArrays(which) ? dynamic_cast<CTrace*>(trace) : nullptr;
    if (!t)
        return false;
    points.series = &t->GetSeries();
    points.revision = t->SeriesRevision();
    points.count = t->Count();
    points.start = t->GetStimulusStart();
    points.stop = t->GetStimulusStop();
    points.zeroRange = t->ZeroRange();
    return true;
}

bool Same(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Whether two parameter records ask the same search (MarkerSearch reads no other field).
bool SameSearch(const SMarkParams& a, const SMarkParams& b)
{
    return a.Mode == b.Mode && a.ExtremeMode == b.ExtremeMode && a.bFullRange == b.bFullRange &&
           Same(a.dRangeStart, b.dRangeStart) && Same(a.dRangeStop, b.dRangeStop) &&
           Same(a.dTargetLevel, b.dTargetLevel) && a.nExtremum == b.nExtremum &&
           Same(a.dDivergence, b.dDivergence) && a.bDivergenceRight == b.bDivergenceRight &&
           Same(a.dExcursion, b.dExcursion);
}

SSearchResult Search(const CSearchView& view, const SMarkParams& params, TraceInterface* first,
                     TraceInterface* second, SSearchMemo* memo)
{
    SSearchMemo::SPoints a, b;
    const bool keep =
        memo && PointsOf(view, 0, first, a) && (!second || PointsOf(view, 1, second, b));
    if (!keep) {
        if (memo)
            memo->valid = false;
        return MarkerSearch(view, params);
    }
    if (memo->valid && memo->first == a && memo->second == b && SameSearch(memo->params, params))
        return memo->found;
    memo->found = MarkerSearch(view, params);
    memo->params = params;
    memo->first = a;
    memo->second = b;
    memo->valid = true;
    return memo->found;
}

} // namespace

// The point index at x: i1 when x is at it (weight 1) or the pair has one stimulus (0.5), i2
// when x is at i2 (weight 0); -1 otherwise.
int PointIndexAt(TraceInterface* trace, double x)
{
    const CSearchView v = CSearchView::Of(trace);
    int i1, i2;
    double w;
    v.Neighbours(x, i1, i2, w);
    if (w == 1 || w == 0.5)
        return i1;
    if (w == 0)
        return i2;
    return -1;
}

SMarkerPlacement PlaceMarker(const SMarkParams& params, double current, bool syncPoint,
                             TraceInterface* first, TraceInterface* second, SSearchMemo* memo)
{
    SMarkerPlacement r;
    const bool search = params.Mode != mFrequency;
    r.endSearch = !params.bTracking && search;
    if (!first || first->Count() == 0 || (second && second->Count() == 0))
        return r;
    const bool difference = search && params.bDeltaMeasure && params.nDeltaTrace >= 0 && second;
    const CSearchView view = CSearchView::Of(first, difference ? second : nullptr);
    const SSearchResult found =
        Search(view, params, first, difference ? second : nullptr, memo);
    double x = search ? found.x : params.dPosition;
    if (params.bDiscrete && !std::isnan(x))
        x = Snap(view, found, params, x);
    r.placed = true;
    const bool numbers = !std::isnan(current) && !std::isnan(x);
    r.frameOnly = numbers && x == current && !search;
    r.resetCounter = search && (std::isnan(x) || (numbers && x != current));
    r.current = x;
    if (std::isnan(x))
        return r;
    r.onRange = first->GetStimulusStart() - kOnRangeTolerance <= x &&
                x <= first->GetStimulusStop() + kOnRangeTolerance;
    if (syncPoint && params.nSyncPoint == -1)
        r.syncIndex = PointIndexAt(first, x);
    return r;
}

} // namespace DiagramKit
