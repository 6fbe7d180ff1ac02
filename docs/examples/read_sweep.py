#!/usr/bin/env python3
"""Adds a trace to a running Launcher's display and reads one whole sweep of it.

    docs/examples/read_sweep.py <Launcher process id> [diagram node] [measurement]

The diagram node defaults to "diagram", the measurement to "S21". The script connects to the
Launcher's automation socket, walks application object -> Scheme -> Plugin(node) -> Diagram(0),
adds a trace showing the measurement, connects to the trace's SweepEndedEvent, waits for the end
of the next sweep and reads it with GetData (its two arguments by reference). It prints
"points <n>", then one line "<stimulus> <response>" per point. Only Python's standard library
and the wire protocol of docs/automation.md are used.
"""
import os
import socket
import struct
import sys
import time
import uuid

MAGIC = 0x55414C50
CLSID_PLOTARA = "7B41201C-7D38-45A0-A736-D528833A4B38"
IID_PLOTARA = "F541A355-8237-40D9-B1E2-AAAAE059B144"
IID_SCHEME = "55BA95E9-27BF-4E53-9BFE-3E716674D148"
IID_CONTROL = "D9DB45F1-1986-4CA7-B63D-C17945DCFCF9"
IID_DIAGRAM = "1B51CC19-7B0A-4B4D-9E7C-F4B85F812477"
IID_TRACE = "8A2F09E7-FA70-43D8-80A5-6ED551B8CB31"
IID_TRACE_EVENTS = "5B2CC869-04CA-48A0-A49A-26369962EF10"
METHOD, GET = 1, 2
HELLO, CREATE, CALL, ADVISE, REPLY, EVENT = 1, 2, 5, 6, 8, 9
SINK_HANDLE = 1  # the handle this client gives its event sink


def guid(text, xor=0):
    """A GUID on the wire: data1..3 little-endian, data4 as it stands."""
    data = uuid.UUID(text).bytes
    d1, d2, d3 = struct.unpack(">IHH", data[:8])
    return struct.pack("<IHH", d1 ^ xor, d2, d3) + data[8:]


def socket_folder(env=os.environ):
    runtime = env.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "plotara")
    cache = env.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "plotara", "run")


# ---- values: u8 type, then the payload


def text(s):
    data = s.encode("utf-8")
    return b"\x04" + struct.pack("<I", len(data)) + data


def integer(i):
    return b"\x02" + struct.pack("<i", i)


EMPTY = b"\x00"


def read_value(body, at):
    """The value at `at` and the offset after it."""
    kind = body[at]
    at += 1
    if kind == 0:
        return None, at
    if kind == 1:
        return struct.unpack_from("<h", body, at)[0] != 0, at + 2
    if kind == 2:
        return struct.unpack_from("<i", body, at)[0], at + 4
    if kind == 3:
        return struct.unpack_from("<d", body, at)[0], at + 8
    if kind == 4:
        (n,) = struct.unpack_from("<I", body, at)
        return body[at + 4:at + 4 + n].decode("utf-8"), at + 4 + n
    if kind == 5:
        owner = body[at]
        if owner == 0:
            return None, at + 1
        return struct.unpack_from("<Q", body, at + 1)[0], at + 9
    if kind == 6:
        (n,) = struct.unpack_from("<I", body, at)
        return list(struct.unpack_from("<%dd" % n, body, at + 4)), at + 4 + 8 * n
    if kind == 7:
        (n,) = struct.unpack_from("<I", body, at)
        at += 4
        values = []
        for _ in range(n):
            value, at = read_value(body, at)
            values.append(value)
        return values, at
    raise RuntimeError("unknown value type %d" % kind)


