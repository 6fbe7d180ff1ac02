#!/usr/bin/python3
"""Parameters, single sweeps and trace data through the driver against the emulator, beside a
second automation client on the same Launcher.

Usage: pyvisa_traces.py <libObScpiSNA64.so> <emulator port> [rounds]
The emulator's model and detector table are read from Data beside the library.
Prints one line per failed check and exits non-zero when any failed.
"""
import importlib.util
import os
import sys
import time

import numpy
from pyvisa.ctwrapper.highlevel import IVIVisaLibrary

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pyvisa_scpi as scpi  # noqa: E402

_spec = importlib.util.spec_from_file_location(
    "read_sweep", os.path.join(HERE, "..", "..", "docs", "examples", "read_sweep.py"))
wire = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(wire)
_spec = importlib.util.spec_from_file_location(
    "check_k4t", os.path.join(HERE, "..", "scheme", "tests", "check_k4t.py"))
k4t = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(k4t)

IID_FREQ = "496FBEA7-CBB9-419F-ADB7-5CF6865A79B4"
IID_VALUE = "12191367-6DA3-4CE8-97E6-E2A7AD47F62D"
PUT = 4
check = scpi.check


class Driver(scpi.Session):
    def send(self, text):
        self.lib.write(self.handle, (text + "\n").encode())

    def raw(self, text):
        """The whole response of a query, its terminator cut."""
        self.send(text)
        data = b""
        while True:
            chunk, _ = self.lib.read(self.handle, 1 << 20)
            data += chunk
            # A response ends with '\n' after its last block, if any.
            if data.endswith(b"\n") and complete(data):
                return data[:-1]

    def errors(self):
        found = []
        while True:
            e = self.query("SYST:ERR?")
            if e.startswith("+0,"):
                return found
            found.append(e)


def complete(data):
    """Whether every definite-length block in `data` (up to its last byte) is whole."""
    at = 0
    while True:
        at = data.find(b"#", at)
        if at < 0 or at + 1 >= len(data) or not data[at + 1:at + 2].isdigit():
            return True
        digits = int(data[at + 1:at + 2])
        length = int(data[at + 2:at + 2 + digits] or b"0")
        end = at + 2 + digits + length
        if end >= len(data):
            return False
        at = end


def block(data, dtype):
    """The values of one definite-length block at the start of `data`, and what follows it."""
    assert data[:1] == b"#", data[:20]
    digits = int(data[1:2])
    length = int(data[2:2 + digits])
    start = 2 + digits
    return numpy.frombuffer(data[start:start + length], dtype), data[start + length:]


class Client:
    """The second automation client: the Launcher's display and channel nodes."""

    def __init__(self, pid):
        self.link = wire.connect(pid)
        app = self.link.create(wire.guid(wire.CLSID_PLOTARA, pid), wire.IID_PLOTARA)
        self.scheme, _ = self.link.call(app, wire.IID_PLOTARA, 2, wire.GET)
        self.display = self.plugin(self.scheme, "Diagram")

    def plugin(self, scheme, name):
        node, _ = self.link.call(scheme, wire.IID_SCHEME, 2, wire.GET, [wire.text(name)])
        return node

    def node(self, path):
        node = self.scheme
        for name in path.split("/"):
            node = self.plugin(node, name)
        return node

    def trace(self, name):
        diagram, _ = self.link.call(self.display, wire.IID_CONTROL, 2, wire.GET, [wire.integer(0)])
        trace, _ = self.link.call(diagram, wire.IID_DIAGRAM, 3, wire.GET, [wire.text(name)])
        return trace

    def data(self, trace):
        _, out = self.link.call(trace, wire.IID_TRACE, 2, wire.METHOD, [wire.EMPTY, wire.EMPTY],
                                by_ref=(0, 1))
        return numpy.array(out[0], dtype="<f8"), numpy.array(out[1], dtype="<f8")

    def set_points(self, points):
        """The grid of channel 1: its point count, validated until the bar takes it."""
        return self.set_grid({4: points})

    def set_grid(self, values):
        """Values of channel 1's frequency bar by index (0 start, 1 stop, 4 points), validated
        until the bar takes them."""
        freq = self.node("Channel1/Channel/FrequencyRange")
        for index, value in values.items():
            self.link.call(freq, IID_FREQ, 1, PUT,
                           [wire.integer(index), b"\x03" + numpy.float64(value).tobytes()])
        until = time.monotonic() + 30
        while True:
            code, _ = self.link.call(freq, IID_FREQ, 2, wire.METHOD)
            if code == 0 or time.monotonic() > until:
                return code
            time.sleep(0.05)

    def source_level(self):
        """Channel 1's source level (dBm): the centre of its power bar, the one level a frequency
        channel sends."""
        power = self.node("Channel1/Channel/PowerRange")
        level, _ = self.link.call(power, IID_FREQ, 1, wire.GET, [wire.integer(2)])
        return level

    def value(self, path, index):
        value, _ = self.link.call(self.node(path), IID_VALUE, 1, wire.GET, [wire.integer(index)])
        return value


