#!/usr/bin/python3
"""numpy's timings beside filter_pipeline_bench (bench/FilterPipelineBench.cpp), same data.

Usage: bench/filters_numpy.py [--time-domain] [path/to/filter_pipeline_bench] [rounds]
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


def main():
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
