#!/usr/bin/python3
"""numpy's timings beside filter_pipeline_bench (bench/FilterPipelineBench.cpp), same data.

Usage: bench/filters_numpy.py [--time-domain | --static] [path/to/filter_pipeline_bench] [rounds]
Without the program it prints numpy's times for the work of each mode on the 10001-point sweep
(the block copied, then "CMag(dB)", "exPhase", "ns" or "Smith"). With it, it runs the program's
cases of one mode between its own timings, so that both sides meet the same load, and prints
our times through the display (whole sweep and 1000-point pieces), our plain loop and numpy's,
with the ratio ours / numpy (a reference, not a goal). Each side keeps its median of `rounds`
(default 5).

With --time-domain: scipy's czt of the low-pass input (0 Hz value and the right half of a 2N + 1
Hamming window scaled by 1/0.54) on the harmonic 10001- and 1601-point sweeps, beside the
program's TimeDomain cases (through the trace, and the plain loop over the common library's
chirp-Z transform); ratios trace / plain (the goal: at most 1.2) and trace / scipy.

With --static: numpy's work of the smoothing (np.convolve with a window of ones over the counts
at the ends), limit-line (each step's two ends compared with 10 segments per line as vector
comparisons) and statistics (nanmin, nanmax, nanmean, nanvar with ddof 1) cases on the real
10001-point sweep (and smoothing at 30 % of 100001 points), beside the program's Smoothing5,
LimitLines10, Statistics and Smoothing30 cases; ratios trace / plain (the goal: at most 1.2)
and trace / numpy.
"""
import json
import statistics
import subprocess
import sys
import timeit

import numpy as np

N = 10001
MODES = {"CMagDb": "CMag(dB)", "ExPhase": "exPhase", "Ns": "ns", "Smith": "Smith"}


def sweep():
    k = np.arange(N)
    x = 1e7 + 1e6 * k
    magnitude = 0.5 + 0.25 * np.sin(k * 0.01)
    phase = -0.07 * k
    return x, magnitude * np.cos(phase), magnitude * np.sin(phase)


def work(mode, x, y, z):
    x, y, z = x.copy(), y.copy(), z.copy()
    if mode == "CMagDb":
        return 20 * np.log10(np.maximum(np.sqrt(np.maximum(y * y + z * z, 1e-20)), 1e-10))
    phase = np.unwrap(np.degrees(np.arctan2(z, y)), period=360)
    if mode == "ExPhase":
        return phase
    if mode == "Ns":
        delay = np.empty(N)
        delay[0] = (phase[1] - phase[0]) / (x[1] - x[0])
        delay[1:-1] = (phase[2:] - phase[:-2]) / (x[2:] - x[:-2])
        delay[-1] = (phase[-1] - phase[-2]) / (x[-1] - x[-2])
        return delay * (-1e9 / 360)
    return np.hypot(y, z), np.degrees(np.arctan2(z, y))


def best_time(fn, min_total=0.1):
    number = 1
    while timeit.timeit(fn, number=number) < min_total / 10:
        number *= 2
    return min(timeit.repeat(fn, number=number, repeat=3)) / number


def ours(program, mode):
    out = subprocess.run(
        [program, f"--benchmark_filter=_{mode}_", "--benchmark_format=json",
         "--benchmark_min_time=0.1"],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(out)["benchmarks"]}


def harmonic(n):
    k = np.arange(n)
    magnitude = 0.5 + 0.25 * np.sin(k * 0.01)
    phase = -0.07 * k
    return 1e6 * (k + 1), magnitude * np.cos(phase), magnitude * np.sin(phase)


def time_domain_work(n, x, y, z):
    from scipy import signal
    df = (x[-1] - x[0]) / (n - 1)
    limit = 0.5 / df
    window = signal.windows.hamming(2 * n + 1, sym=True) / 0.54
    data = np.empty(n + 1, dtype=complex)
    data[0] = np.round(2 * y[0] - y[1], 2)
    data[1:] = (y + 1j * z) * window[n + 1:]
    w = np.exp(2j * np.pi * 2 * limit * df / (n - 1))
    a = np.exp(2j * np.pi * limit * df)
    return signal.czt(data, n, w=w, a=a) / (n + 1)


def time_domain_main(program, rounds):
    sizes = (10001, 1601)
    ref = {n: [] for n in sizes}
    mine = {}
    for _ in range(rounds):
        for n in sizes:
            x, y, z = harmonic(n)
            ref[n].append(best_time(lambda: time_domain_work(n, x, y, z)))
        if program:
            for name, t in ours(program, "TimeDomain").items():
                mine.setdefault(name, []).append(t)
    print(f"{'points':>7}  {'scipy us':>9}" +
          (f"  {'trace us':>9}  {'plain us':>9}  {'trace/plain':>11}  {'trace/scipy':>11}"
           if program else ""))
    for n in sizes:
        scipy_us = statistics.median(ref[n]) * 1e6
        line = f"{n:>7}  {scipy_us:>9.1f}"
        if program:
            trace = statistics.median(mine[f"BM_Trace_TimeDomain_{n}"]) * 1e6
            plain = statistics.median(mine[f"BM_Plain_TimeDomain_{n}"]) * 1e6
            line += f"  {trace:>9.1f}  {plain:>9.1f}  {trace / plain:>11.2f}  {trace / scipy_us:>11.2f}"
        print(line)


def real_sweep(n):
    k = np.arange(n)
    step = 1e5 if n > 20000 else 1e6
    return 1e7 + step * k, -20.0 + 8.0 * np.sin(k * 6.0 / n) + 0.5 * np.sin(k * 0.7)


