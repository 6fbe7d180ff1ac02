#!/usr/bin/python3
"""A client of the device protocol, written from the protocol's description with socket and
struct only. It starts the emulator on a free loopback port, runs the listed exchanges and
compares what comes back with the frame layout, the value encodings and the shipped model read
by scikit-rf. Exits non-zero on the first mismatch."""

import math
import os
import select
import socket
import struct
import subprocess
import sys
import time

import numpy as np
import skrf

HEADER = struct.Struct("<HHhHBBHI")  # signature, command, status, length, count, format, reserved, id
OB_SET, OB_GET, OB_RUN = 3, 4, 6
P_FREQUENCY, P_MODE, P_FILE, P_SWITCH = 0, 3, 10, 70
DEVICE_TYPE = "K4T test device"

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=20)

    def send(self, command, body=b"", count=0, fmt=0, ident=1):
        self.sock.sendall(HEADER.pack(0x55AA, command, 0, len(body), count, fmt, 0, ident) + body)

    def read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("closed")
            data += chunk
        return data

    def header(self):
        sig, cmd, status, length, count, fmt, reserved, ident = HEADER.unpack(self.read(16))
        return dict(signature=sig, command=cmd, status=status, length=length, count=count,
                    format=fmt, reserved=reserved, id=ident)

    def exchange(self, command, body=b"", count=0, fmt=0):
        self.send(command, body, count, fmt)
        h = self.header()
        return h, self.read(h["length"])

    def body_waiting(self, seconds):
        return bool(select.select([self.sock], [], [], seconds)[0])


def parameter(pid, values, size):
    body = struct.pack("<H", pid)
    for v in values:
        body += int(v).to_bytes(size, "little", signed=v < 0)
    if len(body) % 2:
        body += b"\0"
    return body


def device_float(raw):
    """24-bit signed mantissa, 8-bit signed exponent: mantissa * 2^exponent."""
    mantissa = int.from_bytes(raw[0:3], "little", signed=True)
    exponent = int.from_bytes(raw[3:4], "little", signed=True)
    return mantissa * 2.0 ** exponent