def data_and_formats(s, client, data_folder):
    # A grid on the rows of the emulator's model, so that B compares with it point by point.
    check("grid 4-6 GHz, 201 points", client.set_grid({0: 4e9, 1: 6e9, 4: 201}), 0)
    s.send("CALC:PAR:DEF 'T1',B")
    check("define", s.errors(), [])
    s.send("CALC:PAR:SEL 'T1'")
    check("select", s.query("CALC:PAR:SEL?"), "T1")
    check("catalogue ends with T1", s.query("CALC:PAR:CAT?").endswith(',T1,B"'), True)
    check("single sweep", s.query("INIT;*OPC?"), "+1")
    real64, rest = block(s.raw("CALC:DATA?"), "<f8")
    check("REAL,64 alone", rest, b"")
    trace = client.trace("T1")
    stimulus, response = client.data(trace)
    check("REAL,64 equals the trace bit for bit", real64.tobytes() == response.tobytes(), True)
    check("a whole sweep", len(real64), 201)
    check("the trace's stimulus is the grid",
          numpy.array_equal(stimulus, 4e9 + numpy.arange(201) * (6e9 - 4e9) / 200), True)
    model = k4t.Model(os.path.join(data_folder, "DUT.s2p"), os.path.join(data_folder, "Calibr.prn"),
                      client.source_level())
    check("B within the model's noise bound", model.outside("B", stimulus, real64)[:5], [])
    s.send("FORM ASC")
    ascii_values = numpy.array([float(x) for x in s.raw("CALC:DATA?").split(b",")])
    twelve = numpy.array([float("%.12g" % v) for v in response])
    check("ASCii to 12 digits", ascii_values.tobytes() == twelve.tobytes(), True)
    s.send("FORM REAL,32")
    real32, _ = block(s.raw("CALC:DATA?"), "<f4")
    check("REAL,32 is the float32 of the values", real32.tobytes() == response.astype("<f4").tobytes(),
          True)
    check("format", s.query("FORM?"), "real, 32")
    s.send("FORM REAL,64")
    check("no errors", s.errors(), [])


def memory_trace(s, client):
    """10001 values into "Mem1" (made since the selection names no trace of the first diagram)."""
    s.send("CALC:PAR:DEL:ALL")
    check("catalogue after DEL:ALL", s.query("CALC:PAR:CAT?"), '""')
    values = numpy.random.default_rng(92).normal(-20, 5, 10001)
    payload = values.astype("<f8").tobytes()
    header = ("#%d%d" % (len(str(len(payload))), len(payload))).encode()
    s.lib.write(s.handle, b"CALC:DATA FMEM," + header + payload + b"\n")
    check("FMEM", s.errors(), [])
    check("catalogue after FMEM", s.query("CALC:PAR:CAT?"), '"Mem1,R"')
    s.send("CALC:PAR:SEL 'Mem1'")
    back, _ = block(s.raw("CALC:DATA?"), "<f8")
    check("Mem1 reads back", back.tobytes() == payload, True)
    stimulus, response = client.data(client.trace("Mem1"))
    step = numpy.floor((2e10 - 1e7) / 10000)
    grid = 1e7 + numpy.arange(10001) * step
    grid[-1] = 2e10
    check("Mem1's stimulus grid", stimulus.tobytes() == grid.tobytes(), True)
    check("no errors after Mem1", s.errors(), [])
    s.send("CALC:PAR:DEL:ALL")


