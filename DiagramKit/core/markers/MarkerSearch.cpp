/*
 * Finds the stimulus position of a marker on a trace: the first crossing of a level, the highest
 * or lowest value, or the nth peak or valley, optionally moved on to where the value has changed
 * by a given divergence. MarkerSearch settles the range of points, then dispatches on the mode;
 * the helpers return NaN when there is no such position. FindNextExtremum is the step shared by
 * the numbered search and AutoSearchExtrema, so a place in the lists can serve as nExtremum.
 * AutoSearchChoose turns those lists into parameters that MarkerSearch can then run with.
 */
#include "DiagramKit/MarkerSearch.h"

#include <algorithm>

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Within(double x, double lo, double hi)
{
    return lo <= x && x <= hi;
}

// The search range of a restricted search: lo..hi within the trace's stimulus range and the
// points around it. False when the bounds are not numbers or the trace has no stimulus.
bool RestrictRange(const CSearchView& v, const SMarkParams& p, SSearchResult& r)
{
    if (!std::isfinite(p.dRangeStart) || !std::isfinite(p.dRangeStop))
        return false;
    // The trace's own bound stands first on purpose: std::max and std::min return their first
    // argument when a comparison with NaN fails, so a NaN bound reaches the isfinite test below
    // instead of being dropped.
    double lo = std::max(v.StimulusStart(), std::min(p.dRangeStart, p.dRangeStop));
    double hi = std::min(v.StimulusStop(), std::max(p.dRangeStart, p.dRangeStop));
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return false;
    // A request wholly beyond the trace crosses the bounds over: trace 10..20 with request 30..40
    // gives lo 30 and hi 20, which becomes 20..30.
    if (lo > hi)
        std::swap(lo, hi);
    int a1, a2, b1, b2;
    double w;
    v.Neighbours(lo, a1, a2, w);
    v.Neighbours(hi, b1, b2, w);
    if (a1 < 0 || b1 < 0)
        return false;
    // Both pairs of both ends: on a falling sweep the first index of a pair is the later point,
    // and the points around the range are taken as on a rising one.
    r.first = static_cast<unsigned>(std::min({a1, a2, b1, b2}));
    // n is one past the last point, so the loops run over first..n - 1; the cap keeps it within
    // the trace.
    r.n = std::min(static_cast<unsigned>(std::max({a1, a2, b1, b2})) + 1, v.Count());
    r.lo = lo;
    r.hi = hi;
    return true;
}

// The first crossing of level t over the segments of first..n - 1 (within lo..hi when
// restricted); NaN when none.
double LevelCrossing(const CSearchView& v, const SSearchResult& r, double t)
{
    for (unsigned i = r.first; i + 1 < r.n; ++i) {
        const double a = v.D(i);
        const double b = v.D(i + 1);
        // A NaN at either end fails both comparisons, so the segment is passed over.
        if (!((a >= t && t >= b) || (a <= t && t <= b)))
            continue;
        double x;
        // Exact hits are taken first. That also keeps the division below from a zero divisor,
        // because a flat segment that passes the test above equals t at both ends.
        if (a == t)
            x = v.X(i);
        else if (b == t)
            x = v.X(i + 1);
        else
            x = v.X(i) + (v.X(i + 1) - v.X(i)) * (t - a) / (b - a);
        // The point range reaches beyond lo..hi, so a crossing in an outer segment can fall
        // outside; the scan then goes on to later segments.
        if (std::isnan(x) || (r.restricted && !Within(x, r.lo, r.hi)))
            continue;
        return x;
    }
    return kNaN;
}

// The divergence walk from point j (the extremum best, or the point next to a winning range
// end) to the first value at or beyond best -+ divergence; NaN values are passed over and the
// crossing is interpolated against the last number of the walk.
double DivergenceWalk(const CSearchView& v, const SSearchResult& r, const SMarkParams& p,
                      bool maximum, double best, int j)
{
    const int dir = p.bDivergenceRight ? 1 : -1;
    const int s = static_cast<int>(r.first);
    const int n = static_cast<int>(r.n);
    const double t = maximum ? best - p.dDivergence : best + p.dDivergence;
    const auto inside = [&](int i) { return s <= i && i < n; };
    while (inside(j)) {
        const double d = v.D(static_cast<unsigned>(j));
        if (!std::isnan(d) && (maximum ? d <= t : d >= t))
            break;
        j += dir;
    }
    if (!inside(j))
        return kNaN;
    const double dj = v.D(static_cast<unsigned>(j));
    const double xj = v.X(static_cast<unsigned>(j));
    int before = j - dir;
    while (inside(before) && std::isnan(v.D(static_cast<unsigned>(before))))
        before -= dir;
    double x = xj;
    // Interpolation needs a number behind j and j strictly between the first and last point;
    // otherwise the point itself is the answer. For a maximum of 0 with divergence 3, walking
    // right over 0, -2, -6 at x 10, 20, 30 stops at 30 and gives 30 + (20 - 30) * 3 / 4 = 22.5.
    if (s < j && j < n - 1 && inside(before)) {
        const double db = v.D(static_cast<unsigned>(before));
        if (db != dj)
            x = xj + (v.X(static_cast<unsigned>(before)) - xj) * (t - dj) / (db - dj);
    }
    if (r.restricted && !Within(x, r.lo, r.hi))
        return kNaN;
    return x;
}

