#!/usr/bin/python3
"""pyvisa-py beside visa_bench (bench/VisaBench.cpp): the same queries and 60 kB frame reads
against the same peer, then the ratios.

Usage: bench/visa_pyvisa_py.py path/to/visa_bench [seconds]
Starts `visa_bench --serve` (the peer), times pyvisa-py (and pyvisa over libobvisa.so, the
library beside visa_bench) for `seconds` (default 3) each, then runs visa_bench's own
benchmarks (6 repetitions in random interleaving, medians) and prints queries per second, frame throughput and the
ratios libobvisa.so / plain socket and libobvisa.so / pyvisa-py.
"""
import json
import os
import subprocess
import sys
import time

import pyvisa

QUERY = "MEAS:VAL?"
FRAME = 60000


def time_pyvisa(backend, resource, seconds):
    rm = pyvisa.ResourceManager(backend)
    inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
    inst.timeout = 2000
    n = 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        if inst.query(QUERY) != QUERY:
            raise RuntimeError("bad reply")
        n += 1
    queries = n / (time.perf_counter() - start)
    inst.read_termination = None
    frames = 0
    start = time.perf_counter()
    while time.perf_counter() - start < seconds:
        inst.write("FRAME?")
        if len(inst.read_bytes(FRAME)) != FRAME:
            raise RuntimeError("bad frame")
        frames += 1
    throughput = frames * FRAME / (time.perf_counter() - start)
    inst.close()
    rm.close()
    return queries, throughput


def main():
    program = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    library = os.path.join(os.path.dirname(program), "libobvisa.so")
    peer = subprocess.Popen([program, "--serve"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    port = int(peer.stdout.readline())
    resource = "TCPIP0::127.0.0.1::%d::SOCKET" % port
    try:
        py_q, py_t = time_pyvisa("@py", resource, seconds)
        ob_q, ob_t = time_pyvisa(library, resource, seconds)
    finally:
        peer.stdin.close()
        peer.wait()
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_repetitions=6",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.5"],
                         check=True, capture_output=True, text=True).stdout
    medians = {b["run_name"].split("/")[0]: b for b in json.loads(out)["benchmarks"]
               if b.get("aggregate_name") == "median"}
    visa_q = medians["BM_VisaQuery"]["queries/s"]
    raw_q = medians["BM_RawSocketQuery"]["queries/s"]
    visa_t = medians["BM_VisaFrameRead"]["bytes_per_second"]
    raw_t = medians["BM_RawSocketFrameRead"]["bytes_per_second"]
    print("queries/s: libobvisa.so %.0f, plain socket %.0f, pyvisa-py %.0f, pyvisa over libobvisa.so %.0f"
          % (visa_q, raw_q, py_q, ob_q))
    print("60 kB frames MB/s: libobvisa.so %.0f, plain socket %.0f, pyvisa-py %.0f, pyvisa over libobvisa.so %.0f"
          % (visa_t / 1e6, raw_t / 1e6, py_t / 1e6, ob_t / 1e6))
    print("ratio libobvisa.so / plain socket: queries %.2f, frames %.2f" % (visa_q / raw_q, visa_t / raw_t))
    print("ratio libobvisa.so / pyvisa-py:    queries %.2f, frames %.2f" % (visa_q / py_q, visa_t / py_t))
    return 0


if __name__ == "__main__":
    sys.exit(main())
