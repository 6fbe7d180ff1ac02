#!/usr/bin/python3
"""Writes the seeds of scpi_handler_fuzzer: for every node of the command tree (the outline in
scpi_sna/src/Tree.cpp) its setting with valid parameters and its query, each followed by
SYST:ERR?, and sessions a client runs (sweeps waited for with *OPC?, presets, every file kind of
MMEMory, SYSTem:SET, blocks, a lone '#', an overflowing error queue). A seed's first byte picks
the fuzzer's fixture.

Usage: make_handler_seeds.py <corpus folder>   (the folder's seed files are replaced)
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from scpi_outline import outline, short  # noqa: E402

# Parameters by node path where the descriptor alone says too little.
BY_PATH = {
    "SYSTem:SET": "'state.plp'",
    "MMEMory:LOAD": "'cal.k4tc'",
    "MMEMory:STORe": "'state.plp'",
    "MMEMory:LOAD:CORRection": "'thru.k4tc.s2p'",
    "MMEMory:STORe:CORRection": "'back.k4tdm'",
    "MMEMory:LOAD:STATe": "'C:\\data\\x.plp'",
    "MMEMory:STORe:STATe": "'x.plp'",
    "MMEMory:LOAD:DETector": "'d.det',R",
    "MMEMory:CREate": "'M',B/R,1",
}

UNIT_VALUES = {"DBM": "-10 DBM", "DB": "1.5 DB", "S": "2 US", "HZ": "1.5 GHZ"}


def parameter(path, descriptor, index):
    if path in BY_PATH:
        return BY_PATH[path]
    choices = re.match(r"^\{([^}]*)\}", descriptor)
    if choices:
        words = choices.group(1).split("|")
        first = words[index % len(words)]
        rest = descriptor[choices.end():]
        if "[numbers or block]" in rest:
            return first + ",1.5,-2,3"
        if "[block]" in rest:
            return first + ",#15abcde"
        if "[number" in rest:
            return first + ",64"
        return first
    if descriptor.startswith("string"):
        if "{A|B|R|A/R|B/R}" in descriptor:
            return "'T9',B/R,1"
        if "{A|B|R|ALL}" in descriptor:
            return "'d.det',A"
        return "'T1'"
    if descriptor.startswith("numbers"):
        return "1e9,2e9,3e9" if "HZ" in descriptor else "0.5,1,1.5"
    if descriptor.startswith("number"):
        unit = re.search(r"\[([A-Z]+)", descriptor)
        return UNIT_VALUES.get(unit.group(1), "5") if unit else "5"
    return None


def header(stack, index):
    words = []
    for name, _, suffix in stack:
        word = name if index % 2 else short(name)
        if suffix:
            word += str(1 + index % 2)
        words.append(word)
    head = ":".join(words)
    return head if head.startswith("*") else head


SESSIONS = [
    (0, ["*RST", "*IDN?", "SENS1:FREQ:STAR 10 MHZ", "SENS1:FREQ:STOP 2 GHZ", "SENS1:SWE:POIN 5",
         "CALC1:PAR:DEF 'B1',B/R", "CALC1:PAR:SEL 'B1'", "INIT;*OPC?", "FORM REAL,64",
         "CALC1:DATA? FDATA", "SYST:ERR?"]),
    (5, ["INIT:CONT OFF", "TRIG:SOUR IMM", "INIT", "*OPC?", "ABOR", "*OPC?", "SYST:ERR?"]),
    (1, ["SYST:PRES", "*OPC?", "MMEM:STOR 'state.plp'", "MMEM:LOAD 'state.plp'", "SYST:SET 'x.plp'",
         "MMEM:LOAD:STAT 'C:\\data\\x.plp'", "SYST:ERR?", "SYST:ERR:COUN?"]),
    (0, ["CALC:PAR:SEL 'T1'", "MMEM:LOAD 'cal.K4TC'", "MMEM:STOR:CORR 'back.k4tc.s2p'",
         "CALC:PAR:SEL 'P1'", "MMEM:LOAD 'cal.K4TDM'", "SYST:ERR?", "SYST:ERR?"]),
    (1, ["CALC:PAR:SEL 'P1'", "MMEM:LOAD:CORR 'cal.K4TDM'", "MMEM:LOAD 'dut.s2p'",
         "MMEM:STOR 'dut.s2p'", "MMEM:LOAD 'one.s1p'", "MMEM:LOAD 'plain.txt'", "SYST:ERR?"]),
    (0, ["MMEM:LOAD 'd.det'", "MMEM:LOAD:DET 'd.det',R", "MMEM:LOAD:DET 'd.det',ALL",
         "MMEM:LOAD:DET? 'd.det'", "MMEM:STOR 'd.det'", "SYST:ERR?", "SYST:ERR?"]),
    (2, ["MMEM:CRE 'M',B/R,1", "MMEM:CRE 'M',A,0", "MMEM:CRE 'M',B/R", "MMEM:CRE? 'M',A",
         "CALC:PAR:CAT?", "SYST:ERR?", "SYST:ERR?", "SYST:ERR?"]),
    (4, ["DISP:WIND2:STAT ON", "DISP:WIND2:ACT", "CALC:MARK1:STAT ON", "CALC:MARK1:X 1 GHZ",
         "CALC:MARK1:Y?", "CALC:MATH:FUNC?", "DISP:CAT?", "*OPC?", "SYST:ERR?"]),
    (8, ["CALC:PAR:SEL 'T1'", "CALC:DATA? FDATA", "FORM ASC", "CALC:DATA? FMEM",
         "CALC:DATA FMEM,#240" + "\x00" * 40, "CALC:DATA FDATA,#15abcde", "SYST:ERR?"]),
    (0, ["#", "*CLS", "*ESE 1", "*ESR?", "*STB?", "*SRE?", "*OPC", "*WAI", "*TST?", "SYST:ERR?"]),
    (16, ["*RST", "MMEM:LOAD 'a.plp'", "MMEM:STOR 'a.plp'", "CALC:PAR:SEL 'T1'",
          "MMEM:LOAD:CORR 'c.k4tc'", "MMEM:LOAD:DET 'd.det'", "MMEM:LOAD 'dut.s2p'", "SYST:ERR?",
          "SYST:ERR?", "SYST:ERR?"]),
    (32, ["SENS1:FREQ:STAR 1 GHZ", "SOUR1:POW -5", "TRIG:SOUR EXT", "SENS2:AVER:COUN 8",
          "SYST:ERR?", "SYST:ERR?"]),
    (64, ["INIT;*OPC?", "CALC:PAR:SEL 'T1'", "CALC:DATA? FDATA", "CALC:MARK1:FUNC MAX",
          "CALC:MATH:FUNC 'T1-P1'", "CALC:PAR:DEL 'T1'", "SYST:ERR?", "SYST:ERR?"]),
    (3, ["SENS:CORR:COLL:GUID:INIT", "SENS:CORR:COLL:GUID:STEP?", "SENS:CORR:COLL:GUID:DESC?",
         "SENS:CORR:COLL:GUID:ACQ", "*OPC?", "SENS:CORR:COLL:GUID:SAVE", "SYST:MCL:CAT?",
         "SYST:ERR?"]),
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    seeds = []
    for index, (stack, access, params) in enumerate(outline()):
        path = ":".join(n for n, _, _ in stack)
        head = header(stack, index)
        lines = []
        if access != "query only":
            value = parameter(path, params[0], index) if params else None
            lines.append(head + (" " + value if value else ""))
        if access != "setting only":
            lines.append(head + "?")
        lines.append("SYST:ERR?")
        seeds.append((index % 128, lines))
    seeds += SESSIONS
    # More errors than the queue holds: its last entry becomes -350.
    seeds.append((0, ["NOPE"] * 1005 + ["SYST:ERR:COUN?", "SYST:ERR?", "*CLS", "SYST:ERR?"]))
    # Every session above, one after another in one stream.
    seeds.append((1, [line for _, lines in SESSIONS for line in lines]))
    for n, (options, lines) in enumerate(seeds):
        with open(os.path.join(folder, "seed%03d" % n), "wb") as f:
            f.write(bytes([options]) + ("\n".join(lines) + "\n").encode("utf-8"))
    print("%d seeds in %s" % (len(seeds), folder))


if __name__ == "__main__":
    main()
