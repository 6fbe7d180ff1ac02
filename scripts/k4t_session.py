#!/usr/bin/env python3
"""Does, through a running Launcher's automation socket, what a controlling program does with the
analyser scheme K4T: connects its "EthernetInterface" to the instrument, sets channel 1's grid
and starts it sweeping without end. The traces of channel 1's quantities come with the scheme.

    scripts/k4t_session.py <Launcher process id> <instrument address> [start stop points]

Uses only the wire protocol of docs/automation.md.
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
IID_VISA = "A7CD66FC-043C-4222-921F-07134AF2640B"
IID_VALUE = "12191367-6DA3-4CE8-97E6-E2A7AD47F62D"
IID_FREQ = "496FBEA7-CBB9-419F-ADB7-5CF6865A79B4"
IID_RUN_WIZARD = "696AC126-F2F7-4D82-B697-3F7C69E4FB6C"
METHOD, GET, PUT = 1, 2, 4


def guid(text, xor=0):
    d1, d2, d3 = struct.unpack(">IHH", uuid.UUID(text).bytes[:8])
    return struct.pack("<IHH", d1 ^ xor, d2, d3) + uuid.UUID(text).bytes[8:]


def text(s):
    data = s.encode("utf-8")
    return b"\x04" + struct.pack("<I", len(data)) + data


def integer(i):
    return b"\x02" + struct.pack("<i", i)


def real(x):
    return b"\x03" + struct.pack("<d", x)


class Link:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.number = 0
        self.send(struct.pack("<BIH", 1, MAGIC, 1))
        if self.receive()[0] != 1:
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
                return struct.unpack_from("<i", body, 5)[0], body[9:]

    def create(self, clsid):
        self.number += 1
        self.send(struct.pack("<BI", 2, self.number) + clsid + guid(IID_PLOTARA))
        hr, rest = self.reply(self.number)
        return handle_of(rest) if hr >= 0 else None

    def call(self, handle, iid, dispid, kind, args=(), by_ref=()):
        """The result value's bytes; `by_ref` lists the indices passed by reference."""
        self.number += 1
        body = struct.pack("<BIQ", 5, self.number, handle) + guid(iid)
        body += struct.pack("<iBI", dispid, kind, len(args))
        for i, a in enumerate(args):
            body += (b"\x01" if i in by_ref else b"\x00") + a
        self.send(body)
        hr, rest = self.reply(self.number)
        if hr < 0:
            raise RuntimeError("call %d failed: 0x%08X" % (dispid, hr & 0xFFFFFFFF))
        return rest


def handle_of(value):
    if value[0] != 5 or value[1] == 0:
        return None
    return struct.unpack_from("<Q", value, 2)[0]


def int_of(value):
    """An i32 result (the first value of a reply)."""
    return struct.unpack_from("<i", value, 1)[0] if value[0] == 2 else None


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pid, address = int(sys.argv[1]), sys.argv[2]
    start, stop, points = (float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])) \
        if len(sys.argv) > 5 else (4e9, 6e9, 201)
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    base = os.path.join(runtime, "plotara") if runtime else os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "plotara", "run")
    path = os.path.join(base, "server-%d" % pid)
    link = app = scheme = None
    for _ in range(3000):  # a fresh home first asks every node library for its classes
        try:
            link = link or Link(path)
            app = app or link.create(guid(CLSID_PLOTARA, pid))
            scheme = app and handle_of(link.call(app, IID_PLOTARA, 2, GET))
            if scheme:
                break
        except (OSError, RuntimeError):
            pass  # the socket, the application object and the scheme come one after another
        time.sleep(0.1)
    if not scheme:
        sys.exit("k4t_session.py: the Launcher %d runs no scheme" % pid)

    def node(path_text):
        at = scheme
        for name in path_text.split("/"):
            at = handle_of(link.call(at, IID_SCHEME, 2, GET, [text(name)]))
        return at

    # Connect (address, out status, time-out): the status comes back by reference.
    link.call(node("EthernetInterface"), IID_VISA, 1, METHOD,
              [text(address), integer(-1), integer(20000)], by_ref=(1,))
    # The channel's own instrument connects after the root's: its values are confirmed once its
    # device node has done its handshake.
    compensation = node("Channel1/Channel/Compensation")
    for _ in range(300):
        link.call(compensation, IID_VALUE, 1, PUT, [integer(0), real(0)])
        if int_of(link.call(compensation, IID_VALUE, 2, METHOD)) == 0:
            break
        time.sleep(0.2)
    bar = node("Channel1/Channel/FrequencyRange")
    for index, value in ((0, start), (1, stop), (4, float(points))):
        link.call(bar, IID_FREQ, 1, PUT, [integer(index), real(value)])
    link.call(bar, IID_FREQ, 2, METHOD)
    link.call(node("Channel1/Channel/Sweep"), IID_RUN_WIZARD, 1, METHOD)
    print("k4t_session.py: connected to %s; channel 1 sweeps %g..%g Hz in %d points"
          % (address, start, stop, points))


if __name__ == "__main__":
    main()
