#!/usr/bin/python3
"""Markers, display formats, the time-domain and smoothing filters, math traces and windows
through the driver against the emulator, checked with numpy and beside a second automation client
on the session's Launcher (what the display itself holds).

Usage: pyvisa_display.py <libObScpiSNA64.so> <emulator port> [picture.png]
With a picture name the script then sets up what a picture shows (two windows, markers on the
maximum and the minimum, a time-domain trace, a math trace, a scaled trace), prints the driver's
answers about it and captures the screen of $DISPLAY into that file (ImageMagick's import).
Prints one line per failed check and exits non-zero when any failed.
"""
import os
import subprocess
import sys

import numpy
from pyvisa.ctwrapper.highlevel import IVIVisaLibrary

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pyvisa_scpi as scpi  # noqa: E402
import pyvisa_traces as traces  # noqa: E402

wire = traces.wire
check = scpi.check
block = traces.block

IID_TIME_DOMAIN = "2275E550-597C-4377-9015-D6F0A20EBE07"
IID_SMOOTHING = "7877AA51-C98D-443D-BA25-F2D1E73F5DF1"
IID_QUANTITY = "5EA3E260-02C7-4030-BB26-B271786F695B"
IID_MARKER = "3AFF296E-1901-4192-9084-141EE6198130"


def near(a, b, rel=1e-9, absolute=0.0):
    return abs(a - b) <= max(rel * max(abs(a), abs(b)), absolute)


class Display(traces.Client):
    """The second client's view of the display: diagrams, traces, markers and filters."""

    def app(self):
        return self.link.create(wire.guid(wire.CLSID_PLOTARA, self.pid), wire.IID_PLOTARA)

    def diagram(self, index):
        d, _ = self.link.call(self.display, wire.IID_CONTROL, 2, wire.GET, [wire.integer(index)])
        return d

    def diagram_count(self):
        n, _ = self.link.call(self.display, wire.IID_CONTROL, 1, wire.GET)
        return n

    def trace_in(self, diagram, index):
        t, _ = self.link.call(self.diagram(diagram), wire.IID_DIAGRAM, 7, wire.GET,
                              [wire.integer(index)])
        return t

    def named(self, name):
        """The trace of that name in any diagram."""
        for d in range(self.diagram_count()):
            code, trace = self.try_call(self.diagram(d), wire.IID_DIAGRAM, 3, wire.GET,
                                        [wire.text(name)])
            if code >= 0 and trace:
                return trace
        raise RuntimeError("no trace " + name)

    def try_call(self, handle, iid, dispid, kind, args=()):
        try:
            value, _ = self.link.call(handle, iid, dispid, kind, args)
            return 0, value
        except RuntimeError:
            return -1, None

    def filter(self, trace, name):
        f, _ = self.link.call(trace, wire.IID_TRACE, 5, wire.GET, [wire.text(name)])
        return f

    def get(self, handle, iid, dispid, args=()):
        value, _ = self.link.call(handle, iid, dispid, wire.GET, args)
        return value

    def marker(self, diagram, index):
        m, _ = self.link.call(self.diagram(diagram), wire.IID_DIAGRAM, 2, wire.GET,
                              [wire.integer(index)])
        return m


def data(s):
    values, rest = block(s.raw("CALC:DATA?"), "<f8")
    check("one block", rest, b"")
    return values


def crossing(stimulus, values, level):
    """The linear crossing of `level` on the first segment that brackets it, and the step."""
    for i in range(len(values) - 1):
        a, b = values[i] - level, values[i + 1] - level
        if a == 0:
            return stimulus[i]
        if a * b < 0:
            return stimulus[i] + (level - values[i]) * (stimulus[i + 1] - stimulus[i]) / \
                (values[i + 1] - values[i])
    return None


