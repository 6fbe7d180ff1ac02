/*
 * Thins out runs of pixel points that share columns, so that a long trace costs a few primitives
 * per column. AppendRun gives the points of a polyline and AppendRunLines separate lines; both
 * append to the caller's vector. Both thin out only runs that never turn back in x and otherwise
 * keep the full run except for repeated points.
 */
#include "DiagramKit/Decimation.h"

#include <algorithm>

namespace DiagramKit {

// Equal neighbours count for neither direction, so a vertical run, a single point and an empty run
// are all monotonic.
bool IsMonotonicX(const QPoint* points, std::size_t count)
{
    bool rises = false;
    bool falls = false;
    for (std::size_t i = 1; i < count; ++i) {
        if (points[i].x() > points[i - 1].x())
            rises = true;
        else if (points[i].x() < points[i - 1].x())
            falls = true;
        if (rises && falls)
            return false;
    }
    return true;
}

void AppendRun(const QPoint* points, std::size_t count, std::vector<QPoint>& out, bool decimate)
{
    // Repeats are dropped only within this run; the last point of an earlier run in the vector is
    // not compared.
    const std::size_t start = out.size();
    const auto append = [&](const QPoint& p) {
        if (out.size() == start || out.back() != p)
            out.push_back(p);
    };
    if (!decimate || !IsMonotonicX(points, count)) {
        for (std::size_t i = 0; i < count; ++i)
            append(points[i]);
        return;
    }
    std::size_t i = 0;
    while (i < count) {
        // One pixel column: points i .. end - 1.
        const int x = points[i].x();
        std::size_t end = i + 1;
        std::size_t low = i;
        std::size_t high = i;
        for (; end < count && points[end].x() == x; ++end) {
            if (points[end].y() < points[low].y())
                low = end;
            if (points[end].y() > points[high].y())
                high = end;
        }
        append(points[i]);
        // The extremes go out in the order they occur, between the first and last point. A column
        // with y 3, 9, 7, 1, 2, 4 becomes 3, 9, 1, 4.
        if (low < high) {
            append(points[low]);
            append(points[high]);
        } else {
            append(points[high]);
            append(points[low]);
        }
        append(points[end - 1]);
        i = end;
    }
}

void AppendRunLines(const QPoint* points, std::size_t count, std::vector<QLine>& out, bool decimate)
{
    if (!decimate || !IsMonotonicX(points, count)) {
        for (std::size_t i = 1; i < count; ++i)
            if (points[i] != points[i - 1])
                out.emplace_back(points[i - 1], points[i]);
        return;
    }
    std::size_t i = 0;
    while (i < count) {
        const int x = points[i].x();
        int low = points[i].y();
        int high = low;
        std::size_t end = i + 1;
        for (; end < count && points[end].x() == x; ++end) {
            low = std::min(low, points[end].y());
            high = std::max(high, points[end].y());
        }
        // Joins the real last point of the previous column to the first of this one, so the slopes
        // between columns stay exact.
        if (i > 0)
            out.emplace_back(points[i - 1], points[i]);
        // One vertical line covers the whole column; y 3, 9, 1, 4 becomes a line from 1 to 9. A
        // column of one height needs none.
        if (low != high)
            out.emplace_back(x, low, x, high);
        i = end;
    }
}

} // namespace DiagramKit
