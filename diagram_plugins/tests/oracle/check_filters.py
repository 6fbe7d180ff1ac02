#!/usr/bin/python3
"""The display's filters on real files against numpy, scipy and scikit-rf.

    check_filters.py <filter_oracle_writer> <folder of DUT.s2p> [<timedomain_page_oracle_writer>
                     [<sparams_oracle_writer>]]

Writes a 2.5 ns 50-ohm line (10-2010 MHz) with scikit-rf, runs it and the emulator's model
DUT.s2p through the writer (the real filter libraries on real traces, fed in pieces) and
compares every shown value with its own computation. Prints one line per case; exits 1 on any
difference.

The time-domain filter: lines of 2.5 ns into 75 ohm at 201, 1601 and 10001 points on harmonic
grids and on 15-2015 MHz, and DUT.s2p, each transformed by the filter and by scipy's chirp-Z
transform with scipy's windows. The accumulation filter: five sweeps of 201 points fed in pieces,
in each mode against numpy's running minimum and maximum and sample variance and deviation (0
below two values), and the memory trace remembered after the last sweep. With the page writer, the time-domain page driven through its
controls on the 2.5 ns line: the impulse, then the step in ohms, as the trace shows them. With
the fourth argument also the S-parameter page's loading and saving (check_sparams.py).
"""
import os
import subprocess
import sys
import tempfile
import warnings

warnings.filterwarnings("ignore")
import numpy as np  # noqa: E402
from scipy import fft as sfft  # noqa: E402
from scipy import signal  # noqa: E402

import contextlib  # noqa: E402
import io  # noqa: E402

with contextlib.redirect_stdout(io.StringIO()):
    import skrf  # noqa: E402

# Debian's scikit-rf 0.15 still names numpy's removed alias of the built-in complex in s2z and
# s2y.
if not hasattr(np, "complex"):
    np.complex = complex

failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail else ""))
    if not ok:
        failures.append(name)


def read(folder, stem, case):
    data = np.loadtxt(os.path.join(folder, "%s_%s.txt" % (stem, case)), ndmin=2)
    return data[:, 0], data[:, 1]


def close(name, got, want, rel=1e-9, absolute=1e-9):
    got = np.asarray(got, dtype=float)
    want = np.asarray(want, dtype=float)
    if got.shape != want.shape:
        check(name, False, "%s points, expected %s" % (got.shape, want.shape))
        return
    error = np.abs(got - want)
    bound = absolute + rel * np.abs(want)
    worst = int(np.argmax(error - bound))
    check(name, bool(np.all(error <= bound)),
          "worst point %d: %.17g against %.17g" % (worst, got[worst], want[worst]))


def line_file(folder):
    """A matched lossless 50-ohm line of 2.5 ns, written by scikit-rf."""
    frequency = skrf.Frequency(10, 2010, 201, "mhz")
    delay = np.exp(-2j * np.pi * frequency.f * 2.5e-9)
    s = np.zeros((len(frequency.f), 2, 2), dtype=complex)
    s[:, 0, 1] = s[:, 1, 0] = delay
    line = skrf.Network(frequency=frequency, s=s, z0=50, name="line")
    line.write_touchstone(os.path.join(folder, "line"), form="ri")
    return os.path.join(folder, "line.s2p")


