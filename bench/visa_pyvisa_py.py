#!/usr/bin/python3
"""pyvisa over libobvisa.so against pyvisa over pyvisa-py: the same script, the same peer.

Usage: bench/visa_pyvisa_py.py path/to/visa_bench [--rounds N] [--seconds S] [--cpus LIST]
                               [--profile] [--no-cxx]

Starts `visa_bench --serve` (a peer on 127.0.0.1, one thread for all connections, that answers
"FRAME?" with 60000 bytes and echoes every other line), opens one session to it per client and
times two exchanges through each client, in rounds whose order is shuffled each time:
  query   write "MEAS:VAL?\\n" and read the echoed line (pyvisa: `query`, "\\n" terminations)
  frame   write "FRAME?\\n" and read 60000 bytes with the term char off (pyvisa: `read_bytes`)
The clients:
  pyvisa/libobvisa   pyvisa.ResourceManager("<folder of visa_bench>/libobvisa.so")
  pyvisa/pyvisa-py   pyvisa.ResourceManager("@py")
  ctypes/libobvisa   viWrite and viRead of libobvisa.so through bare ctypes, read in pyvisa's
                     chunks of 20 kB: what a pyvisa call costs below pyvisa's own layer
  ctypes/libc        send and recv of libc through bare ctypes on a plain socket, the same
                     chunks: the same exchange without libobvisa.so
  python socket      a plain Python socket: what pyvisa-py cannot go below
It prints per client the median rate and its spread (min..max over the rounds); the ratio of
pyvisa/libobvisa to pyvisa/pyvisa-py (of the medians, and the median and range of the ratios
within the rounds); what libobvisa.so adds to an exchange (ctypes/libobvisa - ctypes/libc, which
includes ctypes passing the count pointer of each VISA call); what pyvisa's layer adds
(pyvisa/libobvisa - ctypes/libobvisa); and the ratio pyvisa/libobvisa would reach if libobvisa.so
added nothing. Then it runs visa_bench's own benchmarks (libobvisa.so beside a blocking socket in
C++: repetitions in random order, and frames through both in turn) and prints medians and ratios.
`--profile` adds cProfile's view of both pyvisa clients; `--cpus 2,3` pins the script, the peer
and visa_bench to those CPUs.
"""
import argparse
import cProfile
import ctypes
import io
import json
import os
import pstats
import random
import socket
import statistics
import subprocess
import sys
import time

import pyvisa

QUERY = b"MEAS:VAL?\n"
FRAME = 60000
CHUNK = 20 * 1024  # pyvisa's chunk_size
VI_ATTR_TMO_VALUE = 0x3FFF001A
VI_ATTR_TERMCHAR_EN = 0x3FFF0038
VI_SUCCESS_TERM_CHAR = 0x3FFF0005
VI_SUCCESS_MAX_CNT = 0x3FFF0006
KINDS = ("query", "frame")


class PyVisaClient:
    def __init__(self, backend, resource):
        self.rm = pyvisa.ResourceManager(backend)
        self.inst = self.rm.open_resource(resource, read_termination="\n", write_termination="\n")
        self.inst.timeout = 2000
        self.text = QUERY.decode().rstrip("\n")

    def begin(self, kind):
        self.inst.read_termination = "\n" if kind == "query" else None

    def query(self):
        if self.inst.query(self.text) != self.text:
            raise RuntimeError("bad reply")

    def frame(self):
        self.inst.write("FRAME?")
        if len(self.inst.read_bytes(FRAME)) != FRAME:
            raise RuntimeError("bad frame")

    def close(self):
        self.inst.close()
        self.rm.close()


class CtypesClient:
    """Two functions of a C library through ctypes: `send(buffer, size)` and
    `receive(buffer, size)`, each returning the count moved; reads in pyvisa's chunks."""

    def __init__(self):
        self.buffer = ctypes.create_string_buffer(CHUNK)

    def query(self):
        self.send(QUERY)
        if self.receive(CHUNK) != len(QUERY) or self.buffer.raw[:len(QUERY)] != QUERY:
            raise RuntimeError("bad reply")

    def frame(self):
        self.send(b"FRAME?\n")
        left = FRAME
        while left > 0:
            n = self.receive(min(CHUNK, left))
            if n <= 0:
                raise RuntimeError("bad frame")
            left -= n


