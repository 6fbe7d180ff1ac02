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
import read_sweep  # noqa: E402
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


class Link(read_sweep.Link):
    """One connection; every request waits for its reply (a generous timeout)."""

    def __init__(self, path, timeout=120):
        super().__init__(path, timeout)

    def close(self):
        self.sock.close()

    def reply(self, number):
        return Reply(*self.reply_fields(number))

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