def minimum_phase_delay(f, db):
    """Minimum-phase group delay of a magnitude in dB, step by step as the filter computes it."""
    n = len(db)
    m = 2 ** (int(np.floor(np.log2(n))) + 1)
    start = (m - n) // 2
    a = np.zeros(m, dtype=complex)
    a[start:start + n] = db / (20 * np.log10(np.e))
    a = sfft.ifft(a, norm="ortho")
    a[1:m // 2] *= 2
    a[m // 2 + 1:] = 0
    a = sfft.fft(a, norm="ortho")
    phase = np.degrees(a.imag[start:start + n])
    delay = np.empty(n)
    delay[0] = (phase[1] - phase[0]) / (f[1] - f[0])
    delay[1:-1] = (phase[2:] - phase[:-2]) / (f[2:] - f[:-2])
    delay[-1] = (phase[-1] - phase[-2]) / (f[-1] - f[-2])
    delay *= -1e9 / 360
    span = f[-1] - f[0]
    return (350 / span + 1) * delay + 1


def window_width(size, aperture):
    """The smoothing window: size x aperture / 100, made odd."""
    w = (size * aperture) // 100
    return w + 1 if w % 2 == 0 else w


def round_half_away(value, decimals):
    scale = 10.0 ** decimals
    return np.sign(value) * np.floor(np.abs(value) * scale + 0.5) / scale


def limit_lines(f, db):
    """An upper line peaked in the middle and a lower one with a valley, each crossing the
    response; their corners as the writer reads them. The odd offsets keep the lines off the
    points: a step that ends exactly on a line passes, which the evaluation below leaves out."""
    lo, hi = f[0], f[-1]
    mid = (lo + hi) / 2 + 1234.5
    level = np.median(db)
    up = [lo, level - 2.0317, mid, level + 6.0713, hi, level - 1.0129]
    down = [lo, level - 4.0231, mid, level - 30.0417, hi, level - 3.0119]
    return up, down


def line_at(corners, x):
    return np.interp(x, corners[0::2], corners[1::2])


def check_limits(folder, stem, f, db):
    x, y, flags = np.loadtxt(os.path.join(folder, stem + "_limit.txt"), ndmin=2).T
    up, down = limit_lines(f, db)
    close(stem + " limit stimulus", x, f, rel=0, absolute=0)
    # Each point against both lines: above the upper (or under the lower) fails it, and so
    # does a step that comes from above it (a crossing fails the later point). The upper line
    # is concave and the lower convex, so a step between two points inside never meets them.
    du = y - line_at(up, x)
    dd = line_at(down, x) - y
    bad = np.empty(len(y), dtype=bool)
    bad[0] = du[0] >= 0 or dd[0] >= 0
    bad[1:] = (du[1:] > 0) | (du[:-1] > 0) | (dd[1:] > 0) | (dd[:-1] > 0)
    got = flags == 0
    check(stem + " limit flags = numpy line evaluation (%d of %d fail)" % (bad.sum(), len(bad)),
          bool(np.array_equal(got, bad)),
          "first difference at %s" % (np.argmax(got != bad) if not np.array_equal(got, bad)
                                       else "-"))


def check_file(folder, path):
    stem = os.path.splitext(os.path.basename(path))[0]
    net = skrf.Network(path)
    f = net.f
    s21 = net.s[:, 1, 0]
    s11 = net.s[:, 0, 0]

    x, y = read(folder, stem, "cmag_db")
    close(stem + " stimulus", x, f, rel=0, absolute=0)
    # The conversion floors the magnitude at 1e-10 (-200 dB).
    close(stem + " CMag(dB) = 20 log10 |S21|", y,
          20 * np.log10(np.maximum(np.abs(s21), 1e-10)))

    _, y = read(folder, stem, "phase")
    want = np.angle(s21, deg=True)
    close(stem + " phase = np.angle", (y - want + 180) % 360 - 180, np.zeros_like(y),
          absolute=1e-9)

    _, y = read(folder, stem, "exphase")
    unwrapped = np.unwrap(np.angle(s21, deg=True), period=360)
    offset = y - unwrapped
    turns = np.round(offset[0] / 360)
    check(stem + " exPhase offset is whole turns",
          abs(offset[0] - 360 * turns) < 1e-9, "offset %.12g" % offset[0])
    close(stem + " exPhase = np.unwrap(period=360) + offset", y, unwrapped + 360 * turns)

    x, y = read(folder, stem, "ns")
    close(stem + " ns stimulus", x, f, rel=0, absolute=0)
    want = net.s21.group_delay[:, 0, 0] * 1e9
    close(stem + " ns = scikit-rf group_delay", y, want, rel=1e-9, absolute=1e-9)

    x, y = read(folder, stem, "min_phase_ns")
    db = 20 * np.log10(np.abs(s21))
    want = minimum_phase_delay(f, db)
    close(stem + " minimum-phase ns = numpy steps", y, want, rel=1e-9, absolute=1e-9)
    band = db > db.max() - 3
    if band.sum() > 2:
        distance = np.abs(y[band] - net.s21.group_delay[band, 0, 0] * 1e9)
        print("note %s minimum-phase delay against scikit-rf's group delay in the 3 dB pass "
              "band (%d points): median %.4g ns, largest %.4g ns"
              % (stem, band.sum(), np.median(distance), distance.max()))

    one_port = skrf.Network(frequency=net.frequency, s=s11, z0=50)
    z = skrf.s2z(one_port.s, z0=50)[:, 0, 0]
    yy = skrf.s2y(one_port.s, z0=50)[:, 0, 0]
    for case, want, label in (("z11_re", z.real, "Re(Ohm)"), ("z11_im", z.imag, "Im(Ohm)"),
                              ("z11_mag", np.abs(z), "CMag(Ohm)"), ("y11_re", yy.real, "Re(S)")):
        _, got = read(folder, stem, case)
        close("%s Z11/Y11 %s = scikit-rf s2z/s2y" % (stem, label), got, want, rel=1e-8,
              absolute=1e-9)

    power = 10.0 * np.abs(s21) ** 2
    volts = np.sqrt(np.maximum(0.001 * power, 1e-100) * 75)
    rows = {"V": volts, "mV": 1e3 * volts, "uV": 1e6 * volts, "nV": 1e9 * volts,
            "dBV": 20 * np.log10(volts), "dBmV": 20 * np.log10(volts) + 60,
            "dBuV": 20 * np.log10(volts) + 120}
    for units, want in rows.items():
        _, got = read(folder, stem, "mw_" + units)
        close("%s mW -> %s at 75 ohm" % (stem, units), got, want)
    _, got = read(folder, stem, "mv_mW")
    close(stem + " mV -> mW at 75 ohm", got, (0.001 * power) ** 2 / 75 * 1000)

    db = 20 * np.log10(np.maximum(np.abs(s21), 1e-10))
    n = len(db)
    for aperture in (1, 5, 30):
        w = window_width(n, aperture)
        counts = np.convolve(np.ones(n), np.ones(w), "same")
        want = np.convolve(db, np.ones(w), "same") / counts
        x, got = read(folder, stem, "smooth%d" % aperture)
        close(stem + " stimulus after smoothing", x, f, rel=0, absolute=0)
        close("%s smoothing %d %% (W %d) = np.convolve same / counts" % (stem, aperture, w),
              got, want, rel=1e-12, absolute=1e-12)

    with open(os.path.join(folder, stem + "_stat.txt"), encoding="utf-8") as text:
        lines = text.read().splitlines()
    decimals = int(lines[0])
    values = [float(v.split()[0].replace(",", ".")) for v in lines[1:6]]
    variance = np.nanvar(db, ddof=1)
    want = [round_half_away(np.nanmin(db), decimals), round_half_away(np.nanmax(db), decimals),
            round_half_away(np.nanmean(db), decimals),
            round_half_away(variance, min(max(2 * decimals, 0), 9)),
            round_half_away(np.sqrt(variance), decimals)]
    for label, got_value, want_value in zip(("nanmin", "nanmax", "nanmean", "nanvar(ddof=1)",
                                             "sqrt(nanvar)"), values, want):
        close("%s statistics %s, %d decimals" % (stem, label, decimals), [got_value],
              [want_value], rel=1e-12, absolute=1e-12)

    check_limits(folder, stem, f, db)


LIGHT = 299792458.0

# name: (port, low pass, window, step, ohms, distance, auto zero, 0 Hz value); as the writer's
# table.
TIME_DOMAIN_CASES = {
    "lp_impulse": ("S21", True, "hamming", False, False, False, True, 0.0),
    "lp_impulse_plain": ("S21", True, "none", False, False, False, True, 0.0),
    "bp_nuttall": ("S21", False, "nuttall", False, False, False, True, 0.0),
    "bp_hamming": ("S21", False, "hamming", False, False, False, True, 0.0),
    "lp_step": ("S11", True, "hamming", True, False, False, False, 0.2),
    "lp_step_nuttall": ("S11", True, "nuttall", True, False, False, False, 0.2),
    "lp_step_ohms": ("S11", True, "hamming", True, True, False, False, 0.2),
    "lp_step_metres": ("S11", True, "hamming", True, False, True, False, 0.2),
}


def window(kind, n):
    """The filter's windows: Hamming scaled to a mean of about 1, Nuttall times 2.75."""
    if kind == "hamming":
        return signal.windows.hamming(n, sym=True) / 0.54
    if kind == "nuttall":
        return 2.75 * signal.windows.nuttall(n, sym=True)
    return np.ones(n)


def round_2(v):
    """To two places, halves away from zero."""
    return np.sign(v) * np.floor(abs(v) * 100 + 0.5) / 100


def chirp_sum(x, a, w, m):
    """sum_j x[j] exp(2 pi i j (a + k w)) / len(x) for k < m: the sum scipy.signal.czt gives
    with A = exp(-2 pi i a), W = exp(2 pi i w), here evaluated directly by numpy (at 10001
    points czt's own rounding reaches 1e-9 of the largest value)."""
    j = np.arange(len(x))
    step = np.exp(2j * np.pi * w * j)
    out = np.empty(m, dtype=complex)
    for k in range(m):
        # Each 64th row from its own exponentials, the rows between by the step's powers.
        row = np.exp(2j * np.pi * (a + k * w) * j) if k % 64 == 0 else row * step
        out[k] = row @ x
    return out / len(x)


def time_domain(f, s, case, start, stop):
    """The response the filter should give over start .. stop (seconds)."""
    _, low_pass, kind, step, ohms, _, auto_zero, zero = case
    n = len(f)
    df = (f[-1] - f[0]) / (n - 1)
    low_pass = low_pass and f[1] - f[0] == f[0]
    m = 1
    if low_pass:
        if auto_zero:
            zero = round_2(2 * s[0].real - s[1].real)
        while m < 2 * n:
            m *= 2
        gain = {"hamming": 0.54, "nuttall": 4 / 11}.get(kind, 1.0) if step else 1.0
        x = np.empty(n + 1, dtype=complex)
        x[0] = zero
        x[1:] = s * window(kind, 2 * n + 1)[n + 1:] * gain
        if step:
            x[0] *= m // 4
            i = np.arange(1, n + 1)
            x[1:] *= np.where(i % 2 == 1, 1 - 1j / np.tan(np.pi * i / m), 0)
    else:
        x = s * window(kind, n)
    a = start * df
    w = (stop - start) * df / (n - 1)
    if n <= 201:
        # Both evaluations agree: the direct sum is the czt of scipy.
        via_czt = signal.czt(x, n, w=np.exp(2j * np.pi * w), a=np.exp(-2j * np.pi * a)) / len(x)
        y = chirp_sum(x, a, w, n)
        assert np.max(np.abs(via_czt - y)) <= 1e-12 * np.max(np.abs(y))
    else:
        y = chirp_sum(x, a, w, n)
    if low_pass and step:
        y *= 2 * (n + 1) / m
        if ohms:
            y = (1 + y.real) * 50 / (1 - y.real) + 1j * y.imag
    return y, (0 if low_pass else 1), zero


def check_time_domain(folder, path, physics):
    """Every case of the file against the sum; with `physics`, what the line shows: the
    impulse at 2.5 ns, the step at the load (low pass on a harmonic grid, band pass else)."""
    stem = os.path.splitext(os.path.basename(path))[0]
    net = skrf.Network(path)
    f = net.f
    for name, case in TIME_DOMAIN_CASES.items():
        label = "%s time domain %s (%d points)" % (stem, name, len(f))
        file = os.path.join(folder, "%s_td_%s.txt" % (stem, name))
        with open(file) as header:
            conversion, zero, start, stop = header.readline().split()[1:]
        data = np.loadtxt(file, ndmin=2)
        x, got = data[:, 0], data[:, 1] + 1j * data[:, 2]
        start, stop = float(start), float(stop)
        s = net.s[:, 0, 0] if case[0] == "S11" else net.s[:, 1, 0]
        want, want_conversion, want_zero = time_domain(f, s, case, start, stop)
        check(label + " conversion type and 0 Hz value",
              int(conversion) == want_conversion and float(zero) == want_zero,
              "%s %s against %s %s" % (conversion, zero, want_conversion, want_zero))
        times = start + np.arange(len(f)) * (stop - start) / (len(f) - 1)
        scale = LIGHT * (0.5 if case[0] == "S11" else 1.0) if case[5] else 1.0
        close(label + " stimulus", x, times * scale, rel=1e-12,
              absolute=1e-12 * scale * (abs(start) + abs(stop)))
        error = np.max(np.abs(got - want))
        largest = np.max(np.abs(want))
        check(label + " = numpy sum", error <= 1e-9 * largest,
              "largest difference %.3g of %.3g" % (error, largest))
        harmonic = f[1] - f[0] == f[0]
        if not physics or case[1] != harmonic:
            continue
        dt = (stop - start) / (len(f) - 1)
        limit = 0.5 / (f[1] - f[0])
        if name.startswith("lp_impulse") or name.startswith("bp_"):
            value = got.real if name.startswith("lp_") else np.abs(got)
            peak = times[np.argmax(value)]
            check(label + " peaks at 2.5 ns", abs(peak - 2.5e-9) <= dt, "peak at %.4g s" % peak)
        if name.startswith("lp_step") and name != "lp_step_metres":
            before = (times > -0.8 * limit) & (times < 4e-9)
            after = (times > 6e-9) & (times < 0.8 * limit)
            low, high, bound = (50, 75, 0.5) if name == "lp_step_ohms" else (0, 0.2, 0.005)
            worst_before = np.max(np.abs(got.real[before] - low))
            worst_after = np.max(np.abs(got.real[after] - high))
            check(label + " steps from %g to %g at 5 ns" % (low, high),
                  worst_before < bound and worst_after < bound,
                  "off by %.3g before, %.3g after" % (worst_before, worst_after))
        if name == "lp_step_metres":
            edge = x[np.argmax((x > 0) & (got.real > 0.1))]
            check(label + " load at 0.749 m", abs(edge - 0.7494811) <= dt * LIGHT * 0.5,
                  "edge at %.4g m" % edge)


def time_domain_files(folder):
    """2.5 ns lines into 75 ohm (S21 the line, S11 the load's reflection 5 ns back) on harmonic
    grids near 2 GHz and on 15-2015 MHz."""
    files = []
    for n, step in ((201, 10e6), (1601, 1.25e6), (10001, 0.2e6)):
        for grid, f in (("harmonic", step * np.arange(1, n + 1)),
                        ("band", np.linspace(15e6, 2015e6, n))):
            frequency = skrf.Frequency.from_f(f, unit="hz")
            s = np.zeros((n, 2, 2), dtype=complex)
            s[:, 1, 0] = s[:, 0, 1] = np.exp(-2j * np.pi * f * 2.5e-9)
            s[:, 0, 0] = 0.2 * np.exp(-2j * np.pi * f * 5e-9)
            name = "line75_%s_%d" % (grid, n)
            skrf.Network(frequency=frequency, s=s, z0=50, name=name).write_touchstone(
                os.path.join(folder, name), form="ri")
            files.append(os.path.join(folder, name + ".s2p"))
    return files


# The page writer's cases: the filter's defaults (low pass, no window, automatic 0 Hz value)
# switched on with the page's box, then the step in ohms from the mode window.
PAGE_CASES = {
    "impulse": ("S21", True, "none", False, False, False, True, 0.0),
    "step_ohms": ("S21", True, "none", True, True, False, True, 0.0),
}


def check_page(folder, writer, path):
    """What the trace shows through the time-domain page against the numpy sum."""
    run = subprocess.run([writer, folder, path], capture_output=True, text=True)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        check("time-domain page writer", False, "ended with %d" % run.returncode)
        return
    stem = os.path.splitext(os.path.basename(path))[0]
    net = skrf.Network(path)
    f = net.f
    for name, case in PAGE_CASES.items():
        label = "%s time-domain page %s" % (stem, name)
        file = os.path.join(folder, "%s_page_%s.txt" % (stem, name))
        with open(file) as header:
            conversion, zero, start, stop = header.readline().split()[1:]
        data = np.loadtxt(file, ndmin=2)
        x, got = data[:, 0], data[:, 1]
        start, stop = float(start), float(stop)
        want, want_conversion, want_zero = time_domain(f, net.s[:, 1, 0], case, start, stop)
        check(label + " conversion type and 0 Hz value",
              int(conversion) == want_conversion and float(zero) == want_zero,
              "%s %s against %s %s" % (conversion, zero, want_conversion, want_zero))
        times = start + np.arange(len(f)) * (stop - start) / (len(f) - 1)
        close(label + " stimulus", x, times, rel=1e-12, absolute=1e-12 * (abs(start) + abs(stop)))
        error = np.max(np.abs(got - want.real))
        largest = np.max(np.abs(want.real))
        check(label + " = numpy sum", error <= 1e-9 * largest,
              "largest difference %.3g of %.3g" % (error, largest))
        if name == "impulse":
            peak = times[np.argmax(got)]
            dt = (stop - start) / (len(f) - 1)
            check(label + " peaks at 2.5 ns", abs(peak - 2.5e-9) <= dt, "peak at %.4g s" % peak)


def accumulated(mode, sweeps):
    """What the accumulation filter shows after the last of the sweeps (rows), per point."""
    if mode == 0:
        return np.min(sweeps, axis=0)
    if mode == 1:
        return np.max(sweeps, axis=0)
    if len(sweeps) < 2:
        return np.zeros(sweeps.shape[1])
    variance = np.var(sweeps, axis=0, ddof=1)
    return variance if mode == 3 else np.sqrt(variance)


def check_accumulation(writer, folder):
    rng = np.random.default_rng(86)
    points, count = 201, 5
    x = np.linspace(4e9, 6e9, points)
    sweeps = -30 + 5 * np.sin(np.arange(points) / 9.0) + rng.normal(0, 2, (count, points))
    path = os.path.join(folder, "sweeps.txt")
    np.savetxt(path, np.column_stack([x] + list(sweeps)), fmt="%.17g")
    run = subprocess.run([writer, "--accumulation", folder, path], capture_output=True,
                         text=True)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        check("accumulation writer", False, "ended with %d" % run.returncode)
        return
    for mode in (0, 1, 3, 4):
        for k in range(1, count + 1):
            got_x, got_y = read(folder, "acc%d" % mode, k)
            close("accumulation mode %d sweep %d stimulus" % (mode, k), got_x, x)
            close("accumulation mode %d sweep %d" % (mode, k), got_y,
                  accumulated(mode, sweeps[:k]))
        _, memory = read(folder, "acc%d" % mode, "memory")
        close("accumulation mode %d memory trace" % mode, memory, accumulated(mode, sweeps))


def main():
    writer, data = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        files = [os.path.join(data, "DUT.s2p"), line_file(folder)]
        for path in files:
            net = skrf.Network(path)
            db = 20 * np.log10(np.maximum(np.abs(net.s[:, 1, 0]), 1e-10))
            stem = os.path.splitext(os.path.basename(path))[0]
            with open(os.path.join(folder, stem + "_limits.txt"), "w") as lines:
                for corners in limit_lines(net.f, db):
                    lines.write("%d %s\n" % (len(corners) // 2,
                                             " ".join("%.17g" % v for v in corners)))
        run = subprocess.run([writer, folder] + files, capture_output=True, text=True)
        sys.stderr.write(run.stderr)
        if run.returncode != 0:
            print("FAIL the writer ended with %d" % run.returncode)
            return 1
        for path in files:
            check_file(folder, path)
        lines = time_domain_files(folder)
        run = subprocess.run([writer, "--time-domain", folder, files[0]] + lines,
                             capture_output=True, text=True)
        sys.stderr.write(run.stderr)
        if run.returncode != 0:
            print("FAIL the time-domain writer ended with %d" % run.returncode)
            return 1
        check_accumulation(writer, folder)
        check_time_domain(folder, files[0], physics=False)
        for path in lines:
            check_time_domain(folder, path, physics=True)
        if len(sys.argv) > 3:
            check_page(folder, sys.argv[3], files[1])
        if len(sys.argv) > 4:
            sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
            from check_sparams import check_sparams
            check_sparams(sys.argv[4], data, folder, check, close)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
