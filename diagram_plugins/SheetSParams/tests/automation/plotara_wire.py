"""A small client of the Launcher's automation socket (the wire protocol of docs/automation.md),
standard library only: HELLO, CREATE, NAMES, CALL and the values calls carry."""
import os
import socket
import struct
import sys
import time

# The wire's values, GUIDs and constants are the documented example client's.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..",
                                "docs", "examples"))
from read_sweep import (CALL, CLSID_PLOTARA, CREATE, EMPTY, GET, HELLO, IID_CONTROL,  # noqa: E402,F401
                        IID_DIAGRAM, IID_PLOTARA, IID_SCHEME, IID_TRACE, MAGIC, METHOD, REPLY,
                        guid, integer, read_value, socket_folder, text)

PUT = 4
NAMES = 4
S_OK, S_FALSE = 0, 1
E_POINTER, E_INVALIDARG, DISP_E_EXCEPTION = 0x80004003, 0x80070057, 0x80020009


class Reply:
    def __init__(self, hr, result, out, source, description):
        self.hr, self.result, self.out = hr & 0xFFFFFFFF, result, out
        self.source, self.description = source, description


class Link:
    """One connection; every request waits for its reply (a generous timeout)."""

    def __init__(self, path, timeout=120):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        self.call_number = 0
        self.send(struct.pack("<BIH", HELLO, MAGIC, 1))
        if self.receive()[0] != HELLO:
            raise RuntimeError("no HELLO from the server")

    def close(self):
        self.sock.close()

    def send(self, body):
        self.sock.sendall(struct.pack("<I", len(body)) + body)

    def exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the server closed the connection")
            data += chunk
        return data

    def receive(self):
        (length,) = struct.unpack("<I", self.exact(4))
        return self.exact(length)

    def reply(self, number):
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
            return Reply(hr, result, out, source, description)

    def create(self, clsid, iid):
        self.call_number += 1
        self.send(struct.pack("<BI", CREATE, self.call_number) + clsid + guid(iid))
        r = self.reply(self.call_number)
        return r.result if r.hr < 0x80000000 else None

    def dispid(self, handle, iid, name):
        self.call_number += 1
        self.send(struct.pack("<BIQ", NAMES, self.call_number, handle) + guid(iid) +
                  text(name)[1:])
        r = self.reply(self.call_number)
        if r.hr >= 0x80000000:
            raise RuntimeError("no member %s: 0x%08X" % (name, r.hr))
        return r.result

    def call(self, handle, iid, member, kind, args=(), by_ref=()):
        """Calls a member (a DISPID or a name); `by_ref` lists the arguments passed by
        reference. The Reply, also for a failure."""
        dispid = member if isinstance(member, int) else self.dispid(handle, iid, member)
        self.call_number += 1
        body = struct.pack("<BIQ", CALL, self.call_number, handle) + guid(iid)
        body += struct.pack("<iBI", dispid, kind, len(args))
        for index, value in enumerate(args):
            body += (b"\x01" if index in by_ref else b"\x00") + value
        self.send(body)
        return self.reply(self.call_number)

    def get(self, handle, iid, member, args=()):
        """A property's value; raises on a failure."""
        r = self.call(handle, iid, member, GET, args)
        if r.hr >= 0x80000000:
            raise RuntimeError("%s failed: 0x%08X %s" % (member, r.hr, r.description))
        return r.result


def connect(pid, env=os.environ, bound=120):
    """A link to the process's socket, retried until `bound` seconds passed."""
    path = os.path.join(socket_folder(env), "server-%d" % pid)
    deadline = time.monotonic() + bound
    while True:
        try:
            return Link(path)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def application(link, pid, bound=120):
    """The application object of a Launcher started with "/control"."""
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        app = link.create(guid(CLSID_PLOTARA, pid), IID_PLOTARA)
        if app:
            return app
        time.sleep(0.1)
    raise RuntimeError("the Launcher serves no application object")