class ObVisaClient(CtypesClient):
    """libobvisa.so's viWrite and viRead, declared as pyvisa declares them."""

    def __init__(self, library, resource):
        super().__init__()
        lib = ctypes.CDLL(library)
        u32, p32 = ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32)
        lib.viOpenDefaultRM.argtypes = [p32]
        lib.viOpen.argtypes = [u32, ctypes.c_char_p, u32, u32, p32]
        lib.viSetAttribute.argtypes = [u32, u32, ctypes.c_uint64]
        lib.viWrite.argtypes = [u32, ctypes.c_char_p, u32, p32]
        lib.viRead.argtypes = [u32, ctypes.c_void_p, u32, p32]
        lib.viClose.argtypes = [u32]
        for f in (lib.viOpenDefaultRM, lib.viOpen, lib.viSetAttribute, lib.viWrite, lib.viRead, lib.viClose):
            f.restype = ctypes.c_int32
        self.lib = lib
        self.rm, self.vi, self.count = u32(), u32(), u32()
        if lib.viOpenDefaultRM(ctypes.byref(self.rm)) != 0 or \
                lib.viOpen(self.rm, resource.encode(), 0, 2000, ctypes.byref(self.vi)) != 0:
            raise RuntimeError("libobvisa.so does not open " + resource)
        lib.viSetAttribute(self.vi, VI_ATTR_TMO_VALUE, 2000)

    def begin(self, kind):
        self.lib.viSetAttribute(self.vi, VI_ATTR_TERMCHAR_EN, 1 if kind == "query" else 0)

    def send(self, data):
        self.lib.viWrite(self.vi, data, len(data), ctypes.byref(self.count))
        return self.count.value

    def receive(self, size):
        status = self.lib.viRead(self.vi, self.buffer, size, ctypes.byref(self.count))
        return self.count.value if status in (VI_SUCCESS_TERM_CHAR, VI_SUCCESS_MAX_CNT) else -1

    def close(self):
        self.lib.viClose(self.rm)


class LibcClient(CtypesClient):
    """libc's send and recv on a plain blocking socket."""

    def __init__(self, port):
        super().__init__()
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.fd = self.sock.fileno()
        libc = ctypes.CDLL(None)
        libc.send.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
        libc.recv.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
        libc.send.restype = libc.recv.restype = ctypes.c_ssize_t
        self.libc = libc

    def begin(self, kind):
        pass

    def send(self, data):
        return self.libc.send(self.fd, data, len(data), socket.MSG_NOSIGNAL)

    def receive(self, size):
        return self.libc.recv(self.fd, self.buffer, size, 0)

    def close(self):
        self.sock.close()


class SocketClient:
    """A plain Python socket, read in pyvisa's chunks into one growing buffer."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def begin(self, kind):
        pass

    def query(self):
        self.sock.sendall(QUERY)
        data = self.sock.recv(CHUNK)
        while not data.endswith(b"\n"):
            data += self.sock.recv(CHUNK)
        if data != QUERY:
            raise RuntimeError("bad reply")

    def frame(self):
        self.sock.sendall(b"FRAME?\n")
        data = bytearray()
        while len(data) < FRAME:
            data += self.sock.recv(min(CHUNK, FRAME - len(data)))

    def close(self):
        self.sock.close()


def rate(client, kind, seconds):
    """Exchanges of `kind` per second through `client` over `seconds`."""
    client.begin(kind)
    exchange = getattr(client, kind)
    n = 0
    start = time.perf_counter()
    end = start + seconds
    while True:
        for _ in range(20):
            exchange()
        n += 20
        now = time.perf_counter()
        if now >= end:
            return n / (now - start)


def fmt(value):
    return "%.0f" % value if abs(value) >= 100 else "%.2f" % value


def spread(values):
    """Median (min..max)."""
    return "%s (%s..%s)" % (fmt(statistics.median(values)), fmt(min(values)), fmt(max(values)))


def profile(client, kind, count, top):
    """cProfile's top functions by own time over `count` exchanges of `kind`."""
    client.begin(kind)
    exchange = getattr(client, kind)
    pr = cProfile.Profile()
    pr.enable()
    for _ in range(count):
        exchange()
    pr.disable()
    out = io.StringIO()
    pstats.Stats(pr, stream=out).sort_stats("tottime").print_stats(top)
    lines = [l for l in out.getvalue().splitlines() if l.strip()]
    total = next(l for l in lines if "function calls" in l)
    start = next(i for i, l in enumerate(lines) if l.lstrip().startswith("ncalls"))
    return [total.strip()] + lines[start:]


def run_cxx(program, repetitions):
    """visa_bench's own benchmarks: every run's rate, by benchmark name, from runs in random order."""
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions,
                          "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"].replace("/real_time", "")
            value = b.get("queries/s") or b.get("bytes_per_second") or b.get("visa/raw")
            runs.setdefault(name, []).append(value)
    return runs


