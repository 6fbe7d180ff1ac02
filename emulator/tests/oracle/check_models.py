#!/usr/bin/python3
"""Checks the emulator's shipped models against their formulas.

usage: check_models.py <Data folder>

DUT.s2p is read with scikit-rf, the noise traces and the calibration table with numpy.
The formulas are computed here on their own (see emulator/tools/MakeModels.cpp and
docs/emulator.md). Prints one line per file and exits non-zero on any mismatch.
"""
import math
import os
import sys

import numpy as np
import skrf


def grid_hz():
    return 1e7 + 1e7 * np.arange(2000)


def filter_s(f):
    z0, f0, w, g1, g2 = 50.0, 5e9, 0.2, 1.0, 2.0
    w0 = 2 * math.pi * f0
    ls, cs = g1 * z0 / (w * w0), w / (g1 * z0 * w0)
    lp, cp = w * z0 / (g2 * w0), g2 / (w * z0 * w0)
    om = 2 * np.pi * f
    z1 = 1.0 + 1j * om * ls + 1 / (1j * om * cs)
    z2 = 2.0 + 1j * om * ls + 1 / (1j * om * cs)
    y = 1j * om * cp + 1 / (1j * om * lp)
    # Cascade of series Z1, shunt Y, series Z2 as ABCD matrices.
    n = len(f)
    abcd = np.zeros((n, 2, 2), dtype=complex)
    for k in range(n):
        series1 = np.array([[1, z1[k]], [0, 1]])
        shunt = np.array([[1, 0], [y[k], 1]])
        series2 = np.array([[1, z2[k]], [0, 1]])
        abcd[k] = series1 @ shunt @ series2
    # ABCD to S with scikit-rf's own conversion.
    return skrf.network.a2s(abcd, z0)


def check(name, ok, detail):
    print(("OK   " if ok else "FAIL ") + name + ": " + detail)
    return ok


def main():
    folder = sys.argv[1]
    good = True

    net = skrf.Network(os.path.join(folder, "DUT.s2p"))
    f = grid_hz()
    expected = filter_s(f)
    freq_ok = net.f.shape == f.shape and np.allclose(net.f, f, rtol=1e-12, atol=0)
    err = np.max(np.abs(net.s - expected)) if net.s.shape == expected.shape else float("inf")
    good &= check("DUT.s2p", freq_ok and err < 1e-12 and net.z0.real.min() == 50.0,
                  "%d points, max |S - formula| = %.3g" % (len(net.f), err))
    # The filter really is one: passes 5 GHz, stops far from it, S21 = S12.
    k5 = int(np.argmin(np.abs(f - 5e9)))
    shape_ok = (abs(net.s[k5, 1, 0]) > 0.95 and abs(net.s[0, 1, 0]) < 1e-6
                and np.array_equal(net.s[:, 1, 0], net.s[:, 0, 1]))
    good &= check("DUT.s2p band", shape_ok, "|S21(5 GHz)| = %.4f" % abs(net.s[k5, 1, 0]))

    mhz = f * 1e-6
    x = mhz / 20000.0
    nf = 4.0 + 2.0 * x
    enr = 15.0 - 1.5 * x
    cold = -108.0 + nf
    hot = cold + 10 * np.log10(1 + 10 ** ((enr - nf) / 10))
    for name, level in (("hot.trc", hot), ("cold.trc", cold)):
        data = np.loadtxt(os.path.join(folder, name), comments="!")
        ok = data.shape == (2000, 2)
        e = np.max(np.abs(data[:, 0] - mhz)) + np.max(np.abs(data[:, 1] - level)) if ok else 1
        good &= check(name, ok and e < 1e-9, "max error %.3g" % e)

    table = np.loadtxt(os.path.join(folder, "Calibr.prn"))
    levels = np.arange(-130, 31, dtype=float)
    codes = 16 * np.log2(2.0 ** 22 * 10 ** ((levels - 30) / 20) + 16)
    ok = table.shape == (161, 2)
    e = np.max(np.abs(table[:, 0] - codes)) + np.max(np.abs(table[:, 1] - levels)) if ok else 1
    good &= check("Calibr.prn", ok and e < 1e-6, "max error %.3g" % e)

    return 0 if good else 1


if __name__ == "__main__":
    sys.exit(main())
