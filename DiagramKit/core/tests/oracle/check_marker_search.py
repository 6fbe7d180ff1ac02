#!/usr/bin/python3
"""numpy and scipy checks of the marker searches: the writer program runs them on generated traces
(2 to 10001 points, rising and falling, ties and plateaus, gaps, noise, separated peaks) and
this script recomputes every result on its own."""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.signal import find_peaks

MAX_DOUBLE = 1.7e308


def read(folder):
    raw = np.fromfile(os.path.join(folder, "traces.bin"), dtype=np.float64)
    with open(os.path.join(folder, "searches.txt")) as lines:
        for number, line in enumerate(lines):
            f = line.split()
            kind, n, falling, offset = int(f[0]), int(f[1]), int(f[2]), int(f[3])
            v = [float(t) for t in f[4:16]]
            rest = f[16:]
            lists = []
            for _ in range(2):
                count = int(rest[0])
                lists.append([int(t) for t in rest[1:1 + count]])
                rest = rest[1 + count:]
            assert not rest, "line %d: trailing fields" % number
            yield dict(number=number, kind=kind, n=n, falling=bool(falling),
                       x=raw[offset:offset + n], y=raw[offset + n:offset + 2 * n],
                       e=v[0], lo=v[1], hi=v[2], level=v[3], divergence=v[4], max=v[5],
                       min=v[6], rmax=v[7], rmin=v[8], at_level=v[9], right=v[10], left=v[11],
                       peaks=lists[0], dips=lists[1])


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def close(a, b, rtol=1e-12):
    return (math.isnan(a) and math.isnan(b)) or abs(a - b) <= rtol * max(abs(a), abs(b))


def extremum_stimulus(t, maximum):
    y = np.where(np.isnan(t["x"]), np.nan, t["y"])
    if np.all(np.isnan(y)):
        return math.nan, -1
    i = int(np.nanargmax(y) if maximum else np.nanargmin(y))
    return float(t["x"][i]), i


def interp(t, at):
    """The value at stimulus `at`: np.interp on ascending arrays for a trace without gaps, else
    a point's own value or the interpolation of two neighbouring points with values."""
    x, y = t["x"], t["y"]
    if not np.isnan(x).any() and not np.isnan(y).any():
        if t["falling"]:
            x, y = x[::-1], y[::-1]
        return float(np.interp(at, x, y))
    own = np.nonzero((x == at) & ~np.isnan(y))[0]
    if len(own):
        return float(y[own[0]])
    for i in range(len(x) - 1):
        xa, xb, ya, yb = x[i], x[i + 1], y[i], y[i + 1]
        if math.isnan(ya) or math.isnan(yb) or not (min(xa, xb) <= at <= max(xa, xb)):
            continue
        w = 0.5 if xa == xb else (xb - at) / (xb - xa)
        return float(ya * w + yb * (1 - w))
    return math.nan


def restricted(t, maximum):
    """(stimulus, value) of the restricted search: the best point inside lo..hi (the earlier on a
    tie), then each end when strictly better."""
    x, y, lo, hi = t["x"], t["y"], t["lo"], t["hi"]
    if math.isnan(lo) or math.isnan(hi):
        return math.nan, math.nan
    inside = ~np.isnan(x) & ~np.isnan(y) & (lo <= x) & (x <= hi)
    best, at = (-MAX_DOUBLE if maximum else MAX_DOUBLE), math.nan
    if inside.any():
        i = np.nonzero(inside)[0]
        k = i[np.argmax(y[i])] if maximum else i[np.argmin(y[i])]
        best, at = float(y[k]), float(x[k])
    v_lo, v_hi = interp(t, lo), interp(t, hi)
    if not math.isnan(v_lo) and not math.isnan(v_hi):
        for end, value in ((lo, v_lo), (hi, v_hi)):
            if (value > best) if maximum else (value < best):
                best, at = value, end
    return at, best


def level_crossing(t):
    x, y, level = t["x"], t["y"], t["level"]
    for i in range(len(x) - 1):
        a, b = y[i], y[i + 1]
        if not ((a >= level >= b) or (a <= level <= b)):
            continue
        if a == level:
            r = x[i]
        elif b == level:
            r = x[i + 1]
        else:
            r = x[i] + (x[i + 1] - x[i]) * (level - a) / (b - a)
        if not math.isnan(r):
            return float(r)
    return math.nan


def divergence_walk(t, right):
    """From the maximum to the first value at or below maximum - divergence in the walk's
    direction, values without a number passed over, interpolated against the last number."""
    x, y = t["x"], list(t["y"])
    _, best = extremum_stimulus(t, True)
    if best < 0:
        return math.nan
    n, step = len(y), (1 if right else -1)
    target = y[best] - t["divergence"]
    j = best
    while 0 <= j < n and (y[j] != y[j] or y[j] > target):
        j += step
    if not 0 <= j < n:
        return math.nan
    before = j - step
    while 0 <= before < n and y[before] != y[before]:
        before -= step
    if 0 < j < n - 1 and 0 <= before < n and y[before] != y[j]:
        return float(x[j] + (x[before] - x[j]) * (target - y[j]) / (y[before] - y[j]))
    return float(x[j])


