#!/usr/bin/python3
"""A measurement through the analyser's SCPI driver, as the README's "SCPI driver" section and
docs/scpi.md describe it: pyvisa's low-level library over bin/libObScpiSNA64.so.

    scripts/scpi_example.py <bin folder> <port> [host] [work folder]

Opens a session on the analyser (here the emulator, `bin/emulator -p <port>`), which starts a
Launcher of its own; asks *IDN?; sets channel 1 to 4-6 GHz in 201 points; defines the parameter
T1 measuring B on channel 1; runs a single sweep and reads it as a REAL,64 block; writes that
sweep as the thru calibration table "thru.k4tc.s2p" (scikit-rf: S21 = S12 = 10^(B/20), S11 =
S22 = 0), loads it into B's calibration, switches the correction on and reads a corrected sweep
(about 0 dB); stores the calibration back as "back.k4tc.s2p"; stores the state as "state.plp",
sweeps another range and loads the state again. Files go to the work folder (default: the
current one), named by their full paths. Prints what it read; exits 1 on a driver error.
"""
import os
import sys

import numpy as np
import skrf
from pyvisa import constants
from pyvisa.ctwrapper.highlevel import IVIVisaLibrary


class Analyser:
    """One session of the driver: its own Launcher, closed with the session."""

    def __init__(self, library, host, port, open_timeout_ms=60000, io_timeout_ms=60000):
        self.lib = IVIVisaLibrary(library)
        # No resource manager: the driver's viOpenDefaultRM fails, viOpen ignores it.
        resource = "TCPIP0::%s::%d::SNA::SOCKET" % (host, port)
        self.session, status = self.lib.open(0, resource, open_timeout=open_timeout_ms)
        if status < 0:
            raise RuntimeError("viOpen %s: %s" % (resource, status))
        self.lib.set_attribute(self.session, constants.VI_ATTR_TMO_VALUE, io_timeout_ms)

    def write(self, command):
        self.lib.write(self.session, (command + "\n").encode())

    def read(self):
        """One whole response: viRead until the status is no longer MAX_CNT, '\\n' cut."""
        data = b""
        while True:
            chunk, status = self.lib.read(self.session, 65536)
            data += chunk
            if status != constants.StatusCode.success_max_count_read:
                return data[:-1] if data.endswith(b"\n") else data

    def query(self, command):
        self.write(command)
        return self.read().decode("utf-8")

    def values(self, command="CALC1:DATA?"):
        """A REAL,64 block answer (#<digits><length><doubles, least significant byte first>)."""
        self.write(command)
        data = self.read()
        if data[:1] != b"#":
            raise RuntimeError("not a block: %r" % data[:40])
        digits = int(data[1:2])
        length = int(data[2:2 + digits])
        return np.frombuffer(data[2 + digits:2 + digits + length], "<f8")

    def check(self, what):
        """Raises with the queued errors after `what`, if there are any."""
        errors = []
        while True:
            answer = self.query("SYST:ERR?")
            if answer.startswith("+0,"):
                break
            errors.append(answer)
        if errors:
            raise RuntimeError("%s: %s" % (what, "; ".join(errors)))

    def sweep(self):
        if self.query("INIT;*OPC?") != "+1":
            raise RuntimeError("the sweep did not end")
        return self.values()

    def close(self):
        self.lib.close(self.session)


def grid(a):
    """The stimulus of the channel as the driver reports it."""
    start = float(a.query("SENS1:FREQ:STAR?"))
    stop = float(a.query("SENS1:FREQ:STOP?"))
    points = int(float(a.query("SENS1:SWE:POIN?")))
    return start, stop, points


def measure(a, folder):
    """The whole example; returns what it read, by name."""
    out = {"idn": a.query("*IDN?")}
    print("*IDN?", out["idn"])

    a.write("SENS1:FREQ:STAR 4 GHZ;STOP 6 GHZ;:SENS1:SWE:POIN 201")
    a.write("CALC1:PAR:DEF 'T1',B;:CALC1:PAR:SEL 'T1';:FORM REAL,64")
    a.check("settings")
    out["grid"] = grid(a)
    out["level"] = float(a.query("SOUR1:POW?"))
    out["plain"] = a.sweep()
    print("grid %g..%g Hz, %d points, source %g dBm" % (out["grid"] + (out["level"],)))
    print("B: %d values, %.3f..%.3f dBm" % (len(out["plain"]), out["plain"].min(),
                                             out["plain"].max()))

    # The sweep as a thru: the calibration of B divides by it.
    start, stop, points = out["grid"]
    frequency = skrf.Frequency.from_f(np.linspace(start, stop, points), unit="hz")
    s = np.zeros((points, 2, 2), complex)
    s[:, 1, 0] = s[:, 0, 1] = 10 ** (out["plain"] / 20)
    thru = os.path.join(folder, "thru.k4tc.s2p")
    skrf.Network(frequency=frequency, s=s, name="thru").write_touchstone(thru)
    a.write("MMEM:LOAD:CORR '%s'" % thru)
    a.write("SENS1:CORR ON")
    a.check("calibration")
    out["corrected"] = a.sweep()
    print("B corrected: %.3f..%.3f dB" % (out["corrected"].min(), out["corrected"].max()))
    out["back"] = os.path.join(folder, "back.k4tc.s2p")
    a.write("MMEM:STOR:CORR '%s'" % out["back"])
    a.write("SENS1:CORR OFF")
    a.check("storing the calibration")
    print("calibration stored:", out["back"])

    # The state: stored, changed, loaded again.
    out["state"] = os.path.join(folder, "state.plp")
    a.write("MMEM:STOR '%s'" % out["state"])
    a.write("SENS1:FREQ:STAR 1 GHZ;STOP 2 GHZ;:SENS1:SWE:POIN 11")
    a.check("another sweep")
    out["other"] = a.sweep()
    out["other grid"] = grid(a)
    a.write("MMEM:LOAD '%s'" % out["state"])
    a.check("loading the state")
    out["restored grid"] = grid(a)
    print("state %s: %g..%g Hz, %d points; between: %g..%g Hz, %d points"
          % ((out["state"],) + out["restored grid"] + out["other grid"]))
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    library = os.path.join(os.path.abspath(sys.argv[1]), "libObScpiSNA64.so")
    port = int(sys.argv[2])
    host = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    folder = os.path.abspath(sys.argv[4] if len(sys.argv) > 4 else ".")
    a = Analyser(library, host, port)
    try:
        measure(a, folder)
    except RuntimeError as e:
        print("error:", e)
        return 1
    finally:
        a.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