def markers(s, client):
    check("grid 4-6 GHz, 201 points", client.set_grid({0: 4e9, 1: 6e9, 4: 201}), 0)
    s.send("CALC:PAR:DEF 'T1',B;:CALC:PAR:DEF 'T2',A;:CALC:PAR:SEL 'T1'")
    check("define", s.errors(), [])
    # B of the emulator's model stays below -10 dBm at the default level: 10 dB more lets it
    # cross -3 dBm.
    source = float(s.query("SOUR:POW?"))
    s.send("SOUR:POW %r" % min(source + 10, 25))
    check("source level", s.errors(), [])
    check("single sweep", s.query("INIT;*OPC?"), "+1")
    y = data(s)
    stimulus, shown = client.data(client.named("T1"))
    check("T1 is what the display shows", y.tobytes() == shown.tobytes(), True)
    check("a whole sweep", len(y), 201)

    s.send("CALC:MARK1 ON;:CALC:MARK1:FUNC MAX")
    check("marker 1 on the maximum", s.errors(), [])
    check("MARK1:FUNC?", s.query("CALC:MARK1:FUNC?"), "MAXimum")
    check("MARK1?", s.query("CALC:MARK1?"), "on")
    check("MARK1:X? is numpy's argmax", float(s.query("CALC:MARK1:X?")),
          stimulus[numpy.argmax(y)])
    check("MARK1:Y? is the maximum", near(float(s.query("CALC:MARK1:Y? 'T1'")), y.max()), True)

    s.send("CALC:MARK2 ON;:CALC:MARK2:FUNC MIN")
    check("marker 2 on the minimum", s.errors(), [])
    check("MARK2:X? is numpy's argmin", float(s.query("CALC:MARK2:X?")),
          stimulus[numpy.argmin(y)])
    check("MARK2:Y? is the minimum", near(float(s.query("CALC:MARK2:Y? 'T1'")), y.min()), True)

    level = -3.0
    if not (y.min() < level < y.max()):
        print("note: -3 dBm is outside %.3f..%.3f; the level is their middle" % (y.min(), y.max()))
        level = round((y.min() + y.max()) / 2, 3)
    s.send("CALC:MARK3 ON;:CALC:MARK3:TARG %r;FUNC TARG" % level)
    check("marker 3 on the level", s.errors(), [])
    check("TARG?", float(s.query("CALC:MARK3:TARG?")), level)
    expected = crossing(stimulus, y, level)
    x = float(s.query("CALC:MARK3:X?"))
    step = stimulus[1] - stimulus[0]
    check("MARK3:X? within one point of numpy's crossing %r" % expected,
          expected is not None and abs(x - expected) <= step, True)

    s.send("CALC:MARK4 ON;:CALC:MARK4:FUNC OFF;:CALC:MARK4:X 5 GHZ")
    check("marker 4 at 5 GHz", s.errors(), [])
    check("MARK4:X?", float(s.query("CALC:MARK4:X?")), 5e9)
    check("MARK4:Y? is the interpolated value",
          near(float(s.query("CALC:MARK4:Y? 'T1'")), numpy.interp(5e9, stimulus, y)), True)
    # What the display's own markers say.
    m1 = client.marker(0, 0)
    check("marker 1 active in the display", client.get(m1, IID_MARKER, 11), True)
    check("marker 1 in the display", client.get(m1, IID_MARKER, 4), stimulus[numpy.argmax(y)])
    check("MARK31 never reaches the display", s.query("CALC:MARK31:X?"), "")
    check("MARK31 -114", s.errors(), ['-114,"Header suffix out of range"'])
    return stimulus, y


def formats(s, client, y):
    s.send("CALC:FORM MLIN")
    check("MLIN", s.errors(), [])
    linear = data(s)
    expected = 10 ** (y / 10)
    check("MLIN is 10^(v/10) mW", numpy.allclose(linear, expected, rtol=1e-9, atol=0), True)
    check("the display shows the same",
          client.data(client.named("T1"))[1].tobytes() == linear.tobytes(), True)
    s.send("CALC:FORM MLOG")
    check("MLOG back", numpy.allclose(data(s), y, rtol=1e-9, atol=1e-12), True)
    check("formats", s.errors(), [])


def time_domain(s, client, round_, delete):
    """TD (B/R) in the time domain from 0 to 20 ns: a sweep ends (*OPC?), the driver's data is
    what the display shows, the filter's properties read back; then TD is switched off (and
    deleted when `delete`)."""
    label = "time domain %d: " % round_
    s.send("CALC:PAR:DEF 'TD',B/R;:CALC:PAR:SEL 'TD'")
    s.send("CALC:TRAN:TIME:STAT ON;STAR 0;STOP 20 NS")
    check(label + "set", s.errors(), [])
    check(label + "STAT?", s.query("CALC:TRAN:TIME:STAT?"), "on")
    check(label + "STOP?", float(s.query("CALC:TRAN:TIME:STOP?")), 2e-8)
    s.send("INIT:CONT OFF")
    check(label + "a sweep ends", s.query("INIT;*OPC?"), "+1")
    td_trace = client.named("TD")
    td_stimulus, td_shown = client.data(td_trace)
    check(label + "the display shows points", len(td_shown) > 0, True)
    transformed = data(s)
    check(label + "the driver's data is the display's",
          transformed.tobytes() == td_shown.tobytes(), True)
    check(label + "the stimulus is 0 to 20 ns",
          len(td_stimulus) > 0 and td_stimulus[0] == 0 and near(td_stimulus[-1], 2e-8), True)
    td = client.filter(td_trace, "TIME_DOMAIN")
    check(label + "the filter is on", client.get(td, IID_TIME_DOMAIN, 3), True)
    check(label + "its start", client.get(td, IID_TIME_DOMAIN, 4), 0.0)
    check(label + "its stop", client.get(td, IID_TIME_DOMAIN, 6), 2e-8)
    s.send("CALC:TRAN:TIME:STAT OFF")
    check(label + "STAT OFF", s.errors(), [])
    check(label + "the filter is off", client.get(td, IID_TIME_DOMAIN, 3), False)
    if delete:
        s.send("CALC:PAR:DEL 'TD'")
        check(label + "deleted", s.errors(), [])


