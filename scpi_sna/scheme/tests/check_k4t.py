#!/usr/bin/env python3
"""Checks one sweep of the analyser scheme's channel (a CSV of f, A, B, R, AR, BR) against the
emulator's model: A, B and R are 20 log10 |S11|, |S21|, |S12| of the model (read by scikit-rf)
plus the source level, in dBm through the emulator's detector table, within its added noise and
code truncation; A/R and B/R are the differences; the stimulus is the grid.

    check_k4t.py sweep.csv DUT.s2p Calibr.prn start stop points level

With "spread a.txt b.txt": the spread of the values of a (rows are sweeps, columns stimuli, pooled over the columns) is at least four times
that of b. With "table file": writes a calibration table (Hz, dB) for the correction check.
"""
import sys

import numpy as np
import skrf


def pooled_std(path):
    """The spread over the sweeps (rows) pooled over the stimuli (columns), each column about
    its own mean."""
    values = np.loadtxt(path, ndmin=2)
    return float(np.sqrt(np.mean(np.var(values, axis=0, ddof=1))))


def spread(first, second):
    a, b = pooled_std(first), pooled_std(second)
    ratio = a / b if b > 0 else np.inf
    print("spread %.6g dB, averaged %.6g dB, ratio %.3g" % (a, b, ratio))
    return 0 if ratio >= 4 else 1


def write_table(path):
    f = np.linspace(4e9, 6e9, 5)
    k = np.array([1.0, 2.0, 3.0, 2.0, 1.0])
    np.savetxt(path, np.column_stack([f, k]), delimiter="\t", fmt="%.17g")
    return 0


class Model:
    """The emulator's model of the detector quantities: the S-parameters of `s2p` (scikit-rf),
    scaled by the source level `level` (dBm), with the emulator's added noise and the device
    node's code truncation through the detector table `prn`."""

    # The model's S-parameter (row, column) behind each detector quantity.
    PORTS = {"A": (0, 0), "B": (1, 0), "R": (0, 1)}

    def __init__(self, s2p, prn, level):
        table = np.loadtxt(prn)
        self.codes, self.levels = table[:, 0], table[:, 1]
        self.net = skrf.Network(s2p)
        self.freqs = np.rint(self.net.f).astype(np.int64)
        self.scale = 10 ** (float(level) / 20)

    def code(self, level):
        """The detector value the device node reports for a level: the table's code, linear
        between rows, the edge codes beyond it, as 2^(g/16) * 5e6 / 2^24."""
        g = np.interp(level, self.levels, self.codes)
        return np.exp2(g / 16.0) * 5e6 / 2**24

    def outside(self, quantity, stimulus, values):
        """Failures (texts) of the values of a quantity ("A", "B" or "R", dBm) at the stimulus
        frequencies: a frequency without a model row, a value outside the noise bound."""
        i, j = self.PORTS[quantity]
        noise = 0.5 * np.sqrt(2.0) * 10 ** -2.5
        cut = 0.2980232238769531 / 256.0
        failures = []
        for n, (f, v) in enumerate(zip(stimulus, values)):
            rows = np.nonzero(self.freqs == int(round(f)))[0]
            if len(rows) != 1:
                failures.append("no model row at %g" % f)
                continue
            # The emulator scales the model by the source level, then adds its noise.
            magnitude = abs(self.net.s[rows[0]][i, j]) * self.scale
            low = self.code(20 * np.log10(max(magnitude - noise, 1e-39))) - cut
            high = self.code(20 * np.log10(magnitude + noise))
            value = self.code(v)
            if not (low * (1 - 1e-9) <= value <= high * (1 + 1e-9)):
                failures.append("point %d quantity %s: %.6f dBm (code %.9g) outside [%.9g, %.9g]"
                                % (n, quantity, v, value, low, high))
        return failures


def main():
    if sys.argv[1] == "spread":
        return spread(sys.argv[2], sys.argv[3])
    if sys.argv[1] == "table":
        return write_table(sys.argv[2])
    csv, s2p, prn = sys.argv[1:4]
    start, stop, points = float(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
    model = Model(s2p, prn, sys.argv[7])
    data = np.loadtxt(csv, delimiter=",", skiprows=1, ndmin=2)
    failures = []
    grid = start + np.arange(points) * (stop - start) / (points - 1)
    if data.shape != (points, 6):
        failures.append("shape %s" % (data.shape,))
    elif not np.array_equal(data[:, 0], grid):
        bad = np.nonzero(data[:, 0] != grid)[0]
        failures.append("stimulus differs from the grid at %d points, first %d: %r instead of %r"
                        % (len(bad), bad[0], data[bad[0], 0], grid[bad[0]]))
    else:
        for k, quantity in enumerate("ABR"):
            failures += model.outside(quantity, data[:, 0], data[:, 1 + k])
        for n in range(len(data)):
            for q, (a, b) in ((4, (1, 3)), (5, (2, 3))):
                if abs(data[n, q] - (data[n, a] - data[n, b])) > 1e-9:
                    failures.append("point %d column %d is not the difference: %r %r %r"
                                    % (n, q, data[n, q], data[n, a], data[n, b]))
    for failure in failures[:40]:
        print(failure)
    print("%d points, %d failures" % (len(data), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
