"""Checks the display's smoothing and time-domain filters on live traces with numpy.

    filters_numpy.py <folder of check_filters.py> <data file>

The file holds per trace a line "trace <name> <aperture %> <start s> <stop s> <window>" and five
lines of numbers: GetSourceData's stimulus, real and imaginary responses, then GetData's
stimulus and response. The transform and the smoothing are computed by the filter oracle's own
functions (check_filters.py): the scalar time-domain transform is twice the magnitude of the
windowed chirp sum, and the smoothing is the mean over the odd window of the aperture. Prints
one line per check; exits 1 on any failure or when the file holds no trace.
"""
import sys

import numpy as np

sys.path.insert(0, sys.argv[1])
import check_filters as oracle  # noqa: E402

WINDOWS = {0: "none", 1: "hamming", 2: "nuttall"}


def expected(f, y, aperture, start, stop, window):
    """Time domain (band pass on scalar data), then the smoothing."""
    case = ("S21", False, WINDOWS[window], False, False, False, False, 0.0)
    transformed = 2 * np.abs(oracle.time_domain(f, y, case, start, stop)[0])
    n = len(f)
    w = oracle.window_width(n, aperture)
    counts = np.convolve(np.ones(n), np.ones(w), "same")
    smoothed = np.convolve(transformed, np.ones(w), "same") / counts
    times = start + np.arange(n) * (stop - start) / (n - 1)
    return times, smoothed


def main():
    lines = open(sys.argv[2]).read().splitlines()
    traces = 0
    at = 0
    while at < len(lines):
        head = lines[at].split()
        if len(head) != 6 or head[0] != "trace":
            oracle.check("line %d is a trace's head" % (at + 1), False, lines[at][:80])
            break
        name, aperture, start, stop, window = head[1], int(head[2]), float(head[3]), \
            float(head[4]), int(head[5])
        f, re, im, x, y = (np.array([float(v) for v in lines[at + k].split()]) for k in range(1, 6))
        at += 6
        traces += 1
        label = "%s (%d points)" % (name, len(f))
        oracle.check(label + " has a sweep", len(f) > 2 and len(re) == len(f), "%d points" % len(f))
        oracle.check(label + " is scalar", not np.any(im), "%d imaginary parts" % len(im))
        if len(f) <= 2:
            continue
        times, want = expected(f, re, aperture, start, stop, window)
        oracle.close(label + " stimulus = the time window", x, times, rel=1e-12,
                     absolute=1e-12 * (abs(start) + abs(stop)))
        oracle.close(label + " time domain then smoothing %d %% = numpy" % aperture, y, want,
                     rel=1e-9, absolute=1e-9 * np.max(np.abs(want)))
    print("traces %d" % traces)
    print("%d failed" % len(oracle.failures))
    return 1 if oracle.failures or traces == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
