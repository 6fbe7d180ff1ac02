"""Touchstone files of the S-parameter page's save after each sweep, read by scikit-rf.

One start per group of files:

  series <folder> <recorded> <points> <count>
      The folder holds exactly Data00001.s2p .. Data<count>.s2p. Each has <points> rows (the
      Network, and the file's own dB values, which the Network holds as inf for the emulator's
      raw codes declared as dB), its
      frequencies equal to a sweep the recorder wrote (text: "# <index>" lines, each followed
      by rows "f S11 S21"), and its S11 and S21 in dB equal exactly one recorded sweep (1e-9 dB
      and 1e-12 relative); the matched sweeps are consecutive.
  whole <folder> <points> [--temps-allowed]
      Every DataNNNNN.s2p of the folder is whole: <points> rows from 4 GHz to 6 GHz; they are
      numbered 1 .. k without a gap. Without --temps-allowed nothing else is in the folder.

Prints one line per failed check and a last line "files <k>"; exit status 1 on a failure.
"""
import os
import re
import sys
import warnings

import numpy as np
import skrf
from skrf.io.touchstone import Touchstone

SERIES = re.compile(r"^Data(\d{5,})\.s2p$")
failures = []


def check(name, ok, detail=""):
    if not ok:
        failures.append(name + (": " + detail if detail else ""))
        print("FAIL", name, detail)


def series_files(folder, temps_allowed):
    numbers, other = [], []
    for entry in sorted(os.listdir(folder)):
        m = SERIES.match(entry)
        if m:
            numbers.append(int(m.group(1)))
        elif not (temps_allowed and entry.startswith(".") and entry.endswith(".tmp")):
            other.append(entry)
    check("only series files", not other, " ".join(other))
    numbers.sort()
    check("numbered without a gap", numbers == list(range(1, len(numbers) + 1)),
          str(numbers[:5]) + ".." + str(numbers[-5:]))
    return [os.path.join(folder, "Data%05d.s2p" % n) for n in numbers]


def load(path, points):
    """The file as scikit-rf reads it: a Network of the points, and the file's own values
    (frequency, then dB and angle of S11, S21, S12, S22), since a level beyond the range of a
    linear magnitude is inf in the Network; None when it does not read."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            net = skrf.Network(path)
        raw = Touchstone(path)
    except Exception as error:  # a partial file may fail in many ways
        check("readable " + os.path.basename(path), False, repr(error))
        return None
    values = np.asarray(raw.sparameters, dtype=float)
    ok = (raw.format == "db" and net.f.shape == (points,) and net.s.shape == (points, 2, 2) and
          values.shape == (points, 9) and np.array_equal(values[:, 0], net.f))
    check("points " + os.path.basename(path), ok,
          "%s %s %s" % (raw.format, net.s.shape, values.shape))
    return values if ok else None


def recorded_sweeps(path):
    sweeps, index, rows = {}, None, []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("# "):
                if index is not None:
                    sweeps[index] = np.array(rows, dtype=float).reshape(-1, 3)
                index, rows = int(line[2:]), []
            elif line.strip():
                rows.append([float(v) for v in line.split()])
    if index is not None:
        sweeps[index] = np.array(rows, dtype=float).reshape(-1, 3)
    return sweeps


def series(folder, recorded, points, count):
    files = series_files(folder, False)
    check("file count", len(files) == count, "%d files" % len(files))
    sweeps = recorded_sweeps(recorded)
    matched = []
    for path in files:
        values = load(path, points)
        if values is None:
            continue
        f, s11, s21 = values[:, 0], values[:, 1], values[:, 3]
        hits = []
        for index, sweep in sweeps.items():
            if sweep.shape[0] != points or not np.array_equal(sweep[:, 0], f):
                continue
            if (np.allclose(s11, sweep[:, 1], rtol=1e-12, atol=1e-9) and
                    np.allclose(s21, sweep[:, 2], rtol=1e-12, atol=1e-9)):
                hits.append(index)
        detail = "matches %s" % hits[:10]
        if not hits:
            grid = [i for i, w in sweeps.items()
                    if w.shape[0] == points and np.array_equal(w[:, 0], f)]
            near = min(((np.max(np.abs(s11 - sweeps[i][:, 1])),
                         np.max(np.abs(s21 - sweeps[i][:, 2])), i) for i in grid),
                       default=None)
            detail += "; %d of %d recorded sweeps on its grid; nearest (S11, S21 dB, index) %s" % (
                len(grid), len(sweeps), near)
        check("one recorded sweep " + os.path.basename(path), len(hits) == 1, detail)
        if len(hits) == 1:
            matched.append(hits[0])
    if len(matched) == len(files) and matched:
        check("consecutive sweeps", matched == list(range(matched[0], matched[0] + len(matched))),
              str(matched))
    print("matched", " ".join(str(m) for m in matched))
    return len(files)


def whole(folder, points, temps_allowed):
    files = series_files(folder, temps_allowed)
    for path in files:
        values = load(path, points)
        if values is not None:
            check("grid " + os.path.basename(path), values[0, 0] == 4e9 and values[-1, 0] == 6e9,
                  "%r .. %r" % (values[0, 0], values[-1, 0]))
    return len(files)


def main(argv):
    if len(argv) >= 6 and argv[1] == "series":
        k = series(argv[2], argv[3], int(argv[4]), int(argv[5]))
    elif len(argv) >= 4 and argv[1] == "whole":
        k = whole(argv[2], int(argv[3]), "--temps-allowed" in argv[4:])
    else:
        print(__doc__)
        return 2
    print("files", k)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