// Finds the extremum as a point or as an end of the restricted range, then applies the divergence
// if there is one. Comparisons are strict, so the first of equal values is kept and an end wins
// over a point by being better, not by matching it.
double MinMaxSearch(const CSearchView& v, const SSearchResult& r, const SMarkParams& p)
{
    const bool maximum = p.Mode == mMaxPower;
    const auto better = [maximum](double a, double b) { return maximum ? a > b : a < b; };
    double best = maximum ? -kSearchMaxDouble : kSearchMaxDouble;
    int bestPoint = -1;
    bool edge = false;
    double edgeX = kNaN;
    if (p.ExtremeMode == xAdaptive && p.nExtremum > 0) {
        if (!std::isfinite(p.dExcursion))
            return kNaN;
        char kind = maximum ? 1 : 2;
        unsigned pos = 0;
        std::int32_t count = 0;
        // pos serves as both result and start: start is passed by value, and each search resumes
        // from the extremum just found. The walk covers the whole trace, not first..n - 1.
        // nExtremum counts from 1; if the trace holds fewer, bestPoint stays -1 and the result is
        // NaN.
        while (FindNextExtremum(v, pos, kind, p.dExcursion, pos)) {
            if (count == p.nExtremum - 1) {
                bestPoint = static_cast<int>(pos);
                best = v.M(pos);
                break;
            }
            ++count;
        }
    } else {
        for (unsigned i = r.first; i < r.n; ++i) {
            const double x = v.X(i);
            if (std::isnan(x) || (r.restricted && !Within(x, r.lo, r.hi)))
                continue;
            const double m = v.M(i);
            if (!std::isnan(m) && better(m, best)) {
                best = m;
                bestPoint = static_cast<int>(i);
            }
        }
        // The range ends usually lie between points, so their values are compared as well. Both
        // must be numbers, or neither is considered.
        if (r.restricted) {
            const double vLo = v.MAt(r.lo);
            const double vHi = v.MAt(r.hi);
            if (!std::isnan(vLo) && !std::isnan(vHi)) {
                if (better(vLo, best)) {
                    best = vLo;
                    edge = true;
                    edgeX = r.lo;
                }
                if (better(vHi, best)) {
                    best = vHi;
                    edge = true;
                    edgeX = r.hi;
                }
            }
        }
    }
    if (bestPoint < 0 && !edge)
        return kNaN;
    // edge takes precedence over bestPoint, which may still hold the point that the end has
    // beaten.
    if (v.HasSecond() || p.dDivergence == 0)
        return edge ? edgeX : v.X(static_cast<unsigned>(bestPoint));
    if (!std::isfinite(p.dDivergence))
        return kNaN;
    int j = bestPoint;
    if (edge) {
        int e1, e2;
        double w;
        v.Neighbours(edgeX, e1, e2, w);
        // On a rising sweep e1 lies before the end and e2 after it, so the walk starts behind the
        // end and covers the segment that contains it.
        j = p.bDivergenceRight ? e1 : e2;
    }
    return DivergenceWalk(v, r, p, maximum, best, j);
}

} // namespace

SSearchResult MarkerSearch(const CSearchView& view, const SMarkParams& params)
{
    SSearchResult r;
    r.n = view.Count();
    if (r.n == 0)
        return r;
    if (!params.bFullRange && params.Mode != mFrequency) {
        r.restricted = true;
        if (!RestrictRange(view, params, r))
            return r;
    }
    switch (params.Mode) {
    case mFrequency:
        return r;
    case mLevelPower:
        if (std::isfinite(params.dTargetLevel))
            r.x = LevelCrossing(view, r, params.dTargetLevel);
        return r;
    case mMinPower:
        // With a second trace the first zero of D counts as the minimum; when there is none, the
        // ordinary minimum search follows.
        if (view.HasSecond()) {
            r.x = LevelCrossing(view, r, 0.0);
            if (!std::isnan(r.x))
                return r;
        }
        [[fallthrough]];
    case mMaxPower:
        r.x = MinMaxSearch(view, r, params);
        return r;
    }
    return r;
}