def next_extremum(d, kind, e, start):
    """The walk with its hysteresis: a running extremum confirmed by a value strictly more than
    e beyond it; one at start never returned; the same point examined again after a turn."""
    n = len(d)
    maximum = True
    running = start < n and d[start] == d[start]
    l, dl = start, (d[start] if running else 0.0)
    i = start
    while i < n:
        v = d[i]
        if v != v:
            i += 1
            continue
        if not running:
            running, l, dl = True, i, v
        if (v >= dl) if maximum else (v < dl):
            l, dl = i, v
        if ((v <= dl) if maximum else (v > dl)) and abs(v - dl) > e:
            if l > start and (kind == 0 or (kind == 2 and not maximum) or (kind == 1 and maximum)):
                return l
            maximum = not maximum
            continue
        i += 1
    return None


def walk_all(y, kind, e):
    d = [float(v) for v in y]
    found, pos = [], 0
    while True:
        pos = next_extremum(d, kind, e, pos)
        if pos is None:
            return found
        found.append(pos)


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([writer, folder] + sys.argv[2:], check=True)
        traces = list(read(folder))
    assert len(traces) >= 2000, len(traces)
    sizes = [t["n"] for t in traces]
    assert min(sizes) == 2 and max(sizes) == 10001, (min(sizes), max(sizes))
    assert any(t["falling"] for t in traces) and any(not t["falling"] for t in traces)
    assert any(np.isnan(t["y"]).any() for t in traces)

    counts = dict(extrema=0, restricted=0, near_ties=0, levels=0, walks=0, peaks=0, lists=0)
    for t in traces:
        name = "trace %d (%d points, %s)" % (
            t["number"], t["n"], "falling" if t["falling"] else "rising")
        # maximum and minimum: x[nanargmax], x[nanargmin] exactly
        for key, maximum in (("max", True), ("min", False)):
            want, _ = extremum_stimulus(t, maximum)
            assert same(t[key], want), "%s: %s %r, numpy %r" % (name, key, t[key], want)
            counts["extrema"] += 1
        # restricted: the best point inside or an end only when strictly better
        for key, maximum in (("rmax", True), ("rmin", False)):
            want, value = restricted(t, maximum)
            got = t[key]
            if not same(got, want):
                # np.interp and the trace's interpolation may round an end apart from an equal
                # point: then both candidates hold the same value to rounding.
                got_value = interp(t, got)
                assert not math.isnan(want) and not math.isnan(got) and \
                    close(got_value, value, 1e-12), \
                    "%s: %s at %r, numpy %r (value %r)" % (name, key, got, want, value)
                counts["near_ties"] += 1
            assert math.isnan(got) or t["lo"] <= got <= t["hi"], (name, key, got)
            counts["restricted"] += 1
        # level: the linear crossing of the first bracketing segment
        want = level_crossing(t)
        assert close(t["at_level"], want), "%s: level %r at %r, expected %r" % (
            name, t["level"], t["at_level"], want)
        counts["levels"] += 1
        # divergence below the maximum, both ways
        for key, right in (("right", True), ("left", False)):
            want = divergence_walk(t, right)
            assert close(t[key], want), "%s: divergence %s %r, expected %r" % (
                name, key, t[key], want)
            counts["walks"] += 1
        # the extremum walk written from its description, on every trace
        assert t["peaks"] == walk_all(t["y"], 1, t["e"]), "%s: peaks %r" % (name, t["peaks"][:20])
        assert t["dips"] == walk_all(t["y"], 2, t["e"]), "%s: dips %r" % (name, t["dips"][:20])
        counts["lists"] += 1
        # separated peaks with noise below e/4: the confirmed maxima are scipy's peaks of
        # prominence e (one at index 0 or an unconfirmed last one left out)
        if t["kind"] == 3:
            y, e = t["y"], t["e"]
            peaks = [int(p) for p in find_peaks(y, prominence=e)[0] if p > 0]
            if peaks and not (y[peaks[-1] + 1:] < y[peaks[-1]] - e).any():
                peaks.pop()
            assert peaks, "%s: no peak generated" % name
            assert t["peaks"] == peaks, "%s: walk %r, find_peaks %r" % (name, t["peaks"], peaks)
            counts["peaks"] += 1
    print("marker searches: %d traces, %d points; %s" % (
        len(traces), sum(sizes), ", ".join("%s %d" % kv for kv in counts.items())))


if __name__ == "__main__":
    main()
