#!/usr/bin/env python3
"""Adds the emulator demo's traces to a running Launcher through its automation socket.

    scripts/demo_traces.py <Launcher process id> [node name] [recording]

Waits for the Launcher's socket, then: application object -> Scheme -> Plugin(node, default
"diagram") -> Diagram(0) -> AddTrace and SetMeasurement for S11, S21 and S12, and AutoScale of
each two seconds later, or, with the demo recorder's file named, two seconds after the recorder
wrote the end of a sweep (a scheme whose sweeps the user starts). A new diagram holds no traces; this is how the demo gets them. Uses only the wire protocol of
docs/automation.md.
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
GET, METHOD = 2, 1


def guid(text, xor=0):
    data = uuid.UUID(text).bytes
    d1, d2, d3 = struct.unpack(">IHH", data[:8])
    return struct.pack("<IHH", d1 ^ xor, d2, d3) + data[8:]


def folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    if runtime:
        return os.path.join(runtime, "plotara")
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "plotara", "run")


class Link:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.call_number = 0
        self.send(struct.pack("<BIH", 1, MAGIC, 1))
        reply = self.receive()
        if reply[0] != 1:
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
        return self.exact(length)

    def reply(self, number):
        while True:
            body = self.receive()
            if body[0] == 8 and struct.unpack_from("<I", body, 1)[0] == number:
                (hr,) = struct.unpack_from("<i", body, 5)
                return hr, body[9:]

    def create(self, clsid, iid):
        self.call_number += 1
        self.send(struct.pack("<BI", 2, self.call_number) + clsid + guid(iid))
        hr, rest = self.reply(self.call_number)
        return hr, handle_of(rest)

    def call(self, handle, iid, dispid, kind, args=()):
        self.call_number += 1
        body = struct.pack("<BIQ", 5, self.call_number, handle) + guid(iid)
        body += struct.pack("<iBI", dispid, kind, len(args))
        for a in args:
            body += b"\x00" + a
        self.send(body)
        hr, rest = self.reply(self.call_number)
        if hr < 0:
            raise RuntimeError("call %d failed: 0x%08X" % (dispid, hr & 0xFFFFFFFF))
        return handle_of(rest)


def handle_of(value):
    if value[0] != 5 or value[1] == 0:
        return None
    return struct.unpack_from("<Q", value, 2)[0]


def text(s):
    data = s.encode("utf-8")
    return b"\x04" + struct.pack("<I", len(data)) + data


def integer(i):
    return b"\x02" + struct.pack("<i", i)


def sweep_recorded(recording):
    """Whether the recorder's file holds the last block of a sweep ("data" cols rows offset full)."""
    try:
        with open(recording, encoding="utf-8", errors="replace") as f:
            for line in f:
                cells = line.rstrip("\n").split("\t")
                if cells[0] == "data" and len(cells) == 5 and \
                        int(cells[2]) + int(cells[3]) == int(cells[4]):
                    return True
    except OSError:
        pass
    return False


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    pid = int(sys.argv[1])
    node = sys.argv[2] if len(sys.argv) > 2 else "diagram"
    path = os.path.join(folder(), "server-%d" % pid)
    link = None
    for _ in range(600):
        try:
            link = Link(path)
            break
        except OSError:
            time.sleep(0.1)
    if link is None:
        sys.exit("demo_traces.py: no automation socket %s" % path)
    app = None
    for _ in range(600):  # the application object comes with the Launcher's window
        for xor in (0, pid):
            hr, app = link.create(guid(CLSID_PLOTARA, xor), IID_PLOTARA)
            if hr >= 0 and app:
                break
        if app:
            break
        time.sleep(0.1)
    if not app:
        sys.exit("demo_traces.py: the Launcher serves no application object")
    scheme = None
    for _ in range(600):  # the scheme is opened after the window shows
        scheme = link.call(app, IID_PLOTARA, 2, GET)
        if scheme:
            break
        time.sleep(0.1)
    if not scheme:
        sys.exit("demo_traces.py: the Launcher runs no scheme")
    display = link.call(scheme, IID_SCHEME, 2, GET, [text(node)])
    diagram = link.call(display, IID_CONTROL, 2, GET, [integer(0)])
    traces = []
    for name in ("S11", "S21", "S12"):
        trace = link.call(diagram, IID_DIAGRAM, 10, METHOD)
        link.call(trace, IID_TRACE, 9, METHOD, [text(name), b"\x00"])
        traces.append(trace)
    # The values are the device's linear codes: each trace is scaled to its first sweeps.
    if len(sys.argv) > 3:
        while not sweep_recorded(sys.argv[3]):
            try:
                os.kill(pid, 0)
            except OSError:
                return
            time.sleep(0.2)
    time.sleep(2)
    for trace in traces:
        link.call(trace, IID_TRACE, 7, METHOD)
    print("demo_traces.py: traces S11, S21 and S12 added and scaled")


if __name__ == "__main__":
    main()
