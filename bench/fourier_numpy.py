#!/usr/bin/python3
"""numpy/scipy timings beside fourier_bench (bench/FourierBench.cpp), same sizes and arguments.

Usage: bench/fourier_numpy.py [path/to/fourier_bench] [rounds] [sizes]
Without the program it prints numpy's and scipy's times. With it, it runs the program size by
size between its own timings, so that both sides meet the same load on the machine, and prints
the ratio ours / numpy-scipy (below 1: ours is faster). Each side keeps its best of `rounds`
(default 3). `sizes` is a comma-separated list of the sizes to run (default all,
1024 .. 262144).
"""
import json
import subprocess
import sys
import timeit

import numpy as np
import scipy.signal

SIZES = [1024 << k for k in range(9)]   # 1024 .. 262144
NAMES = ["BM_FftComplex", "BM_FftRealInPlace", "BM_ChirpZ", "BM_ChirpZWithPreparation"]


def best_time(fn, min_total=0.1, repeat=3):
    """Seconds per call: the best of `repeat` runs of enough calls to last min_total."""
    number = 1
    while timeit.timeit(fn, number=number) < min_total / 10:
        number *= 2
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def reference(n, rng):
    """The same work as each benchmark of fourier_bench, by numpy and scipy."""
    x = rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)
    xr = rng.uniform(-1, 1, n)
    f0, df = 0.1, 0.3 / n
    a, w = np.exp(2j * np.pi * f0), np.exp(-2j * np.pi * df)
    plan = scipy.signal.CZT(n, n, w, a)   # tables prepared once, as ours keeps them
    return {
        "BM_FftComplex": best_time(lambda: np.fft.fft(x, norm="ortho")),
        "BM_FftRealInPlace": best_time(lambda: np.abs(np.fft.fft(xr, norm="ortho"))),
        "BM_ChirpZ": best_time(lambda: plan(x) / n),
        "BM_ChirpZWithPreparation": best_time(lambda: scipy.signal.czt(x, n, w, a) / n),
    }


def ours(program, n):
    out = subprocess.run(
        [program, f"--benchmark_filter=/{n}$", "--benchmark_format=json",
         "--benchmark_min_time=0.1"],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {b["name"].split("/")[0]: b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(out)["benchmarks"]}


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    sizes = [int(s) for s in sys.argv[3].split(",")] if len(sys.argv) > 3 else SIZES
    rng = np.random.default_rng(1)
    ref = {n: dict.fromkeys(NAMES, float("inf")) for n in sizes}
    mine = {n: dict.fromkeys(NAMES, float("inf")) for n in sizes}
    for _ in range(rounds):
        for n in sizes:
            for name, t in reference(n, rng).items():
                ref[n][name] = min(ref[n][name], t)
            if program:
                for name, t in ours(program, n).items():
                    if name in mine[n]:
                        mine[n][name] = min(mine[n][name], t)
    for name in NAMES:
        print(name)
        print(f"  {'n':>7}  {'numpy/scipy us':>14}" + (f"  {'ours us':>9}  {'ratio':>6}" if program else ""))
        for n in sizes:
            line = f"  {n:>7}  {ref[n][name] * 1e6:>14.1f}"
            if program:
                line += f"  {mine[n][name] * 1e6:>9.1f}  {mine[n][name] / ref[n][name]:>6.2f}"
            print(line)


if __name__ == "__main__":
    main()