class Link:
    """One connection: requests with their replies; events are counted as they pass."""

    def __init__(self, path, timeout=None):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        self.call_number = 0
        self.sweeps_ended = 0
        self.send(struct.pack("<BIH", HELLO, MAGIC, 1))
        if self.receive()[0] != HELLO:
            raise RuntimeError("no HELLO from the Launcher")

    def send(self, body):
        self.sock.sendall(struct.pack("<I", len(body)) + body)

    def exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the Launcher closed the connection")
            data += chunk
        return data

    def receive(self):
        (length,) = struct.unpack("<I", self.exact(4))
        body = self.exact(length)
        # EVENT: u64 object, i32 dispid, u8 kind, args. SweepEndedEvent is DISPID 1 of the sink.
        if body[0] == EVENT:
            handle, dispid = struct.unpack_from("<Qi", body, 1)
            if handle == SINK_HANDLE and dispid == 1:
                self.sweeps_ended += 1
        return body

    def reply_fields(self, number):
        """(HRESULT, result value, {argument index: new value}, error source, error
        description) of call `number`."""
        while True:
            body = self.receive()
            if body[0] != REPLY or struct.unpack_from("<I", body, 1)[0] != number:
                continue
            (hr,) = struct.unpack_from("<i", body, 5)
            result, at = read_value(body, 9)
            (n,) = struct.unpack_from("<I", body, at)
            at += 4
            out = {}
            for _ in range(n):
                (index,) = struct.unpack_from("<I", body, at)
                out[index], at = read_value(body, at + 4)
            source = description = ""
            if body[at]:  # has error: guid iid, string source, string description
                at += 1 + 16
                (length,) = struct.unpack_from("<I", body, at)
                source = body[at + 4:at + 4 + length].decode("utf-8")
                at += 4 + length
                (length,) = struct.unpack_from("<I", body, at)
                description = body[at + 4:at + 4 + length].decode("utf-8")
            return hr, result, out, source, description

    def reply(self, number):
        """(HRESULT, result value, {argument index: new value}, error description) of call
        `number`."""
        hr, result, out, _, description = self.reply_fields(number)
        return hr, result, out, description

    def create(self, clsid, iid):
        self.call_number += 1
        self.send(struct.pack("<BI", CREATE, self.call_number) + clsid + guid(iid))
        hr, result, _, _, _ = self.reply_fields(self.call_number)
        return result if hr >= 0 else None

    def call(self, handle, iid, dispid, kind, args=(), by_ref=()):
        """Calls a member; `by_ref` lists the indices of the arguments passed by reference."""
        self.call_number += 1
        body = struct.pack("<BIQ", CALL, self.call_number, handle) + guid(iid)
        body += struct.pack("<iBI", dispid, kind, len(args))
        for index, value in enumerate(args):
            body += (b"\x01" if index in by_ref else b"\x00") + value
        self.send(body)
        hr, result, out, _, description = self.reply_fields(self.call_number)
        if hr < 0:
            raise RuntimeError("call of DISPID %d failed: 0x%08X %s" %
                               (dispid, hr & 0xFFFFFFFF, description))
        return result, out

    def advise(self, handle, events_iid):
        """Connects this client's sink (owner 1: an object of the sender) to the object."""
        self.call_number += 1
        body = struct.pack("<BIQ", ADVISE, self.call_number, handle) + guid(events_iid)
        body += struct.pack("<BQ", 1, SINK_HANDLE)
        self.send(body)
        hr, cookie, _, _, _ = self.reply_fields(self.call_number)
        if hr < 0:
            raise RuntimeError("ADVISE failed: 0x%08X" % (hr & 0xFFFFFFFF))
        return cookie

    def wait_for_sweep_end(self, seen, timeout):
        """Reads until more than `seen` SweepEndedEvents arrived."""
        self.sock.settimeout(timeout)
        while self.sweeps_ended <= seen:
            self.receive()
        self.sock.settimeout(None)


def connect(pid):
    path = os.path.join(socket_folder(), "server-%d" % pid)
    for _ in range(600):
        try:
            return Link(path)
        except OSError:
            time.sleep(0.1)
    sys.exit("read_sweep.py: no automation socket %s" % path)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pid = int(sys.argv[1])
    node = sys.argv[2] if len(sys.argv) > 2 else "diagram"
    measurement = sys.argv[3] if len(sys.argv) > 3 else "S21"
    link = connect(pid)
    # The application object's class id, with data1 XOR-ed by the process id for a Launcher
    # started with "/control" (see docs/launcher.md).
    app = None
    for _ in range(600):
        app = link.create(guid(CLSID_PLOTARA, pid), IID_PLOTARA) or \
            link.create(guid(CLSID_PLOTARA), IID_PLOTARA)
        if app:
            break
        time.sleep(0.1)
    if not app:
        sys.exit("read_sweep.py: the Launcher serves no application object")
    scheme = None
    for _ in range(600):
        scheme, _ = link.call(app, IID_PLOTARA, 2, GET)       # IPlotara.Scheme
        if scheme:
            break
        time.sleep(0.1)
    if not scheme:
        sys.exit("read_sweep.py: the Launcher runs no scheme")
    display, _ = link.call(scheme, IID_SCHEME, 2, GET, [text(node)])       # Plugin(node)
    diagram, _ = link.call(display, IID_CONTROL, 2, GET, [integer(0)])     # Diagram(0)
    trace, _ = link.call(diagram, IID_DIAGRAM, 10, METHOD)                 # AddTrace
    link.call(trace, IID_TRACE, 9, METHOD, [text(measurement), EMPTY])     # SetMeasurement
    link.advise(trace, IID_TRACE_EVENTS)
    # The first event may end a sweep that began before the trace was added: the second ends
    # one the trace saw whole. GetData answers the last complete sweep in any case.
    link.wait_for_sweep_end(0, 120)
    link.wait_for_sweep_end(1, 120)
    _, out = link.call(trace, IID_TRACE, 2, METHOD, [EMPTY, EMPTY], by_ref=(0, 1))  # GetData
    stimulus, response = out[0], out[1]
    print("points %d" % len(stimulus))
    for x, y in zip(stimulus, response):
        print(repr(x), repr(y))


if __name__ == "__main__":
    main()
