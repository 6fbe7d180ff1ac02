"""Prints a Touchstone file as scikit-rf reads it, in the matrix layout of our loader.

Output after a line "BEGIN": "S <rows>" and one line per frequency (frequency in Hz, then real
and imaginary part of each S-parameter in file order), then "N <rows>" and the noise rows
(frequency in Hz, minimum noise figure as a linear ratio, reflection magnitude, reflection phase
in degrees, normalised noise resistance).
"""
import sys
import warnings

warnings.filterwarnings("ignore")
import skrf  # noqa: E402
from skrf.io.touchstone import Touchstone  # noqa: E402

name = sys.argv[1]
network = skrf.Network(name)
ports = network.nports
if ports == 2:
    order = [(0, 0), (1, 0), (0, 1), (1, 1)]
else:
    order = [(i, j) for i in range(ports) for j in range(ports)]
print("BEGIN")
print("S", len(network.f))
for k, f in enumerate(network.f):
    row = [float(f)]
    for i, j in order:
        v = network.s[k, i, j]
        row += [float(v.real), float(v.imag)]
    print(" ".join(repr(x) for x in row))
raw = Touchstone(name)
noise = raw.noise if raw.noise is not None else []
print("N", len(noise))
for r in noise:
    print(" ".join(repr(x) for x in [float(r[0]) * raw.frequency_mult, 10 ** (float(r[1]) / 10),
                                     float(r[2]), float(r[3]), float(r[4])]))
