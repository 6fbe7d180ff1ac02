/*
 * Shows one trace, or the absolute difference of two, as a single curve for a marker search. Make
 * decides for each trace whether its arrays may be read directly, and limits the point count to
 * what both traces have. Neighbours then works on the stimulus values of the first trace alone,
 * while MAt asks the traces themselves for a response. A view without a first trace stays empty
 * and answers with NaN or index -1.
 */
#include "DiagramKit/MarkerSearch.h"

#include <algorithm>

#include "DiagramKit/Trace.h"

namespace DiagramKit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The series of a CTrace whose Value reads X and Y straight from it (linear and logarithmic
// coordinates); null for every other trace.
const SeriesData* DirectSeries(TraceInterface* trace)
{
    auto* t = dynamic_cast<CTrace*>(trace);
    if (!t)
        return nullptr;
    const ECoorSystemType cst = t->GetCoorSystemType();
    if (cst != cstLinear && cst != cstLogarithmic)
        return nullptr;
    const SeriesData& s = t->GetSeries();
    // Y and Null must cover every counted point, or indexing them up to Count() would run past
    // their end.
    if (s.Y.size() < s.Count() || s.Null.size() < s.Count())
        return nullptr;
    // The pointer leads into the trace's own data, so it is valid no longer than the trace.
    return &s;
}

} // namespace

CSearchView CSearchView::Of(TraceInterface* first, TraceInterface* second)
{
    return Make(first, second, true);
}

CSearchView CSearchView::ThroughValue(TraceInterface* first, TraceInterface* second)
{
    return Make(first, second, false);
}

CSearchView CSearchView::Make(TraceInterface* first, TraceInterface* second, bool arrays)
{
    CSearchView v;
    if (!first)
        return v;
    v.m_first.trace = first;
    v.m_first.series = arrays ? DirectSeries(first) : nullptr;
    v.m_count = first->Count();
    if (second) {
        v.m_second.trace = second;
        v.m_second.series = arrays ? DirectSeries(second) : nullptr;
        // With 201 and 101 points the view has 101, so each index below the count exists in both
        // traces.
        v.m_count = std::min(v.m_count, second->Count());
    }
    return v;
}

double CSearchView::MAt(double x) const
{
    if (!m_first.trace)
        return kNaN;
    const double a = m_first.trace->ResponseByX(dvtResponse, x, false, nullptr);
    if (!m_second.trace)
        return a;
    return std::fabs(a - m_second.trace->ResponseByX(dvtResponse, x, false, nullptr));
}

double CSearchView::StimulusStart() const
{
    return m_first.trace ? m_first.trace->GetStimulusStart() : kNaN;
}

double CSearchView::StimulusStop() const
{
    return m_first.trace ? m_first.trace->GetStimulusStop() : kNaN;
}

// Finds the two points around x and the weight w of the first: a value at x is w * v(i1) + (1 - w)
// * v(i2). Points with a NaN stimulus are skipped. If x is NaN or no point is usable, the indexes
// are -1 and w is NaN; outside the range both indexes name the nearer end point.
void CSearchView::Neighbours(double x, int& i1, int& i2, double& w) const
{
    i1 = i2 = -1;
    w = kNaN;
    const int n = static_cast<int>(m_count);
    if (std::isnan(x) || n == 0)
        return;
    const auto X = [this](int i) { return m_first.Stimulus(static_cast<unsigned>(i)); };
    int first = 0;
    while (first < n && std::isnan(X(first)))
        ++first;
    if (first == n)
        return;
    int last = n - 1;
    // Needs no lower bound: the point found as first is not NaN and stops the loop at the latest.
    while (std::isnan(X(last)))
        --last;
    // Neither helper checks bounds. Call next only below last and previous only above first, where
    // a usable point is sure to follow.
    const auto next = [&](int i) {
        do
            ++i;
        while (std::isnan(X(i)));
        return i;
    };
    const auto previous = [&](int i) {
        do
            --i;
        while (std::isnan(X(i)));
        return i;
    };
    // The direction is taken from the two end points only; the scans below rely on the stimulus
    // being sorted between them.
    const bool ascending = X(last) >= X(first);
    int a = first;
    int b = first;
    if (first == last || (ascending && X(first) > x) || (!ascending && X(first) < x)) {
        a = b = first;
    } else if ((ascending && X(last) < x) || (!ascending && X(last) > x)) {
        a = b = last;
    } else if (X(first) == x) {
        a = first;
        b = next(first);
    } else if (X(last) == x) {
        a = previous(last);
        b = last;
    } else if (ascending) {
        // The last point before the last one at or below x, and the next one.
        a = first;
        // For stimulus 1, 2, 3, 4 and x = 2.25 the scan stops at 3 with a = 1, so b = 2 and w = (3
        // - 2.25) / (3 - 2) = 0.75.
        for (int i = next(first); i < last; i = next(i))
            if (X(i) <= x)
                a = i;
            else
                break;
        b = next(a);
    } else {
        // The first point after the first one at or below x, and the one before it.
        a = last;
        // For stimulus 4, 3, 2, 1 and x = 2.25 this gives a = 2 and b = 1, again with w = 0.75: i1
        // is the lower stimulus here too. If no inner point qualifies, a stays at last.
        for (int i = next(first); i < last; i = next(i))
            if (X(i) <= x) {
                a = i;
                break;
            }
        b = previous(a);
    }
    const double xa = X(a);
    const double xb = X(b);
    i1 = a;
    i2 = b;
    // Equal stimulus values, as when both indexes name one point, would divide by zero, so the two
    // share the weight.
    w = xa == xb ? 0.5 : (xb - x) / (xb - xa);
}

} // namespace DiagramKit
