"""Checks the marker readings of DisplayEndToEnd.MarkersStandWhereNumpyFindsThem with numpy.

    markers_numpy.py <readings file>

The file: "level L", then per reading "reading <points> <stimulus value> x 3" (marker 1 on the
S21 maximum, marker 2 on the S21 level L, marker 3 on the S11 minimum within 4.6-5.4 GHz) and
four lines: S21's stimulus and response, S11's stimulus and response. A level no segment meets
gives the marker no position (NaN). Prints one line per failed check and "readings N"; exits
non-zero when any check failed, when the readings are not of two grids or when fewer than 15 of
them cross the level.
"""
import sys

import numpy as np

LOW, HIGH = 4.6e9, 5.4e9


def close(got, expected, relative):
    return abs(got - expected) <= relative * max(abs(expected), 1e-300)


def level_crossing(x, y, level):
    """The first segment whose ends bracket the level, and the linear crossing in it."""
    d = y - level
    hits = np.nonzero(d == 0)[0]
    brackets = np.nonzero(d[:-1] * d[1:] < 0)[0]
    first_hit = hits[0] if hits.size else None
    first_bracket = brackets[0] if brackets.size else None
    if first_hit is not None and (first_bracket is None or first_hit <= first_bracket):
        return x[first_hit]
    if first_bracket is None:
        return np.nan
    i = first_bracket
    return x[i] + (level - y[i]) * (x[i + 1] - x[i]) / (y[i + 1] - y[i])


def range_minimum(x, y):
    """The smallest of the points within the range and np.interp at its ends (an end only when
    strictly below every point)."""
    inside = (x >= LOW) & (x <= HIGH)
    xi, yi = x[inside], y[inside]
    k = int(np.argmin(yi))
    best_x, best_y = xi[k], yi[k]
    for end in (LOW, HIGH):
        v = np.interp(end, x, y)
        if v < best_y:
            best_x, best_y = end, v
    return best_x, best_y


def main():
    lines = open(sys.argv[1]).read().splitlines()
    level = float(lines[0].split()[1])
    failures = []
    count = 0
    crossings = 0
    grids = set()
    at = 1
    while at < len(lines):
        head = lines[at].split()
        if not head or head[0] != "reading":
            failures.append("line %d: not a reading" % (at + 1))
            break
        points = int(head[1])
        marks = [float(v) for v in head[2:8]]
        x21, y21, x11, y11 = (np.array([float(v) for v in lines[at + k].split()]) for k in range(1, 5))
        at += 5
        count += 1
        grids.add(points)
        name = "reading %d (%d points)" % (count, points)
        if not (x21.size == y21.size == x11.size == y11.size == points):
            failures.append(name + ": sizes")
            continue
        k = int(np.argmax(y21))
        if marks[0] != x21[k] or marks[1] != y21[k]:
            failures.append("%s: maximum at %r %r, numpy %r %r" % (name, marks[0], marks[1], x21[k], y21[k]))
        crossing = level_crossing(x21, y21, level)
        if np.isnan(crossing):
            # No segment meets the level: the marker has no position and no value.
            if not (np.isnan(marks[2]) and np.isnan(marks[3])):
                failures.append("%s: level at %r %r, numpy none" % (name, marks[2], marks[3]))
        else:
            crossings += 1
            if not close(marks[2], crossing, 1e-9):
                failures.append("%s: level at %r, numpy %r" % (name, marks[2], crossing))
            if not close(marks[3], np.interp(marks[2], x21, y21), 1e-9) or not close(marks[3], level, 1e-6):
                failures.append("%s: level value %r, level %r" % (name, marks[3], level))
        bx, by = range_minimum(x11, y11)
        if marks[4] != bx or not close(marks[5], by, 1e-12):
            failures.append("%s: range minimum at %r %r, numpy %r %r" % (name, marks[4], marks[5], bx, by))
    for f in failures:
        print("FAIL", f)
    print("grids", len(grids))
    print("readings", count)
    print("level crossings", crossings)
    # The level is that of a sweep of the first grid, so at least its readings cross it.
    return 1 if failures or len(grids) != 2 or crossings < 15 else 0


if __name__ == "__main__":
    sys.exit(main())