def filters(s, client):
    trace = client.named("T1")
    for name in ("QUANTITY", "TIME_DOMAIN", "SMOOTHING"):
        code, f = client.try_call(trace, wire.IID_TRACE, 5, wire.GET, [wire.text(name)])
        check("the K4T trace carries %s" % name, code == 0 and bool(f), True)

    # The time domain on a ratio (dB); the filter refuses a power in dBm. Twice: the trace is
    # deleted after the first round and defined again, as a user might; the second stays.
    time_domain(s, client, 1, delete=True)
    time_domain(s, client, 2, delete=False)
    s.send("CALC:PAR:SEL 'T1'")
    check("time domain off", s.errors(), [])

    raw = data(s)
    s.send("CALC:SMO ON;SMO:APER 10")
    check("smoothing", s.errors(), [])
    check("SMO?", s.query("CALC:SMO?"), "on")
    check("APER?", s.query("CALC:SMO:APER?"), "10")
    smoothed = data(s)
    check("smoothing: the driver's data is the display's",
          smoothed.tobytes() == client.data(trace)[1].tobytes(), True)
    check("smoothing changed the data", smoothed.tobytes() != raw.tobytes(), True)
    sm = client.filter(trace, "SMOOTHING")
    check("the smoothing filter is on", client.get(sm, IID_SMOOTHING, 1), True)
    check("its aperture", client.get(sm, IID_SMOOTHING, 2), 10)
    s.send("CALC:SMO OFF")
    check("smoothing off", s.errors(), [])


def math_trace(s, client):
    s.send("CALC:MATH:CRE 'M';:CALC:PAR:SEL 'M'")
    s.send("CALC:MATH:SOUR1 'T1';SOUR2 'T2';:CALC:MATH:FUNC 'A-B'")
    check("math trace", s.errors(), [])
    check("FUNC?", s.query("CALC:MATH:FUNC?"), "A-B")
    check("SOUR1?", s.query("CALC:MATH:SOUR1?"), "T1")
    check("SOUR2?", s.query("CALC:MATH:SOUR2?"), "T2")
    check("sweep for the math trace", s.query("INIT;*OPC?"), "+1")
    m = data(s)
    s.send("CALC:PAR:SEL 'T1'")
    t1 = data(s)
    s.send("CALC:PAR:SEL 'T2'")
    t2 = data(s)
    check("M is T1 - T2", len(m) == len(t1) and numpy.allclose(m, t1 - t2, rtol=1e-12, atol=1e-9),
          True)
    check("M is what the display shows", client.data(client.named("M"))[1].tobytes() == m.tobytes(),
          True)
    s.send("CALC:PAR:SEL 'T1'")
    check("math", s.errors(), [])


def windows(s, client):
    check("one window", s.query("DISP:CAT?"), '"1"')
    s.send("DISP:WIND2 ON;:DISP:WIND2:ACT")
    check("second window", s.errors(), [])
    check("two windows", s.query("DISP:CAT?"), '"1,2"')
    check("the display has two diagrams", client.diagram_count(), 2)
    before = client.get(client.marker(0, 4), IID_MARKER, 4)
    s.send("CALC:MARK5 ON;:CALC:MARK5:X 4.5 GHZ")
    check("marker 5 of the second window", s.errors(), [])
    m = client.marker(1, 4)
    # A diagram without traces leaves its markers inactive; the answer follows the display.
    active = client.get(m, IID_MARKER, 11)
    check("MARK5? is the second diagram's marker", s.query("CALC:MARK5?"), "on" if active else "off")
    check("at 4.5 GHz", client.get(m, IID_MARKER, 4), 4.5e9)
    check("MARK5:X? of the second diagram", float(s.query("CALC:MARK5:X?")), 4.5e9)
    check("the first diagram's marker 5 did not move", client.get(client.marker(0, 4), IID_MARKER, 4),
          before)
    s.send("CALC:MATH:CRE 'M2'")
    check("a math trace in the second window", s.query("DISP:WIND2:CAT?"), '"M2"')
    names = [client.get(client.trace_in(0, i), wire.IID_TRACE, 10)
             for i in range(client.get(client.diagram(0), wire.IID_DIAGRAM, 8))]
    check("the first window's traces", s.query("DISP:WIND1:CAT?"), '"%s"' % ",".join(names))
    check("the first window ends with T1, T2, M, TD", names[-4:], ["T1", "T2", "M", "TD"])
    s.send("DISP:WIND1:ACT")

    s.send("DISP:WIND1:TRAC1:Y:PDIV 5;RLEV -20;RPOS 3")
    check("scale", s.errors(), [])
    t = client.trace_in(0, 0)
    check("ScaleDiv", client.get(t, wire.IID_TRACE, 8), 5.0)
    check("ScaleRef", client.get(t, wire.IID_TRACE, 13), -20.0)
    check("RefPos", client.get(t, wire.IID_TRACE, 14), 3)
    check("PDIV?", s.query("DISP:WIND1:TRAC1:Y:PDIV?"), "5")
    check("RLEV?", s.query("DISP:WIND1:TRAC1:Y:RLEV?"), "-20")
    check("RPOS?", s.query("DISP:WIND1:TRAC1:Y:RPOS?"), "3")

    app = client.app()
    s.send("DISP:VIS 0")
    check("VIS 0", s.errors(), [])
    check("hidden", client.get(app, wire.IID_PLOTARA, 5), False)
    check("VIS? OFF", s.query("DISP:VIS?"), "OFF")
    s.send("DISP:VIS 1")
    check("VIS 1", s.errors(), [])
    check("shown", client.get(app, wire.IID_PLOTARA, 5), True)
    check("VIS? ON", s.query("DISP:VIS?"), "ON")
    check("windows", s.errors(), [])


