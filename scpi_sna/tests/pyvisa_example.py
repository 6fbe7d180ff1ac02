#!/usr/bin/python3
"""The README's example, scripts/scpi_example.py, run against the emulator and checked by readers
of its own: numpy and scikit-rf against the emulator's model (bin/Data/DUT.s2p), xmllint on the
stored state; then a Touchstone file through MMEMory:LOAD and the S-parameter page, and the
close.

Usage: pyvisa_example.py <bin folder> <emulator port> <work folder>
Prints one line per failed check and exits non-zero when any failed.
"""
import importlib.util
import os
import subprocess
import sys
import time
import zlib

import numpy as np
import skrf

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pyvisa_channels as channels  # noqa: E402
import pyvisa_scpi as scpi  # noqa: E402
import pyvisa_traces as traces  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "scpi_example", os.path.join(HERE, "..", "..", "scripts", "scpi_example.py"))
example = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(example)

check = scpi.check


def grid_of(start, stop, points):
    return np.linspace(start, stop, points)


def check_example(out, model, s21, folder):
    check("identification", out["idn"].startswith("Orbelan, "), True)
    check("the grid it set", out["grid"], (4e9, 6e9, 201))
    f = grid_of(*out["grid"])
    check("B is 20 log10 |S21| plus the source level, within the noise",
          model.outside("B", f, out["plain"])[:5], [])
    # The thru divides by the first sweep: a new sweep is 0 dB within twice the noise bound.
    bound = 2 * channels.noise_db(s21(f) * 10 ** (out["level"] / 20))
    wrong = [(x, v) for x, v, b in zip(f, out["corrected"], bound) if abs(v) > b]
    check("corrected B is 0 dB", wrong[:5], [])
    # The keeper writes what it loaded: the grid's frequencies and |S21| of the thru.
    back = skrf.Network(out["back"])
    check("stored calibration's frequencies", np.array_equal(back.f, f), True)
    loaded = 10 ** (out["plain"] / 20)
    error = np.max(np.abs(np.abs(back.s[:, 1, 0]) - loaded) / loaded)
    print("stored calibration: largest relative error of |S21| %.3g" % error)
    check("stored |S21| within 1e-9", bool(error < 1e-9), True)
    check("stored |S12| = |S21|", np.allclose(np.abs(back.s[:, 0, 1]), np.abs(back.s[:, 1, 0])),
          True)
    # The state.
    check("the sweep between", out["other grid"], (1e9, 2e9, 11))
    check("the first sweep's settings again", out["restored grid"], out["grid"])
    # A profile is the signature "PLP" 0x01 and one zlib stream of its XML text.
    raw = open(out["state"], "rb").read()
    check("state.plp's signature", raw[:4], b"PLP\x01")
    xml = zlib.decompress(raw[4:])
    lint = subprocess.run(["xmllint", "--noout", "-"], input=xml, capture_output=True)
    check("state.plp is XML", (lint.returncode, lint.stderr.decode("utf-8", "replace")), (0, ""))
    check("state.plp is a profile of K4T", b"<profile " in xml[:200], True)


def check_sparameters(a, folder):
    """A scikit-rf two-port at the grid's frequencies, loaded through the page: its S21 as T(dB)
    on B/R, its S11 as R(dB) on A/R."""
    f = grid_of(4e9, 6e9, 21)
    s = np.zeros((len(f), 2, 2), complex)
    s[:, 0, 0] = 0.1 + 0.3 * np.linspace(0, 1, len(f)) * np.exp(1j * np.linspace(0, 3, len(f)))
    s[:, 1, 0] = s[:, 0, 1] = 0.9 * np.exp(-1j * np.linspace(0, 6, len(f))) / (1 + f / 1e10)
    s[:, 1, 1] = 0.05
    path = os.path.join(folder, "model.s2p")
    skrf.Network(frequency=skrf.Frequency.from_f(f, unit="hz"), s=s).write_touchstone(path)
    written = skrf.Network(path)
    before = a.query("CALC:PAR:CAT?")
    a.write("MMEM:LOAD '%s'" % path)
    check("model.s2p loads", errors(a), [])
    catalogue = a.query("CALC:PAR:CAT?")
    print("catalogue after model.s2p:", catalogue)
    added = [e for e in catalogue.strip('"').split(",")[0::2]
             if e not in before.strip('"').split(",")[0::2]]
    # Transmissions on the T(dB) measurement (B/R), reflections on the R(dB) one (A/R).
    expected = {"model_S11": ("A/R", written.s_db[:, 0, 0]),
                "model_S21": ("B/R", written.s_db[:, 1, 0]),
                "model_S12": ("B/R", written.s_db[:, 0, 1]),
                "model_S22": ("A/R", written.s_db[:, 1, 1])}
    entries = catalogue.strip('"').split(",")
    quantities = dict(zip(entries[0::2], entries[1::2]))
    check("the page's traces", sorted(added), sorted(expected))
    for name, (quantity, db) in expected.items():
        check("%s on %s" % (name, quantity), quantities.get(name), quantity)
        a.write("CALC:PAR:SEL '%s'" % name)
        values = a.values("CALC:DATA?")
        check("%s equals the file's dB" % name,
              bool(len(values) == len(db) and np.allclose(values, db, rtol=0, atol=1e-9)), True)
    a.write("CALC:PAR:SEL 'T1'")


