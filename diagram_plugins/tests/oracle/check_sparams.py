"""The S-parameter page on Touchstone files against scikit-rf (run from check_filters.py).

sparams_oracle_writer loads files into memory traces through the page and saves traces with
it; its outputs are compared here with scikit-rf's reading of the same files:
- the emulator's DUT.s2p loaded into four complex channels and saved again;
- files scikit-rf wrote (one and two ports; RI, MA and DB; Hz and GHz) loaded as complex
  traces and as traces in dB (20 log10 |S|);
- a two-port file with a noise block added here (scikit-rf writes none): the noise trace is
  the ratio 10^(NFmin/10) of the minimum noise figure scikit-rf's Touchstone parses;
- a "tms(P)" trace of 2 saved: NFmin 10 log10 2 dB in the file, and 2 again when read back.
"""
import os
import subprocess
import sys

import numpy as np
import skrf

ORDER = [(0, 0, "S11"), (1, 0, "S21"), (0, 1, "S12"), (1, 1, "S22")]


def traces(path):
    """{name: array of (x, y, z)} of a writer output file."""
    result, name, rows = {}, None, []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("# "):
                if name is not None:
                    result[name] = np.array(rows, dtype=float).reshape(-1, 3)
                name, rows = line[2:].rstrip("\n"), []
            elif line.strip():
                rows.append([float(v) for v in line.split()])
    if name is not None:
        result[name] = np.array(rows, dtype=float).reshape(-1, 3)
    return result


def synthetic(folder, ports, form, unit, stem=None):
    """A network scikit-rf writes: 11 points from 1 to 3 units, fixed pseudo-random S."""
    rng = np.random.default_rng(ports * 100 + len(form) * 10 + len(unit))
    f = skrf.Frequency(1, 3, 11, unit)
    s = (rng.uniform(-1, 1, (11, ports, ports)) + 1j * rng.uniform(-1, 1, (11, ports, ports)))
    s[3, 0, 0] = 0.25  # a value on the real axis
    stem = stem or "skrf_%dp_%s_%s" % (ports, form, unit)
    skrf.Network(frequency=f, s=s, name=stem).write_touchstone(stem, dir=folder, form=form)
    return os.path.join(folder, "%s.s%dp" % (stem, ports))