// Looks for the next peak (kind 1), valley (kind 2) or either (kind 0, replaced by the kind found)
// after start. A candidate counts once the values have turned back from it by more than excursion,
// so a last peak without such a drop is not reported. For 0, 5, 1, 6, 2 with excursion 3 and kind
// 1, start 0 finds index 1 and start 1 finds index 3. On failure found and kind keep their values.
bool FindNextExtremum(const CSearchView& view, unsigned& found, char& kind, double excursion,
                      unsigned start)
{
    if (!std::isfinite(excursion))
        return false;
    const unsigned n = view.Count();
    bool maximum = true; // the direction: looking for a peak
    unsigned l = start;  // the running extremum
    bool running = start < n && !std::isnan(view.D(start));
    double dl = running ? view.D(start) : 0.0;
    unsigned i = start;
    while (i < n) {
        const double d = view.D(i);
        if (std::isnan(d)) {
            ++i;
            continue;
        }
        if (!running) {
            running = true;
            l = i;
            dl = d;
        }
        // Among equal values a peak moves to the last one, while a valley stays at the first.
        if (maximum ? d >= dl : d < dl) {
            l = i;
            dl = d;
        }
        if ((maximum ? d <= dl : d > dl) && std::fabs(d - dl) > excursion) {
            // The start point itself is not reported, which lets a caller pass the last result as
            // the next start without getting it again. An extremum of the unwanted kind still
            // turns the direction below.
            if (l > start && (kind == 0 || (kind == 2 && !maximum) || (kind == 1 && maximum))) {
                found = l;
                if (kind == 0)
                    kind = maximum ? 1 : 2;
                return true;
            }
            maximum = !maximum; // the same point again, the other way
            continue;
        }
        ++i;
    }
    return false;
}

SExtremaLists AutoSearchExtrema(TraceInterface* trace, double excursion)
{
    SExtremaLists lists;
    const CSearchView view = CSearchView::Of(trace);
    if (view.Count() <= 3)
        return lists;
    // Each kind gets its own pass from point 0, the same walk MinMaxSearch makes, so entry k
    // matches nExtremum k + 1 for the same excursion.
    for (const char wanted : {char(2), char(1)}) {
        std::vector<SExtremum>& list = wanted == 2 ? lists.minima : lists.maxima;
        unsigned pos = 0;
        char kind = wanted;
        while (FindNextExtremum(view, pos, kind, excursion, pos))
            list.push_back({pos, view.X(pos), view.D(pos)});
    }
    return lists;
}

// Picks the listed extremum nearest to current and sets up params to search for it. Returns false,
// leaving params unchanged, when the mode is off or there is nothing to aim at.
bool AutoSearchChoose(const SExtremaLists& lists, double current, double start, double stop,
                      SMarkParams& params)
{
    if (params.ExtremeMode == xOff)
        return false;
    const SExtremum* target = nullptr;
    bool peak = false;
    std::int32_t place = 0;
    double nearest = std::numeric_limits<double>::infinity();
    for (const bool peaks : {false, true}) {
        const std::vector<SExtremum>& list = peaks ? lists.maxima : lists.minima;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const double distance = std::fabs(list[k].x - current);
            // A tie keeps the earlier candidate, and minima are visited first. A NaN current never
            // compares as nearer, so target stays null.
            if (distance < nearest) {
                nearest = distance;
                target = &list[k];
                peak = peaks;
                place = static_cast<std::int32_t>(k + 1);
            }
        }
    }
    // A marker stepped past the last extremum of its kind has no stimulus to compare: its
    // place is still lowered to what is listed, so the arrow does not lose it.
    const bool stepped = params.ExtremeMode == xAdaptive && params.nExtremum != 0 &&
                         (params.Mode == mMaxPower || params.Mode == mMinPower) &&
                         !(params.Mode == mMaxPower ? lists.maxima : lists.minima).empty();
    if (!target && !stepped)
        return false;
    double lo = start;
    double hi = stop;
    // target is set here: stepped can hold in the adaptive mode alone, and without it a null
    // target has already returned.
    if (params.ExtremeMode == xSingle) {
        const std::vector<SExtremum>& other = peak ? lists.minima : lists.maxima;
        // With x rising along the list, the last match is the nearest neighbour on the left and
        // the first match below the nearest on the right. A peak at 50 among minima 10, 40, 70, 90
        // gets 40..70; a side without a neighbour keeps start or stop.
        for (const SExtremum& e : other)
            if (e.x < target->x)
                lo = e.x;
        for (const SExtremum& e : other)
            if (e.x > target->x) {
                hi = e.x;
                break;
            }
        params.bFullRange = false;
    } else {
        params.bFullRange = true;
    }
    params.dRangeStart = lo;
    params.dRangeStop = hi;
    const EMarkMode targetMode = peak ? mMaxPower : mMinPower;
    if (params.ExtremeMode == xAdaptive) {
        // Zero means no place chosen yet, so the nearest extremum supplies both place and mode. A
        // marker that has one keeps its mode and is merely lowered, say from 5 to 3 when three are
        // listed; an empty list lowers it to 0, which makes MinMaxSearch scan for the plain
        // extremum.
        if (params.nExtremum == 0) {
            params.nExtremum = place;
            params.Mode = targetMode;
        } else if (params.Mode == mMaxPower || params.Mode == mMinPower) {
            const auto listed = static_cast<std::int32_t>(
                (params.Mode == mMaxPower ? lists.maxima : lists.minima).size());
            if (params.nExtremum > listed)
                params.nExtremum = listed;
        }
    } else {
        params.Mode = targetMode;
    }
    return true;
}

} // namespace DiagramKit