def characteristic(path, table, shift):
    """A detector characteristic as the detector manager reads it: "#VERSION 3", a first row
    the reader passes over, then detector value and level (dBm) per row, each level `shift` dB
    higher; windows-1251 with CR LF. Its "#CRC" line is no digest of it (the manager takes such
    a file and marks it)."""
    rows = ["#VERSION 3", "#SERIAL 95", "", "0\t0"]
    rows += ["%.17g\t%.17g" % (v, level + shift) for v, level in table]
    rows += ["", "#CRC " + "0" * 64, ""]
    with open(path, "wb") as f:
        f.write("\r\n".join(rows).encode("cp1251"))


def check_detectors(a, bin_folder, folder):
    """The shipped characteristic with every level 3 dB higher: loaded for all inputs, A, B and
    R read 3 dB more; the shipped one for all and the shifted one for R only: R 3 dB more, A/R
    and B/R 3 dB less, A and B as they were."""
    table = np.loadtxt(os.path.join(bin_folder, "Data", "K4T_detector.txt"), ndmin=2)
    original = os.path.join(folder, "orig.det")
    shifted = os.path.join(folder, "shift.det")
    characteristic(original, table, 0)
    characteristic(shifted, table, 3)
    # K4T's own traces of channel 1's quantities (a diagram holds at most ten traces).
    entries = a.query("CALC:PAR:CAT?").strip('"').split(",")
    names = {}
    for name, quantity in zip(entries[0::2], entries[1::2]):
        names.setdefault(quantity, name)

    def sweep():
        check("detector sweep", a.query("INIT;*OPC?"), "+1")
        found = {}
        for q, name in names.items():
            a.write("CALC:PAR:SEL '%s'" % name)
            found[q] = a.values("CALC:DATA?")
        check("detector traces read", errors(a), [])
        return found

    def moved(before, after, shifts, what):
        for q, shift in shifts:
            d = after[q] - before[q]
            print("%s %s: median shift %.3f dB" % (what, q, np.median(d)))
            # The noise of two sweeps apart: a few tenths of a dB at the lowest levels.
            check("%s: %s moved by %d dB" % (what, q, shift),
                  bool(abs(np.median(d) - shift) < 0.1), True)

    a.write("MMEM:LOAD '%s'" % original)
    check("original characteristic", errors(a), [])
    base = sweep()
    a.write("MMEM:LOAD '%s'" % shifted)
    check("shifted characteristic", errors(a), [])
    moved(base, sweep(), (("A", 3), ("B", 3), ("R", 3), ("A/R", 0), ("B/R", 0)), "all")
    a.write("MMEM:LOAD '%s'" % original)
    a.write("MMEM:LOAD:DET '%s',R" % shifted)
    check("R only", errors(a), [])
    moved(base, sweep(), (("A", 0), ("B", 0), ("R", 3), ("A/R", -3), ("B/R", -3)), "R")
    a.write("CALC:PAR:SEL 'T1'")


def errors(a):
    found = []
    while True:
        e = a.query("SYST:ERR?")
        if e.startswith("+0,"):
            return found
        found.append(e)


def main():
    bin_folder, port, folder = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    folder = os.path.abspath(folder)
    os.makedirs(folder, exist_ok=True)
    library = os.path.join(bin_folder, "libObScpiSNA64.so")
    data = os.path.join(bin_folder, "Data")
    before = scpi.children()
    # A fresh home asks every node library for its classes first: a long open time-out.
    a = example.Analyser(library, "127.0.0.1", port, open_timeout_ms=180000)
    started = scpi.children() - before
    pid = started.pop() if len(started) == 1 else None
    check("one Launcher", pid is not None, True)
    try:
        scpi.progress("example")
        out = example.measure(a, folder)
        level = out["level"]
        model = traces.k4t.Model(os.path.join(data, "DUT.s2p"), os.path.join(data, "Calibr.prn"),
                                 level)
        check_example(out, model, channels.Model(os.path.join(data, "DUT.s2p")).s21, folder)
        scpi.progress("s-parameters")
        check_sparameters(a, folder)
        scpi.progress("detectors")
        check_detectors(a, bin_folder, folder)
        check("*IDN? at the end", a.query("*IDN?"), out["idn"])
    finally:
        a.close()
    deadline = time.monotonic() + 60
    while pid and scpi.leftovers(pid) and time.monotonic() < deadline:
        time.sleep(0.2)
    if pid:
        check("nothing left after the close", scpi.leftovers(pid), [])
    print("failures", len(scpi.failures))
    return 1 if scpi.failures else 0


if __name__ == "__main__":
    sys.exit(main())
