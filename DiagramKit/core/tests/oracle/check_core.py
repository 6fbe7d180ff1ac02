#!/usr/bin/python3
"""numpy checks of what the display core writes: the virtual channels' conversions."""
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
    got = v[:, 6] + 1j * v[:, 7]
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


def main():
    writer = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([writer, folder], check=True)
        check_virtual(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