def picture_state(s, picture):
    """Two windows, markers on the maximum and minimum of T1, the math trace M, the trace TD with
    its time-domain range set and the first trace scaled: the screen captured (ImageMagick's
    import of the root window of $DISPLAY) after a few single sweeps; prints what the driver
    answers about it."""
    s.send("CALC:PAR:SEL 'TD';:CALC:TRAN:TIME:STAT ON;STAR 0;STOP 20 NS")
    s.send("DISP:WIND1:TRAC1:Y:PDIV 2;RLEV -30;RPOS 8")
    # Single sweeps: a continuous run on a shown display with two windows of markers keeps the
    # Launcher's UI thread busier than the sweeps come in under the sanitizers, and the stop
    # then waits behind them past the call bound.
    s.send("CALC:PAR:SEL 'T1'")
    for _ in range(int(os.environ.get("PLOTARA_PICTURE_SWEEPS", "3"))):
        check("picture sweep", s.query("INIT;*OPC?"), "+1")
    check("picture state", s.errors(), [])
    print("windows %s; window 1: %s; window 2: %s" % (
        s.query("DISP:CAT?"), s.query("DISP:WIND1:CAT?"), s.query("DISP:WIND2:CAT?")))
    for n in (1, 2):
        print("marker %d: %s, %s at %s Hz, %s dBm on T1" % (
            n, s.query("CALC:MARK%d?" % n), s.query("CALC:MARK%d:FUNC?" % n),
            s.query("CALC:MARK%d:X?" % n), s.query("CALC:MARK%d:Y? 'T1'" % n)))
    print("window 1 trace 1: %s dB/div, reference %s at division %s" % (
        s.query("DISP:WIND1:TRAC1:Y:PDIV?"), s.query("DISP:WIND1:TRAC1:Y:RLEV?"),
        s.query("DISP:WIND1:TRAC1:Y:RPOS?")))
    s.send("CALC:PAR:SEL 'TD'")
    print("TD: time domain %s, %s to %s s" % (s.query("CALC:TRAN:TIME:STAT?"),
                                             s.query("CALC:TRAN:TIME:STAR?"),
                                             s.query("CALC:TRAN:TIME:STOP?")))
    s.send("CALC:PAR:SEL 'M'")
    print("M: %s of %s and %s" % (s.query("CALC:MATH:FUNC?"), s.query("CALC:MATH:SOUR1?"),
                                  s.query("CALC:MATH:SOUR2?")))
    sys.stdout.flush()
    subprocess.run(["import", "-window", "root", picture], check=True)


def main():
    path, port = sys.argv[1], int(sys.argv[2])
    picture = sys.argv[3] if len(sys.argv) > 3 else None
    lib = IVIVisaLibrary(path)
    s = traces.Driver(lib, port, 180000)
    lib.set_attribute(s.handle, scpi.VI_ATTR_TMO_VALUE, 60000)
    client = Display(s.pid)
    client.pid = s.pid
    try:
        scpi.progress("markers")
        _, y = markers(s, client)
        scpi.progress("formats")
        formats(s, client, y)
        scpi.progress("math_trace")
        math_trace(s, client)
        scpi.progress("filters")
        filters(s, client)
        scpi.progress("windows")
        windows(s, client)
        if picture:
            picture_state(s, picture)
    finally:
        status, _ = s.close()
        check("close", status, 0)
    print("failures", len(scpi.failures))
    return 1 if scpi.failures else 0


if __name__ == "__main__":
    sys.exit(main())