def main():
    emulator, data_dir = sys.argv[1], sys.argv[2]
    port = free_port()
    env = dict(os.environ, PLOTARA_UNATTENDED="1", QT_QPA_PLATFORM="offscreen")
    proc = subprocess.Popen([emulator, "-p", str(port), "-i", DEVICE_TYPE, "-platform", "offscreen"],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(600):
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        run(port, data_dir)
    finally:
        proc.terminate()  # stopped by its process id
        proc.wait(timeout=30)
    if failures:
        print("%d mismatches" % len(failures))
        sys.exit(1)


def run(port, data_dir):
    dut = skrf.Network(os.path.join(data_dir, "DUT.s2p"))
    grid = dut.f

    c = Client(port)
    h, body = c.exchange(OB_SET, parameter(P_MODE, [16], 2), 1, 0x20)
    check(h["status"] == 0 and h["reserved"] == 127 and h["command"] == OB_SET,
          "SET P_MODE 16 -> status 0, reserved 127")

    request = parameter(P_FREQUENCY, [1_000_000_000, 201, 5_000_000], 4)
    h, body = c.exchange(OB_SET, request, 3, 0x40)
    values = struct.unpack("<H3I", body)
    check(h["status"] == 0 and values == (0, 1_000_000_000, 201, 5_000_000),
          "SET P_FREQUENCY 1e9, 201, 5e6 -> written back as sent, status 0: %s" % (values,))

    c.send(OB_RUN, fmt=0x40)
    t0 = time.monotonic()
    h = c.header()
    check(h["reserved"] == 127 and h["length"] == 32 * 201 + 2 and h["count"] == 8 and
          h["format"] == 0x40 and h["status"] == 0,
          "RUN mode 16 -> header: reserved 127, length 32*201+2, 8 values: %s" % h)
    body = c.read(h["length"])
    print("     body after %.0f ms (measure time of 201 points: %d ms)"
          % ((time.monotonic() - t0) * 1000, int((50 + 200) * 201 * 0.001 / 3)))
    check(body[-2:] == b"\0\0", "RUN body ends with a zero status word")
    worst = 0.0
    for p in range(0, 201, 2):  # grid points of the model
        f = 1e9 + p * 5e6
        k = int(round((f - grid[0]) / (grid[1] - grid[0])))
        cols = [device_float(body[p * 32 + 4 * j: p * 32 + 4 * j + 4]) for j in range(8)]
        s11, s21 = dut.s[k, 0, 0], dut.s[k, 1, 0]
        expected = [1, 0, s11.real, s11.imag, 1, 0, s21.real, s21.imag]
        worst = max(worst, max(abs(a - b) for a, b in zip(cols, expected)))
    # Added noise: at most half of 10^(-50/20); the float format: 2^-22 relative.
    check(worst < 0.5 * 10 ** (-50 / 20) + 1e-6,
          "RUN mode 16 values match S11 and S21 of DUT.s2p (worst %.2e)" % worst)

    h, body = c.exchange(OB_SET, parameter(P_MODE, [2], 2), 1, 0x20)
    c.send(OB_RUN, fmt=0x40)
    h = c.header()
    body = c.read(h["length"])
    check(h["status"] == 0 and h["length"] == 12 * 201 + 2,
          "RUN mode 2 -> 12 bytes per point")
    worst = 0.0
    for p in range(0, 201, 2):
        f = 1e9 + p * 5e6
        k = int(round((f - grid[0]) / (grid[1] - grid[0])))
        level = 20 * math.log10(abs(dut.s[k, 0, 0]))
        # The detector of Calibr.prn: proportional to the amplitude above a floor of 16.
        expected = (2 ** 22 * 10 ** ((level - 30) / 20) + 16) * 5e6 / 2 ** 24 * 3.3554432
        got = struct.unpack_from("<i", body, p * 12)[0]
        worst = max(worst, abs(got - expected) / expected)
    check(worst < 0.01, "RUN mode 2 detector codes of S11 (worst relative %.2e)" % worst)

    name = b"TYPE.TXT\0"
    h, body = c.exchange(OB_GET, struct.pack("<HII", P_FILE, 0, 100) + name)
    pid, offset, length = struct.unpack_from("<HII", body)
    content = body[10 + len(name):]
    check(h["status"] == 1 and offset == 0 and length == len(DEVICE_TYPE) and
          content == DEVICE_TYPE.encode() and h["length"] == 10 + len(name) + length,
          "GET P_FILE TYPE.TXT -> the device type text: %r" % content)

    # A new session: RUN before any P_MODE.
    d = Client(port)
    d.send(OB_RUN, b"\x07\x07\x07\x07", fmt=0x41)
    h = d.header()
    check(h["status"] == -32764 and h["length"] == 4 and h["format"] == 0x41,
          "RUN before P_MODE -> status -32764, the request's body length")
    check(not d.body_waiting(0.5), "its body waits for the measure delay of 1000 ms")
    body = d.read(4)
    check(body == b"\0\0\x07\x07", "then the echoed body with a zero status word")

    # DUT.s2p loaded (the default model), port 0 in run mode 16: the generator refuses.
    e = Client(port)
    e.exchange(OB_SET, parameter(P_MODE, [16], 2), 1, 0x20)
    h, _ = e.exchange(OB_SET, parameter(P_SWITCH, [0], 1), 1, 0x10)
    check(h["status"] == 0, "SET P_SWITCH 0 -> status 0")
    h, body = e.exchange(OB_RUN, fmt=0x40)
    check(h["status"] == -32765 and body == b"\0\0", "RUN on port 0 -> -32765")
    h, body = e.exchange(OB_GET, struct.pack("<HII", P_FILE, 0, 3) + b"type.txt\0")
    check(h["status"] == 0 and body.endswith(DEVICE_TYPE[:3].encode()),
          "the session keeps serving")


if __name__ == "__main__":
    main()
