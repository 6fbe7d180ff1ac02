#!/usr/bin/python3
"""numpy.loadtxt timings beside file_loading_bench (bench/FileLoading.cpp), on the same files.

Usage: bench/file_loading_numpy.py path/to/file_loading_bench [rounds]
The program writes its files into a scratch folder (PLOTARA_BENCH_FILES) and this script reads
the very same files with numpy.loadtxt. Program and numpy take turns, round by round, so that
both meet the same load on the machine; each side keeps its best of `rounds` (default 3).
Printed per file: both times and numpy's time divided by ours (above 1: ours is faster).
"""
import json
import os
import subprocess
import sys
import tempfile
import timeit

import numpy as np

# benchmark name -> (file name pattern, loadtxt arguments)
CASES = {
    "LoadTouchstoneTwoPort": ("bench_{n}.s2p", {"comments": ("!", "#")}),
    "LoadMatrixText": ("bench_{n}.txt", {"comments": ("!", "#", "["), "delimiter": "\t"}),
    "LoadMatrixTextWithDigest": ("bench_crc_{n}.txt",
                                 {"comments": ("!", "#", "["), "delimiter": "\t"}),
    "LoadTouchstoneIntoNewMatrix": ("bench_{n}.s2p", {"comments": ("!", "#")}),
    "LoadMatrixTextIntoNewMatrix": ("bench_{n}.txt",
                                    {"comments": ("!", "#", "["), "delimiter": "\t"}),
}
POINTS = [1601, 100001]


def best_time(fn, min_total=0.2, repeat=3):
    """Seconds per call: the best of `repeat` runs of enough calls to last min_total."""
    number = 1
    while timeit.timeit(fn, number=number) < min_total / 10:
        number *= 2
    return min(timeit.repeat(fn, number=number, repeat=repeat)) / number


def ours(program, folder):
    env = dict(os.environ, PLOTARA_BENCH_FILES=folder)
    out = subprocess.run(
        [program, "--benchmark_format=json", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True, env=env).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]]
            for b in json.loads(out)["benchmarks"]}


def numpy_times(folder, names):
    times = {}
    for name in names:
        base, n = name.split("/")
        pattern, kwargs = CASES[base]
        path = os.path.join(folder, pattern.format(n=n))
        rows = np.loadtxt(path, **kwargs)
        if rows.shape != (int(n), 9):
            raise SystemExit(f"{path}: numpy read {rows.shape}")
        times[name] = best_time(lambda: np.loadtxt(path, **kwargs))
    return times


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with tempfile.TemporaryDirectory(prefix="plotara_loadtxt_") as folder:
        mine, ref = {}, {}
        for _ in range(rounds):
            for name, t in ours(program, folder).items():
                mine[name] = min(mine.get(name, float("inf")), t)
            for name, t in numpy_times(folder, sorted(mine)).items():
                ref[name] = min(ref.get(name, float("inf")), t)
    print(f"{'benchmark':<36} {'numpy us':>10} {'ours us':>10} {'numpy/ours':>10}")
    for name in sorted(mine, key=lambda s: (s.split("/")[0], int(s.split("/")[1]))):
        print(f"{name:<36} {ref[name] * 1e6:>10.1f} {mine[name] * 1e6:>10.1f}"
              f" {ref[name] / mine[name]:>10.2f}")


if __name__ == "__main__":
    main()
