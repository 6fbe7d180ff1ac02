#!/usr/bin/python3
"""A hostile client against a session of the product driver and its real Launcher: lines made
from the command tree (scpi_sna/src/Tree.cpp's outline) with wrong suffixes, units and keywords,
broken quotes and blocks, overlong headers and units, and random bytes, each followed by
SYST:ERR? until the queue is empty. Every error must be a row of the error table
(scpi_sna/src/Errors.cpp) or a code a node gives; the session must answer throughout and *IDN?
must be right at the end; the Launcher must show no message box (with PLOTARA_UNATTENDED a box is
a "[caption] text -> answer" line on its standard error, which this script sends to a file).

Usage: pyvisa_hostile.py <libObScpiSNA64.so> <emulator port> <lines> [seed]
Runs in the current folder (file names of MMEMory go there). Exits non-zero on a failure.
"""
import collections
import os
import random
import re
import sys
import tempfile

from pyvisa import constants
from pyvisa.ctwrapper.highlevel import IVIVisaLibrary

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "src")
sys.path.insert(0, HERE)
import pyvisa_scpi as scpi  # noqa: E402
from scpi_outline import outline, short  # noqa: E402

check = scpi.check

# Codes a node or the driver gives besides the table's rows: an unknown file kind, a node whose
# device did not answer in time.
NODE_CODES = {-1073807240, 1460}
# Commands left out: *OPC? waits for sweeps (up to its bound), *RST and SYSTem:PRESet and profile
# loads pause a second each; they are covered elsewhere and would only make the run long.
# SYSTem:ERRor is how the answers are checked: a generated one would take an entry of the check.
SLOW = ("*OPC", "*RST", "SYSTem:PRESet", "MMEMory:LOAD", "SYSTem:SET", "SYSTem:ERRor")


def table_codes():
    text = open(os.path.join(SOURCE, "Errors.cpp"), encoding="utf-8").read()
    return {int(c) for c in re.findall(r"\{\s*(-?\d+),\s*\"", text)}


def header(rng, path, suffixes=True):
    elements = []
    for name, optional, suffix in path:
        if optional and rng.random() < 0.5:
            continue
        word = name if rng.random() < 0.5 else short(name)
        word = word if rng.random() < 0.5 else word.lower()
        if suffix and suffixes and rng.random() < 0.7:
            word += str(rng.choice([1, 2, 3, 4]))
        elements.append(word)
    return ":".join(elements)


def parameter(rng, descriptors):
    values = []
    for d in descriptors:
        d = d.strip()
        if d.startswith("[") and rng.random() < 0.5:
            continue
        d = d.strip("[]")
        if d.startswith("{"):
            values.append(rng.choice(d.strip("{}").split("|")))
        elif d.startswith("string"):
            values.append("'h%d.%s'" % (rng.randrange(1000), rng.choice(
                ["k4tc", "K4TDM", "s2p", "txt", "det", "plp"])))
        elif d.startswith("number"):
            values.append(rng.choice(["1", "0", "2.5e9", "-10", "MIN", "MAX", "DEF", "201"]))
            units = re.findall(r"\[([A-Z|]+)\]", d)
            if units and rng.random() < 0.5:
                values[-1] += " " + rng.choice(units[0].split("|"))
        elif d.startswith("numbers") or d == "block":
            values.append("1e9,0.5")
    return ",".join(values)


