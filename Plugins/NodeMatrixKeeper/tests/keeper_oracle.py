"""Independent readers and writers for the matrix keeper's files.

  keeper_oracle.py table FILE DELIMITER   -> the header lines, then the values (numpy), as JSON
  keeper_oracle.py s2p FILE               -> frequencies and S-parameters read by scikit-rf
  keeper_oracle.py write-s2p FILE         -> writes a two-port file with scikit-rf
"""
import json
import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")


def table(path, delimiter):
    with open(path, encoding="cp1251") as f:
        lines = f.read().splitlines()
    header = [line for line in lines if line.startswith("!")]
    data = [line for line in lines if line and not line.startswith("!")]
    values = np.loadtxt(data, delimiter=None if delimiter == "tab" else delimiter, ndmin=2)
    print(json.dumps({"header": header, "values": values.tolist()}))


def s2p(path):
    import skrf
    net = skrf.Network(path)
    print(json.dumps({
        "f": net.f.tolist(),
        "s21_abs": np.abs(net.s[:, 1, 0]).tolist(),
        "s12_abs": np.abs(net.s[:, 0, 1]).tolist(),
        "s21_deg": np.angle(net.s[:, 1, 0], deg=True).tolist(),
        "s11_abs": np.abs(net.s[:, 0, 0]).tolist(),
        "s22_abs": np.abs(net.s[:, 1, 1]).tolist(),
    }))


def write_s2p(path):
    import skrf
    f = np.array([1e9, 2e9, 3e9])
    s = np.zeros((3, 2, 2), dtype=complex)
    s[:, 1, 0] = [0.5 + 0.5j, 0.1 - 0.2j, 0.9 + 0j]
    s[:, 0, 1] = s[:, 1, 0]
    s[:, 0, 0] = 0.1
    s[:, 1, 1] = 0.2j
    net = skrf.Network(frequency=skrf.Frequency.from_f(f, unit="Hz"), s=s)
    net.write_touchstone(path[:-4], form="ri")
    print(json.dumps({"f": f.tolist(), "s21_db": (20 * np.log10(np.abs(s[:, 1, 0]))).tolist()}))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "table":
        table(sys.argv[2], sys.argv[3])
    elif mode == "s2p":
        s2p(sys.argv[2])
    else:
        write_s2p(sys.argv[2])