def check_sweeps(folder, check, close):
    """Save after each sweep: 25 sweeps of 10001 points, one file each, in order."""
    sweeps, n, rows = {}, None, []
    with open(os.path.join(folder, "run_sweeps.txt"), encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("# "):
                if n is not None:
                    sweeps[n] = np.array(rows, dtype=float)
                n, rows = int(line[2:]), []
            elif line.strip():
                rows.append([float(v) for v in line.split()])
    if n is not None:
        sweeps[n] = np.array(rows, dtype=float)
    written = sorted(f for f in os.listdir(folder) if f.startswith("run_sweep") and
                     f.endswith(".s2p"))
    check("sweeps files", written == ["run_sweep%05d.s2p" % k for k in range(1, 26)],
          "%d files" % len(written))
    check("sweeps fed", sorted(sweeps) == list(range(1, 26)))
    for k in sorted(sweeps):
        path = os.path.join(folder, "run_sweep%05d.s2p" % k)
        if not os.path.exists(path):
            continue
        net = skrf.Network(path)
        want = sweeps[k]
        close("sweep %d f" % k, net.f, want[:, 0], 0, 0)
        close("sweep %d S11 dB" % k, 20 * np.log10(np.abs(net.s[:, 0, 0])), want[:, 1], 0, 1e-9)
        close("sweep %d S21 dB" % k, 20 * np.log10(np.abs(net.s[:, 1, 0])), want[:, 2], 0, 1e-9)


def check_sparams(writer, data, folder, check, close):
    dut = os.path.join(data, "DUT.s2p")
    files = [synthetic(folder, p, form, unit)
             for p in (1, 2) for form in ("ri", "ma", "db") for unit in ("hz", "ghz")]
    noisy = synthetic(folder, 2, "ri", "ghz", "noisy")
    with open(noisy, "a") as out:
        out.write("1.0 1.5 0.3 20 0.2\n1.8 2.25 0.35 25 0.25\n2.6 3 0.4 30 0.3\n")
    nf = os.path.join(folder, "nf")
    cases = ["save:" + dut, "noise:" + noisy, "nf:" + nf, "sweeps:" + os.path.join(folder, "run")]
    for path in files:
        cases += ["cmplx:" + path, "db:" + path]
    run = subprocess.run([writer, folder] + cases, capture_output=True, text=True)
    sys.stderr.write(run.stderr)
    check("sparams writer", run.returncode == 0, "ended with %d" % run.returncode)
    if run.returncode != 0:
        return

    # DUT.s2p loaded and saved again: frequencies exact, S within 1e-10 relative.
    want = skrf.Network(dut)
    got = skrf.Network(os.path.join(folder, "DUT_saved.s2p"))
    check("sparams DUT saved frequencies", np.array_equal(got.f, want.f))
    if got.s.shape == want.s.shape:
        error = np.abs(got.s - want.s)
        check("sparams DUT saved S", bool(np.all(error <= 1e-10 * np.abs(want.s) + 1e-300)),
              "worst relative %.3g" % np.max(error / np.maximum(np.abs(want.s), 1e-300)))
    else:
        check("sparams DUT saved S", False, "shape %s" % (got.s.shape,))
    loaded = traces(os.path.join(folder, "DUT_save.txt"))
    for i, j, name in ORDER:
        t = loaded.get("DUT_" + name)
        check("sparams DUT trace " + name, t is not None)
        if t is not None:
            close("sparams DUT %s f" % name, t[:, 0], want.f, 0, 0)
            close("sparams DUT %s re" % name, t[:, 1], want.s[:, i, j].real, 1e-12, 1e-15)
            close("sparams DUT %s im" % name, t[:, 2], want.s[:, i, j].imag, 1e-12, 1e-15)

    check_sweeps(folder, check, close)

    # Files written by scikit-rf, as complex traces and in dB.
    for path in files:
        net = skrf.Network(path)
        stem = os.path.splitext(os.path.basename(path))[0]
        ports = net.s.shape[1]
        names = [(0, 0, "S11")] if ports == 1 else ORDER
        complex_traces = traces(os.path.join(folder, stem + "_cmplx.txt"))
        db_traces = traces(os.path.join(folder, stem + "_db.txt"))
        for i, j, name in names:
            for kind, found in (("cmplx", complex_traces), ("db", db_traces)):
                t = found.get(stem + "_" + name)
                label = "sparams %s %s %s" % (stem, kind, name)
                check(label, t is not None, "no trace")
                if t is None:
                    continue
                close(label + " f", t[:, 0], net.f, 1e-15, 0)
                s = net.s[:, i, j]
                if kind == "cmplx":
                    close(label + " re", t[:, 1], s.real, 1e-9, 1e-12)
                    close(label + " im", t[:, 2], s.imag, 1e-9, 1e-12)
                else:
                    close(label + " dB", t[:, 1], 20 * np.log10(np.abs(s)), 0, 1e-9)

    # The noise block: the ratio of the minimum noise figure scikit-rf parses.
    stem = os.path.splitext(os.path.basename(noisy))[0]
    touchstone = skrf.io.touchstone.Touchstone(noisy)
    found = traces(os.path.join(folder, stem + "_noise.txt"))
    t = found.get(stem + "_КШ")
    check("sparams noise trace", t is not None, "traces %s" % sorted(found))
    if t is not None:
        close("sparams noise f", t[:, 0], touchstone.noise[:, 0] * 1e9, 1e-15, 0)
        close("sparams noise ratio", t[:, 1], 10 ** (touchstone.noise[:, 1] / 10), 1e-12, 0)
    t = found.get(stem + "_КП")
    check("sparams noise transmission", t is not None)
    if t is not None:
        close("sparams noise transmission dB", t[:, 1],
              20 * np.log10(np.abs(skrf.Network(noisy).s[:, 1, 0])), 0, 1e-9)

    # A noise figure trace of 2: written as 10 log10 2 dB, read back as 2.
    written = skrf.io.touchstone.Touchstone(nf + "_nf.s2p")
    check("sparams nf written", written.noise is not None and len(written.noise) == 2)
    if written.noise is not None:
        close("sparams nf dB", written.noise[:, 1], [10 * np.log10(2)] * 2, 0, 1e-9)
    found = traces(os.path.join(folder, "nf_nf.txt"))
    t = found.get("nf_nf_КШ")
    check("sparams nf read back", t is not None, "traces %s" % sorted(found))
    if t is not None:
        close("sparams nf ratio", t[:, 1], [2, 2], 1e-12, 0)
