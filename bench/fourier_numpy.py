#!/usr/bin/python3
"""numpy/scipy timings beside bench/FourierBench.cpp, on the same sizes and arguments.

Usage: bench/fourier_numpy.py [fourier_bench.json]
With the JSON output of fourier_bench (--benchmark_out=FILE, best with
--benchmark_repetitions=5) it also prints the ratio of our time to numpy's/scipy's (below 1:
ours is faster); both sides take the best of their repeated runs.
"""
import json
import sys
import timeit

import numpy as np
import scipy.signal

SIZES = [1024 << k for k in range(9)]   # 1024 .. 262144


def best_time(fn, min_total=0.2, repeat=5):
    """Seconds per call: the best of `repeat` runs of enough calls to last min_total."""
    number = 1
    while timeit.timeit(fn, number=number) < min_total / 10:
        number *= 2
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def measure():
    rng = np.random.default_rng(1)
    rows = {}
    for n in SIZES:
        x = rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)
        xr = rng.uniform(-1, 1, n)
        f0, df = 0.1, 0.3 / n
        a, w = np.exp(2j * np.pi * f0), np.exp(-2j * np.pi * df)
        plan = scipy.signal.CZT(n, n, w, a)
        rows[n] = {
            "BM_FftComplex": best_time(lambda: np.fft.fft(x, norm="ortho")),
            "BM_FftRealInPlace": best_time(lambda: np.abs(np.fft.fft(xr, norm="ortho"))),
            "BM_ChirpZ": best_time(lambda: plan(x) / n),
            "BM_ChirpZWithPreparation": best_time(lambda: scipy.signal.czt(x, n, w, a) / n),
        }
    return rows


def ours(path):
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name, n = b["name"].split("/")[:2]
        t = b["real_time"] * scale[b["time_unit"]]
        key = (name, int(n))
        times[key] = min(t, times.get(key, t))   # the best of repeated runs
    return times


def main():
    rows = measure()
    mine = ours(sys.argv[1]) if len(sys.argv) > 1 else {}
    names = list(next(iter(rows.values())).keys())
    for name in names:
        print(name)
        print(f"  {'n':>7}  {'numpy/scipy us':>14}" + (f"  {'ours us':>9}  {'ratio':>6}" if mine else ""))
        for n in SIZES:
            ref = rows[n][name]
            line = f"  {n:>7}  {ref * 1e6:>14.1f}"
            if (name, n) in mine:
                t = mine[(name, n)]
                line += f"  {t * 1e6:>9.1f}  {t / ref:>6.2f}"
            print(line)


if __name__ == "__main__":
    main()