def hostile(rng, nodes):
    path, access, descriptors = rng.choice(nodes)
    kind = rng.randrange(11)
    query = "query" in access and (access == "query only" or rng.random() < 0.5)
    h = header(rng, path)
    params = "" if query else parameter(rng, ",".join(descriptors).split(","))
    if kind == 0:    # a wrong suffix
        h = header(rng, path, False).replace(":", "%d:" % rng.choice([0, 5, 9, 99, 12345678901]), 1)
    elif kind == 1:  # a wrong unit
        params = rng.choice(["1 GIG", "5 DBMX", "3 HZZ", "7 S", "1 " + "K" * 12 + "HZ"])
    elif kind == 2:  # a wrong keyword
        params = rng.choice(["ONN", "MAXIM", "A/Q", "REALL", "TRUE", "B/R/A"])
    elif kind == 3:  # broken quotes
        params = rng.choice(["'abc", '"abc', "'a'b'", "''''", "'" + "x" * 300])
    elif kind == 4:  # broken blocks
        # (none declares more bytes than the line holds: the session would rightly wait for
        # them and take the next lines as the block's data)
        params = rng.choice(["#9", "#0", "#1", "#A12", "#", "#12ab", "#3002xy", "1,#14abcd"])
    elif kind == 5:  # an overlong header element
        h = h + rng.choice(["X" * 25, ":" + "Y" * 40, "Z" * 200])
    elif kind == 6:  # random bytes (no line end: one message; no '#', which could open a
        # block that takes the next lines as its data)
        return bytes(rng.choice([b for b in range(1, 256) if b not in (10, 35)])
                     for _ in range(rng.randrange(1, 60)))
    elif kind == 7:  # numbers no double holds, and not numbers
        params = rng.choice(["1e999", "-1e400", "nan", "inf", "0x10", "1e-999999", "--1"])
    elif kind == 8:  # a query form where none is allowed, or a setting without its values
        h, params = h + "?", ""
    line = h + ("?" if query and not h.endswith("?") else "") + (" " + params if params else "")
    return line.encode("utf-8")


def main():
    path, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else 95
    rng = random.Random(seed)
    allowed = table_codes() | NODE_CODES
    nodes = [n for n in outline()
             if not any(":".join(e[0] for e in n[0]).startswith(s) for s in SLOW)]
    # The Launcher inherits standard error: its box lines go to this file.
    log = tempfile.NamedTemporaryFile(prefix="launcher-", suffix=".log", delete=False)
    saved = os.dup(2)
    os.dup2(log.fileno(), 2)
    lib = IVIVisaLibrary(path)
    s = scpi.Session(lib, port, 180000)
    lib.set_attribute(s.handle, constants.VI_ATTR_TMO_VALUE, 60000)
    def response():
        """One whole response (read until the status is no longer MAX_CNT)."""
        data = b""
        while True:
            chunk, status = lib.read(s.handle, 65536)
            data += chunk
            if status != constants.StatusCode.success_max_count_read:
                return data

    idn = s.query("*IDN?")
    seen = collections.Counter()
    unknown = collections.Counter()
    silent = 0
    entry = re.compile(rb'^([+-]?\d+),".*"\n$', re.S)
    line = b""
    try:
        for n in range(count):
            line = hostile(rng, nodes)
            lib.write(s.handle, line + b"\n")
            lib.write(s.handle, b"SYST:ERR?\n")
            for _ in range(1100):
                # The hostile line's own answer, if it asked for one, comes first.
                found = entry.match(response())
                if not found:
                    continue
                code = int(found.group(1))
                if code == 0:
                    break
                seen[code] += 1
                if code not in allowed:
                    unknown[code] += 1
                    if unknown[code] == 1:
                        print("code %d after %r" % (code, line[:120]))
                lib.write(s.handle, b"SYST:ERR?\n")
            else:
                silent += 1
            if n % 2000 == 0:
                scpi.progress("%d lines" % n)
        check("*IDN? at the end", s.query("*IDN?"), idn)
    except Exception:
        print("after line %d: %r" % (n, line[:200]))
        raise
    finally:
        s.close()
        os.dup2(saved, 2)
    check("every error a row of the table or a node's code", dict(unknown), {})
    check("the error queue always emptied", silent, 0)
    boxes = [l for l in open(log.name, encoding="utf-8", errors="replace")
             if re.match(r"^\[.*\] .* -> \w+", l)]
    check("no message box", boxes[:5], [])
    print("errors seen:", dict(sorted(seen.items())))
    print("failures", len(scpi.failures))
    return 1 if scpi.failures else 0


if __name__ == "__main__":
    sys.exit(main())