def stopped_runs(s, client, rounds):
    """Continuous runs stopped, the grid changed, then one sweep: each read has the new grid."""
    s.send("CALC:PAR:DEF 'T1',B")
    s.send("CALC:PAR:SEL 'T1'")
    previous = {}
    wrong = []
    same = 0
    for r in range(rounds):
        points = 201 if r % 2 == 0 else 401
        s.send("INIT:CONT ON")
        time.sleep(0.05)
        s.send("INIT:CONT OFF")
        code = client.set_points(points)
        started = time.monotonic()
        answer = s.raw("INIT;*OPC?;CALC:DATA?")
        if os.environ.get("TRACES_VERBOSE"):
            print("round", r, points, code, "%.3f s" % (time.monotonic() - started))
        if not answer.startswith(b"+1;"):
            wrong.append((r, answer[:20]))
            continue
        values, _ = block(answer[3:], "<f8")
        if code != 0 or len(values) != points:
            wrong.append((r, code, len(values), points))
        if points in previous and previous[points].tobytes() == values.tobytes():
            same += 1
        previous[points] = values
    check("every read has the new grid", wrong, [])
    check("reads of one grid differ by the noise", same, 0)
    check("no errors in the rounds", s.errors(), [])


def continuous_and_abort(s, client):
    s.send("INIT:CONT ON")
    time.sleep(0.5)
    first, _ = block(s.raw("CALC:DATA?"), "<f8")
    time.sleep(1.0)
    second, _ = block(s.raw("CALC:DATA?"), "<f8")
    check("continuous reads change", first.tobytes() != second.tobytes(), True)
    s.send("ABOR")
    check("ABORt", s.errors(), [])
    time.sleep(1.0)
    trace = client.trace("T1")
    client.link.advise(trace, wire.IID_TRACE_EVENTS)
    seen = client.link.sweeps_ended
    # Pump the connection for two seconds: no sweep ends after ABORt.
    until = time.monotonic() + 2
    client.link.sock.settimeout(0.2)
    while time.monotonic() < until:
        try:
            client.link.receive()
        except OSError:
            pass
    client.link.sock.settimeout(None)
    check("no sweep after ABORt", client.link.sweeps_ended - seen, 0)


def preset(s, client):
    default = client.value("SyncOut", 2)
    changed = default * 2 if default > 0 else 1e-6
    s.send("TRIG:AUX:DUR %r" % changed)
    check("duration accepted", s.errors(), [])
    check("duration set in seconds", client.value("SyncOut", 2), changed)
    check("duration query in seconds", float(s.query("TRIG:AUX:DUR?")), changed)
    s.send("*RST")
    check("*RST", s.errors(), [])
    check("*RST restores the default", client.value("SyncOut", 2), default)


def main():
    path, port = sys.argv[1], int(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    lib = IVIVisaLibrary(path)
    s = Driver(lib, port, 180000)
    lib.set_attribute(s.handle, scpi.VI_ATTR_TMO_VALUE, 60000)
    client = Client(s.pid)
    try:
        data_and_formats(s, client, os.path.join(os.path.dirname(os.path.abspath(path)), "Data"))
        memory_trace(s, client)
        stopped_runs(s, client, rounds)
        continuous_and_abort(s, client)
        preset(s, client)
    finally:
        status, _ = s.close()
        check("close", status, 0)
    print("failures", len(scpi.failures))
    return 1 if scpi.failures else 0


if __name__ == "__main__":
    sys.exit(main())
