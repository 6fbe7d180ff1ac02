#!/usr/bin/env python3
"""A client written from the wire protocol of docs/automation.md (socket and struct only), against
the automation test server: arrays of doubles sent as arguments, by value and by reference, come
back bit for bit as the protocol says, in the result and among the by-reference results.

    array_client.py <automation_test_server>
"""
import math
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import uuid

MAGIC = 0x55414C50
CLSID_ROOT = "D6A4F5E7-3E81-4D9A-8FB4-5C6A7B8D9EAF"
IID_ROOT = "A3F1C2D4-0B5E-4A67-9C81-2F3D4E5A6B7C"
METHOD = 1
ADD, SWAP, SCALE, ECHO, QUIT = 3, 4, 6, 7, 13


def guid(text):
    data = uuid.UUID(text).bytes
    d1, d2, d3 = struct.unpack(">IHH", data[:8])
    return struct.pack("<IHH", d1, d2, d3) + data[8:]


def doubles(values):
    return b"\x06" + struct.pack("<I%dd" % len(values), len(values), *values)


def double(v):
    return b"\x03" + struct.pack("<d", v)


def integer(i):
    return b"\x02" + struct.pack("<i", i)


class Body:
    """Reads a frame body field by field; running past its end is an error."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def fields(self, fmt):
        size = struct.calcsize(fmt)
        if self.pos + size > len(self.data):
            raise AssertionError("the frame ends inside a field")
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += size
        return values

    def take(self, fmt):
        return self.fields(fmt)[0]

    def value(self):
        kind = self.take("<B")
        if kind == 0:
            return None
        if kind == 2:
            return self.take("<i")
        if kind == 3:
            return self.take("<d")
        if kind == 5:
            owner = self.take("<B")
            return ("ref", owner, self.take("<Q") if owner else 0)
        if kind == 6:
            n = self.take("<I")
            return list(self.fields("<%dd" % n))
        if kind == 7:
            return [self.value() for _ in range(self.take("<I"))]
        raise AssertionError("unexpected value type %d" % kind)

    def at_end(self):
        return self.pos == len(self.data)


class Link:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.number = 0
        self.send(struct.pack("<BIH", 1, MAGIC, 1))
        if self.receive() != struct.pack("<BIH", 1, MAGIC, 1):
            raise AssertionError("no HELLO")

    def send(self, body):
        self.sock.sendall(struct.pack("<I", len(body)) + body)

    def exact(self, n):
        data = bytearray()
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise AssertionError("the server closed the connection")
            data += chunk
        return bytes(data)

    def receive(self):
        (length,) = struct.unpack("<I", self.exact(4))
        return self.exact(length)

    def reply(self):
        """The REPLY of the last request: (hresult, result, {index: value}), read to its end."""
        body = Body(self.receive())
        assert body.take("<B") == 8, "not a REPLY"
        assert body.take("<I") == self.number, "a REPLY of another call"
        hr = body.take("<i")
        result = body.value()
        outs = {}
        for _ in range(body.take("<I")):
            index = body.take("<I")
            outs[index] = body.value()
        has_error = body.take("<B")
        assert has_error == 0, "error information in a REPLY of S_OK"
        assert body.at_end(), "bytes left after the REPLY"
        return hr, result, outs

    def create(self):
        self.number += 1
        self.send(struct.pack("<BI", 2, self.number) + guid(CLSID_ROOT) + guid(IID_ROOT))
        hr, result, _ = self.reply()
        assert hr == 0 and result[0] == "ref" and result[1] == 1, "CREATE failed"
        return result[2]

    def call(self, handle, dispid, args):
        """args: (by_reference, encoded value) pairs."""
        self.number += 1
        body = struct.pack("<BIQ", 5, self.number, handle) + guid(IID_ROOT)
        body += struct.pack("<iBI", dispid, METHOD, len(args))
        for by_ref, value in args:
            body += (b"\x01" if by_ref else b"\x00") + value
        self.send(body)
        hr, result, outs = self.reply()
        assert hr == 0, "call %d failed: 0x%08X" % (dispid, hr & 0xFFFFFFFF)
        return result, outs


def bits(values):
    return [struct.pack("<d", v) for v in values]


def main():
    server = sys.argv[1]
    with tempfile.TemporaryDirectory() as run:
        os.chmod(run, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=run)
        process = subprocess.Popen([server, "--idle-exit-ms", "10000"], env=env)
        try:
            path = os.path.join(run, "plotara", "server-%d" % process.pid)
            for _ in range(400):
                if os.path.exists(path):
                    break
                time.sleep(0.025)
            link = Link(path)
            root = link.create()

            # Values whose bytes show any slip: signs, a subnormal, the largest, infinity.
            special = [0.0, -0.0, 1.0, -2.5, 5e-324, 1.7976931348623157e308, float("inf"),
                       math.pi, -1e-300, 123456789.125]
            for count in (0, 1, len(special), 1001, 10001):
                values = [special[i % len(special)] * (1 + (i // len(special)) / 7)
                          for i in range(count)]
                # Scale(values by reference, factor): the result is each value times the factor,
                # and the by-reference array comes back as it went.
                result, outs = link.call(root, SCALE, [(True, doubles(values)), (False, double(-0.5))])
                assert bits(result) == bits([v * -0.5 for v in values]), \
                    "Scale's result differs for %d values" % count
                assert list(outs) == [0], "by-reference results %r" % list(outs)
                assert bits(outs[0]) == bits(values), "the by-reference array differs (%d)" % count

            # An array of values holding arrays of doubles, echoed.
            nested = b"\x07" + struct.pack("<I", 3) + doubles([1.5, -0.0]) + integer(-7) + doubles([])
            result, _ = link.call(root, ECHO, [(False, nested)])
            assert result == [[1.5, -0.0], -7, []] and bits(result[0]) == bits([1.5, -0.0]), result

            # By-reference integers come back swapped, at their argument indexes.
            _, outs = link.call(root, SWAP, [(True, integer(3)), (True, integer(-9))])
            assert outs == {0: -9, 1: 3}, outs

            link.call(root, QUIT, [])
            link.sock.close()
            status = process.wait(timeout=20)
            assert status == 0, "the server ended with %d" % status
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
    print("array client: all values read back as sent")


if __name__ == "__main__":
    main()