def report_python(names, rates, rounds, seconds):
    print("\n%d rounds of %.1f s per client and exchange; median (min..max) over the rounds"
          % (rounds, seconds))
    for kind, unit, scale in (("query", "queries/s", 1.0), ("frame", "60 kB frames, MB/s", FRAME / 1e6)):
        print("\n%s:" % unit)
        for name in names:
            print("  %-17s %s" % (name, spread([r * scale for r in rates[name, kind]])))
        us = {name: [1e6 / r for r in rates[name, kind]] for name in names}
        ob, py = rates["pyvisa/libobvisa", kind], rates["pyvisa/pyvisa-py", kind]
        print("  pyvisa/libobvisa / pyvisa/pyvisa-py: %.2f of the medians, %s within the rounds"
              % (statistics.median(ob) / statistics.median(py), spread([a / b for a, b in zip(ob, py)])))
        ours = [a - b for a, b in zip(us["ctypes/libobvisa"], us["ctypes/libc"])]
        layer = [a - b for a, b in zip(us["pyvisa/libobvisa"], us["ctypes/libobvisa"])]
        bound = [p / (o - x) for p, o, x in zip(us["pyvisa/pyvisa-py"], us["pyvisa/libobvisa"], ours)]
        print("  us per %s: pyvisa/libobvisa %s, of which libobvisa.so adds %s and pyvisa's layer %s"
              % (kind, spread(us["pyvisa/libobvisa"]), spread(ours), spread(layer)))
        print("  the ratio if libobvisa.so added nothing: %s" % spread(bound))


def report_cxx(runs):
    count = len(runs["BM_VisaQuery"])
    print("\nvisa_bench (C++), %d runs of each in random order; median (min..max):" % count)
    med = {name: statistics.median(v) for name, v in runs.items()}
    for visa, raw, unit, scale in (("BM_VisaQuery", "BM_RawSocketQuery", "queries/s", 1.0),
                                   ("BM_VisaFrameRead/whole", "BM_RawSocketFrameRead/whole", "MB/s", 1e-6),
                                   ("BM_VisaFrameRead/pieces", "BM_RawSocketFrameRead/pieces", "MB/s", 1e-6)):
        for name in (visa, raw):
            print("  %-30s %-9s %s" % (name, unit, spread([v * scale for v in runs[name]])))
        print("  %-30s %.3f of the medians" % ("libobvisa.so / plain socket", med[visa] / med[raw]))
    for kind in ("whole", "pieces"):
        print("  %-30s %s (frames in turn, same load)" % ("frames %s, visa/raw" % kind,
                                                          spread(runs["BM_FrameReadVisaOverRaw/" + kind])))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("visa_bench")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--seconds", type=float, default=0.4, help="per client and exchange in a round")
    parser.add_argument("--cpus", help="pin to these CPUs, e.g. 2,3")
    parser.add_argument("--profile", action="store_true")
    parser.add_argument("--no-cxx", action="store_true", help="skip visa_bench's own benchmarks")
    args = parser.parse_args()
    if args.cpus:
        os.sched_setaffinity(0, {int(c) for c in args.cpus.split(",")})
    program = os.path.abspath(args.visa_bench)
    library = os.path.join(os.path.dirname(program), "libobvisa.so")
    print("load before:", open("/proc/loadavg").read().strip(),
          "| CPUs:", ",".join(str(c) for c in sorted(os.sched_getaffinity(0))))
    peer = subprocess.Popen([program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(peer.stdout.readline())
    resource = "TCPIP0::127.0.0.1::%d::SOCKET" % port
    clients = {}
    profiles = {}
    try:
        clients["pyvisa/libobvisa"] = PyVisaClient(library, resource)
        clients["pyvisa/pyvisa-py"] = PyVisaClient("@py", resource)
        clients["ctypes/libobvisa"] = ObVisaClient(library, resource)
        clients["ctypes/libc"] = LibcClient(port)
        clients["python socket"] = SocketClient(port)
        names = list(clients)
        rates = {(name, kind): [] for name in names for kind in KINDS}
        for name in names:  # warm up
            for kind in KINDS:
                rate(clients[name], kind, 0.05)
        for _ in range(args.rounds):
            cells = [(name, kind) for name in names for kind in KINDS]
            random.shuffle(cells)
            for name, kind in cells:
                rates[name, kind].append(rate(clients[name], kind, args.seconds))
        if args.profile:
            for name in ("pyvisa/libobvisa", "pyvisa/pyvisa-py"):
                profiles[name, "query"] = profile(clients[name], "query", 20000, 12)
                profiles[name, "frame"] = profile(clients[name], "frame", 2000, 12)
    finally:
        for client in clients.values():
            client.close()
        peer.stdin.close()
        peer.wait()

    report_python(names, rates, args.rounds, args.seconds)
    for (name, kind), lines in profiles.items():
        print("\ncProfile, %s, %s:" % (name, kind))
        for line in lines:
            print("  " + line)
    if not args.no_cxx:
        report_cxx(run_cxx(program, max(args.rounds, 9)))
    print("\nload after:", open("/proc/loadavg").read().strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
