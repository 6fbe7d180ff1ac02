#!/usr/bin/python3
"""numpy checks of what the display core writes: the virtual channels' conversions and trace
files (columns, separators, line ends, digits, units, gaps, and what a memory trace reads back)."""
import os
import subprocess
import sys
import tempfile

import numpy as np


def check_virtual(folder):
    names = np.loadtxt(os.path.join(folder, "virtual.txt"), dtype=str, usecols=0)
    v = np.loadtxt(os.path.join(folder, "virtual.txt"), usecols=range(1, 9))
    assert len(names) == 8 * 3 * 6, len(names)
    z01 = v[:, 0] + 1j * v[:, 1]
    z02 = v[:, 2] + 1j * v[:, 3]
    s = v[:, 4] + 1j * v[:, 5]
    got = np.empty(len(v), dtype=complex)
    got.real, got.imag = v[:, 6], v[:, 7]
    want = np.empty_like(got)
    for i, name in enumerate(names):
        z0 = z01[i] if name[2] == "1" else z02[i]
        root = np.sqrt(z01[i] * z02[i])
        if name[0] == "Z":
            if name[1] == name[2]:
                want[i] = z0 * (1 + s[i]) / (1 - s[i])
            else:
                want[i] = 2 * root / s[i] - (z01[i] + z02[i]) if s[i] != 0 else np.inf
        else:
            if name[1] == name[2]:
                want[i] = (1 - s[i]) / (z0 * (1 + s[i]))
            else:
                want[i] = s[i] / (2 * root - s[i] * (z01[i] + z02[i]))
    finite = np.isfinite(want)
    assert np.allclose(got[finite], want[finite], rtol=1e-12, atol=1e-12), \
        np.max(np.abs(got[finite] - want[finite]))
    # the port-2 impedance: Z22 at s = 0 is Z02 itself
    z22 = (names == "Z22") & (s == 0)
    assert np.allclose(got[z22], z02[z22]), got[z22]
    print("virtual: %d conversions agree" % finite.sum())


def significant_digits(text):
    mantissa = text.lower().split("e")[0].lstrip("+-").replace(".", "").lstrip("0")
    return len(mantissa)


def check_file(folder, name, delimiter, columns, stimulus_divisor):
    path = os.path.join(folder, name)
    raw = open(path, "rb").read()
    lines = raw.split(b"\r\n")
    assert lines[-1] == b"" and all(b"\n" not in l and b"\r" not in l for l in lines), \
        "%s: lines not ended by CR LF" % name
    for line in lines[:-1]:
        fields = line.decode("ascii").split(delimiter)
        assert len(fields) == columns, (name, line)
        for field in fields:
            assert field == "nan" or significant_digits(field) <= 13, (name, field)
    table = np.loadtxt(path, delimiter=delimiter, ndmin=2)
    assert table.shape[1] == columns, (name, table.shape)
    source = np.loadtxt(path + ".source", ndmin=2)
    loaded = np.loadtxt(path + ".loaded", ndmin=2)
    assert table.shape == source.shape == loaded.shape, (name, table.shape, loaded.shape)
    gap = np.isnan(source[:, 1])
    assert gap.any(), "the source has no gap"
    assert np.isnan(table[gap]).all(), "%s: the gap is not written as nan" % name
    assert np.isnan(loaded[gap]).all(), "%s: the gap does not load back as a gap" % name
    ok = ~gap
    # stimulus: 13 significant digits of the value in Hz (.tr, csv) or in the display unit (.trc)
    want = np.array([float("%.13g" % v) for v in source[ok, 0] / stimulus_divisor])
    assert np.array_equal(table[ok, 0], want), (name, table[ok, 0], want)
    # response and extra response: the shown values, rounded to their fraction digits
    assert np.allclose(table[ok, 1:], source[ok, 1:], rtol=0, atol=5e-3), name
    # loaded back: the written values (the stimulus in Hz again)
    back = table.copy()
    back[:, 0] *= stimulus_divisor
    assert np.allclose(loaded[ok], back[ok], rtol=1e-15, atol=0), (name, loaded[ok], back[ok])
    print("%s: %d rows, %d columns, CR LF, gap as nan, read back" % (name, len(table), columns))


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([writer, folder], check=True)
        check_virtual(folder)
        check_file(folder, "a.tr", "\t", 2, 1.0)
        check_file(folder, "a.trc", "\t", 2, 1e9)
        check_file(folder, "A.CSV", ",", 2, 1.0)
        check_file(folder, "smith.tr", "\t", 3, 1.0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