def window_width(n, band):
    w = n * band // 100
    return w + 1 if w % 2 == 0 else w


def smoothing_work(y, band):
    w = window_width(len(y), band)
    ones = np.ones(w)
    return np.convolve(y, ones, "same") / np.convolve(np.ones(len(y)), ones, "same")


def limit_line(x, level, segments=10):
    span = (x[-1] - x[0]) / segments
    i = np.arange(segments)
    sign = np.where(i % 2 == 1, 1.0, -1.0)
    return x[0] + span * i, x[0] + span * (i + 1), level + sign, level - sign


def limit_work(x, y, lines):
    # Each step (previous point, point) against each segment: the line's value at the step's
    # later end, where the segment covers it, above (upper) or below (lower) the response.
    ax, bx, by = np.concatenate(([x[0]], x[:-1])), x, y
    passes = np.ones(len(x), dtype=bool)
    for (x1, x2, y1, y2), upper in lines:
        k = (y2 - y1) / (x2 - x1)
        at = np.minimum(bx[:, None], x2[None, :])
        covered = (np.maximum(ax[:, None], x1[None, :]) <= at)
        line = y1[None, :] + k[None, :] * (at - x1[None, :])
        bad = (by[:, None] > line) if upper else (by[:, None] < line)
        passes &= ~np.any(covered & bad, axis=1)
    return passes.all()


def stat_work(y):
    return (np.nanmin(y), np.nanmax(y), np.nanmean(y), np.nanvar(y, ddof=1),
            np.sqrt(np.nanvar(y, ddof=1)))


def static_main(program, rounds):
    x, y = real_sweep(10001)
    x100, y100 = real_sweep(100001)
    lines = [(limit_line(x, -2), True), (limit_line(x, -38), False)]
    cases = {
        "Smoothing5": lambda: smoothing_work(y, 5),
        "LimitLines10": lambda: limit_work(x, y, lines),
        "Statistics": lambda: stat_work(y),
        "Smoothing30": lambda: smoothing_work(y100, 30),
    }
    ref = {c: [] for c in cases}
    mine = {}
    for _ in range(rounds):
        for case, fn in cases.items():
            ref[case].append(best_time(fn))
            if program:
                for name, t in ours(program, case).items():
                    mine.setdefault(name, []).append(t)
    print(f"{'case':>13}  {'numpy us':>10}" +
          (f"  {'trace us':>10}  {'plain us':>10}  {'pieces us':>10}  {'p.plain us':>10}"
           f"  {'trace/plain':>11}  {'pieces/p.plain':>14}  {'trace/numpy':>11}"
           if program else ""))
    for case in cases:
        numpy_us = statistics.median(ref[case]) * 1e6
        line = f"{case:>13}  {numpy_us:>10.1f}"
        if program:
            m = {k: statistics.median(v) * 1e6 for k, v in mine.items()}
            if case == "Smoothing30":
                trace = m["BM_Trace_Smoothing30_100001"]
                plain = m["BM_Plain_Smoothing30_100001"]
                line += (f"  {trace:>10.1f}  {plain:>10.1f}  {'':>10}  {'':>10}"
                         f"  {trace / plain:>11.2f}  {'':>14}  {trace / numpy_us:>11.2f}")
            else:
                trace = m[f"BM_Trace_{case}_Whole"]
                plain = m[f"BM_Plain_{case}_Whole"]
                pieces = m[f"BM_Trace_{case}_Pieces1000"]
                ppieces = m[f"BM_Plain_{case}_Pieces1000"]
                line += (f"  {trace:>10.1f}  {plain:>10.1f}  {pieces:>10.1f}  {ppieces:>10.1f}"
                         f"  {trace / plain:>11.2f}  {pieces / ppieces:>14.2f}"
                         f"  {trace / numpy_us:>11.2f}")
        print(line)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--static":
        del sys.argv[1]
        program = sys.argv[1] if len(sys.argv) > 1 else None
        rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
        return static_main(program, rounds)
    if len(sys.argv) > 1 and sys.argv[1] == "--time-domain":
        del sys.argv[1]
        program = sys.argv[1] if len(sys.argv) > 1 else None
        rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
        return time_domain_main(program, rounds)
    program = sys.argv[1] if len(sys.argv) > 1 else None
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    x, y, z = sweep()
    ref = {m: [] for m in MODES}
    mine = {m: {} for m in MODES}
    for _ in range(rounds):
        for mode in MODES:
            ref[mode].append(best_time(lambda: work(mode, x, y, z)))
            if program:
                for name, t in ours(program, mode).items():
                    mine[mode].setdefault(name, []).append(t)
    header = f"{'mode':>9}  {'numpy us':>9}"
    if program:
        header += (f"  {'trace us':>9}  {'plain us':>9}  {'pieces us':>9}  {'trace/numpy':>11}"
                   f"  {'trace/plain':>11}")
    print(header)
    for mode, units in MODES.items():
        numpy_us = statistics.median(ref[mode]) * 1e6
        line = f"{units:>9}  {numpy_us:>9.1f}"
        if program:
            m = {k: statistics.median(v) * 1e6 for k, v in mine[mode].items()}
            trace = m[f"BM_Trace_{mode}_Whole"]
            plain = m[f"BM_Plain_{mode}_Whole"]
            pieces = m[f"BM_Trace_{mode}_Pieces1000"]
            line += (f"  {trace:>9.1f}  {plain:>9.1f}  {pieces:>9.1f}  {trace / numpy_us:>11.2f}"
                     f"  {trace / plain:>11.2f}")
        print(line)


if __name__ == "__main__":
    main()
