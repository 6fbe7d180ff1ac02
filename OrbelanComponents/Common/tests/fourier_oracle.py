"""Reference values for the Fourier, chirp-Z and window tests, from numpy and scipy.

Usage: fourier_oracle.py fft|czt|window INPUT OUTPUT
INPUT and OUTPUT are flat little-endian float64 files; each mode reads a sequence of records
and writes one result per record, in order.
  fft:    n, inverse, re[n], im[n]                     -> re[n], im[n]   (unitary)
  czt:    f0, df, m, n, inverse, re[n], im[n]          -> re[m], im[m]   (1/n * sum)
  window: type, n, beta, centre, width                 -> w[n]
"""
import sys

import numpy as np
import scipy.signal
import scipy.special


def fft(data):
    out, pos = [], 0
    while pos < len(data):
        n, inverse = int(data[pos]), data[pos + 1] != 0
        pos += 2
        x = data[pos:pos + n] + 1j * data[pos + n:pos + 2 * n]
        pos += 2 * n
        y = np.fft.ifft(x, norm="ortho") if inverse else np.fft.fft(x, norm="ortho")
        out += [y.real, y.imag]
    return out


def czt(data):
    out, pos = [], 0
    while pos < len(data):
        f0, df, m, n, inverse = data[pos], data[pos + 1], int(data[pos + 2]), int(data[pos + 3]), data[pos + 4] != 0
        pos += 5
        x = data[pos:pos + n] + 1j * data[pos + n:pos + 2 * n]
        pos += 2 * n
        # Points z_k = a * w^-k; the sum runs over x[j] * z_k^-j.
        s = 1.0 if inverse else -1.0
        a = np.exp(-s * 2j * np.pi * f0)
        w = np.exp(s * 2j * np.pi * df)
        y = scipy.signal.czt(x, m=m, w=w, a=a) / n
        out += [y.real, y.imag]
    return out


def kaiser(n, beta, centre, width):
    i0b = scipy.special.i0(beta)

    def shape(u):
        return scipy.special.i0(beta * np.sqrt(1.0 - u * u)) / i0b

    # The half-height argument by at most ten steps of regula falsi.
    lo, hi, u = 0.0, 1.0, 1.0
    for _ in range(10):
        if shape(hi) >= 0.5:
            break
        u = lo + (hi - lo) * (shape(lo) - 0.5) / (shape(lo) - shape(hi))
        if shape(u) > 0.5:
            lo = u
        else:
            hi = u
    x = (np.arange(n) - centre) * 2.0 * u / width
    w = np.zeros(n)
    inside = x * x < 1.0
    w[inside] = shape(np.abs(x[inside]))
    return w


def window(data):
    out = []
    for type_, n, beta, centre, width in data.reshape(-1, 5):
        n = int(n)
        if type_ == 1:
            w = scipy.signal.windows.hamming(n, sym=True) / 0.54
        elif type_ == 2:
            w = scipy.signal.windows.nuttall(n, sym=True) * 2.75
        elif type_ == 3:
            w = kaiser(n, beta, centre, width)
        else:
            w = np.ones(n)
        out.append(w)
    return out


def main():
    mode, src, dst = sys.argv[1:4]
    data = np.fromfile(src, dtype="<f8")
    parts = {"fft": fft, "czt": czt, "window": window}[mode](data)
    np.concatenate([np.asarray(p, dtype="<f8") for p in parts] or [np.zeros(0)]).astype("<f8").tofile(dst)


if __name__ == "__main__":
    main()
