#!/usr/bin/python3
"""pyvisa (Debian's, through its low-level IVIVisaLibrary) and ctypes against the SCPI driver.

Usage: pyvisa_scpi.py product <libObScpiSNA64.so>
       pyvisa_scpi.py recorder <libScpiSnaTest.so>
       pyvisa_scpi.py launcher <libObScpiSNA64.so> <emulator port> <free port>
       pyvisa_scpi.py hold <libObScpiSNA64.so> <emulator port>   (two sessions, then waits)
       pyvisa_scpi.py status <libObScpiSNA64.so> <emulator port> <expected status>
Prints one line per failed check and exits non-zero when any failed.
"""
import ctypes
import os
import signal
import socket
import struct
import sys
import threading
import time
import uuid

import numpy
from pyvisa import constants, errors
from pyvisa.ctwrapper.highlevel import IVIVisaLibrary

VI_SUCCESS_TERM_CHAR = 0x3FFF0005
VI_SUCCESS_MAX_CNT = 0x3FFF0006
VI_ERROR_SYSTEM_ERROR = -0x40010000  # 0xBFFF0000
VI_ERROR_INV_OBJECT = 0xBFFF000E - (1 << 32)
VI_ERROR_INV_RSRC_NAME = 0xBFFF0012 - (1 << 32)
VI_ERROR_TMO = 0xBFFF0015 - (1 << 32)
VI_ERROR_NSUP_ATTR = 0xBFFF001D - (1 << 32)
VI_ERROR_NSUP_ATTR_STATE = 0xBFFF001E - (1 << 32)
VI_ERROR_IO = 0xBFFF003E - (1 << 32)
VI_ERROR_NIMPL_OPER = 0xBFFF0081 - (1 << 32)
VI_ERROR_LIBRARY_NFOUND = 0xBFFF009E - (1 << 32)
VI_ATTR_TERMCHAR = 0x3FFF0018
VI_ATTR_TMO_VALUE = 0x3FFF001A
VI_ATTR_TERMCHAR_EN = 0x3FFF0038

failures = []
STARTED = time.monotonic()


def progress(text):
    """A line on standard error per stage, so that a run cut by a time-out shows where it was."""
    print("[%7.1f s] %s" % (time.monotonic() - STARTED, text), file=sys.stderr, flush=True)


def status_of(call):
    try:
        result = call()
        return result[-1] if isinstance(result, tuple) else result
    except errors.VisaIOError as e:
        return e.error_code


def check(name, got, expected):
    if got != expected:
        failures.append(name)
        print("FAIL %s: got %.300r, expected %.300r" % (name, got, expected))


NIMPL = """viAssertIntrSignal viAssertTrigger viAssertUtilSignal viBufRead viBufWrite viDisableEvent
viDiscardEvents viEnableEvent viFindNext viFindRsrc viGpibCommand viGpibControlATN viGpibControlREN
viGpibPassControl viGpibSendIFC viIn8 viIn8Ex viIn16 viIn16Ex viIn32 viIn32Ex viIn64 viIn64Ex
viInstallHandler viLock viMapAddress viMapAddressEx viMapTrigger viMemAlloc viMemAllocEx viMemFree
viMemFreeEx viMove viMoveAsync viMoveAsyncEx viMoveEx viMoveIn8 viMoveIn8Ex viMoveIn16 viMoveIn16Ex
viMoveIn32 viMoveIn32Ex viMoveIn64 viMoveIn64Ex viMoveOut8 viMoveOut8Ex viMoveOut16 viMoveOut16Ex
viMoveOut32 viMoveOut32Ex viMoveOut64 viMoveOut64Ex viOut8 viOut8Ex viOut16 viOut16Ex viOut32
viOut32Ex viOut64 viOut64Ex viParseRsrc viParseRsrcEx viReadAsync viReadSTB viReadToFile viSetBuf
viStatusDesc viTerminate viUninstallHandler viUnlock viUnmapAddress viUnmapTrigger viUsbControlIn
viUsbControlOut viVPrintf viVQueryf viVSPrintf viVSScanf viVScanf viVxiCommandQuery viWaitOnEvent
viWriteAsync viWriteFromFile viQueryf viSPrintf viSScanf""".split()
INV_OBJECT = "viClear viFlush viPrintf viScanf".split()
SYSTEM_ERROR = "viOpenDefaultRM viGetDefaultRM".split()
NO_RESULT = "viPeek8 viPeek16 viPeek32 viPeek64 viPoke8 viPoke16 viPoke32 viPoke64".split()


def product(path):
    raw = ctypes.CDLL(path)
    check("stub count", len(NIMPL) + len(INV_OBJECT) + len(SYSTEM_ERROR) + len(NO_RESULT), 100)
    # Each stub answers its fixed status and touches no argument: every argument is a pointer
    # to a guarded buffer that must stay as it was.
    for names, status in ((NIMPL, VI_ERROR_NIMPL_OPER), (INV_OBJECT, VI_ERROR_INV_OBJECT),
                          (SYSTEM_ERROR, VI_ERROR_SYSTEM_ERROR)):
        for name in names:
            f = getattr(raw, name)
            f.restype = ctypes.c_int32
            buffers = [ctypes.create_string_buffer(b"\x5a" * 64) for _ in range(4)]
            got = f(ctypes.c_uint32(7), *buffers)
            check(name, got, status)
            check(name + " untouched", [b.raw for b in buffers], [b"\x5a" * 64 + b"\0"] * 4)
    for name in NO_RESULT:
        f = getattr(raw, name)
        f.restype = None
        cell = ctypes.create_string_buffer(b"\x5a" * 16)
        f(ctypes.c_uint32(7), cell, cell)
        check(name + " untouched", cell.raw, b"\x5a" * 16 + b"\0")

    lib = IVIVisaLibrary(path)
    # The six working exports on a handle that names no session.
    check("close unknown", status_of(lambda: lib.close(12345)), VI_ERROR_INV_OBJECT)
    for name, call in (("read", lambda: lib.read(9, 10)), ("write", lambda: lib.write(9, b"x\n")),
                       ("get", lambda: lib.get_attribute(9, VI_ATTR_TMO_VALUE)),
                       ("set", lambda: lib.set_attribute(9, VI_ATTR_TMO_VALUE, 5))):
        try:
            call()
            check(name + " unknown raises", True, False)
        except errors.VisaIOError as e:
            check(name + " unknown", e.error_code, VI_ERROR_INV_OBJECT)

    # viOpen: refused names leave the out session alone; the others write 0.
    raw.viOpen.restype = ctypes.c_int32
    raw.viOpen.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_uint32, ctypes.c_uint32,
                           ctypes.POINTER(ctypes.c_uint32)]
    long_name = b"TCPIP0::" + b"h" * 260 + b"::SNA::SOCKET"
    for name, status, out in ((b"GPIB0::9::INSTR", VI_ERROR_INV_RSRC_NAME, 0xA5A5A5A5),
                              (b"::SN", VI_ERROR_INV_RSRC_NAME, 0xA5A5A5A5),
                              (long_name, VI_ERROR_INV_RSRC_NAME, 0xA5A5A5A5),
                              (b"GPIB0::9::SNA::INSTR", VI_ERROR_LIBRARY_NFOUND, 0)):
        session = ctypes.c_uint32(0xA5A5A5A5)
        check("open %s" % name[:24], raw.viOpen(0, name, 0, 0, ctypes.byref(session)), status)
        check("open %s out" % name[:24], session.value, out)
    for name, status in (("GPIB0::9::INSTR", VI_ERROR_INV_RSRC_NAME), ("::SN", VI_ERROR_INV_RSRC_NAME),
                         ("GPIB0::9::SNA::INSTR", VI_ERROR_LIBRARY_NFOUND)):
        try:
            lib.open(0, name)
            check("pyvisa open %s raises" % name, True, False)
        except errors.VisaIOError as e:
            check("pyvisa open %s" % name, e.error_code, status)
    # The resource manager cannot be opened (the low-level library is the way in).
    try:
        lib.open_default_resource_manager()
        check("default RM raises", True, False)
    except errors.VisaIOError as e:
        check("default RM", e.error_code, VI_ERROR_SYSTEM_ERROR)


class Recorder:
    def __init__(self, path):
        self.lib = IVIVisaLibrary(path)
        self.raw = ctypes.CDLL(path)
        self.raw.scpiTestLog.restype = ctypes.c_uint
        self.session, status = self.lib.open(0, "TCPIP0::127.0.0.1::SNA::5025::SOCKET")
        check("open", status, constants.StatusCode.success)
        self.lib.set_attribute(self.session, VI_ATTR_TMO_VALUE, 3000)

    def script(self, key, data=b"", code=0):
        if isinstance(data, str):
            data = data.encode()
        self.raw.scpiTestScript(key.encode(), data, len(data), code)

    def log(self):
        size = 1 << 20
        buf = ctypes.create_string_buffer(size)
        n = self.raw.scpiTestLog(buf, size)
        text = buf.raw[:n].decode("latin-1")
        return [l for l in text.split("\n") if l]

    def write(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        return self.lib.write(self.session, data)

    def read(self, count=1 << 16):
        try:
            return self.lib.read(self.session, count)
        except errors.VisaIOError as e:
            return None, e.error_code

    def raw_read(self, count):
        """viRead through ctypes: the bytes also come back with an error status."""
        buf = ctypes.create_string_buffer(count)
        got = ctypes.c_uint32(0)
        self.raw.viRead.restype = ctypes.c_int32
        status = self.raw.viRead(ctypes.c_uint32(self.session), buf, ctypes.c_uint32(count),
                                 ctypes.byref(got))
        return buf.raw[:got.value], status

    def query(self, text):
        self.write(text)
        data, status = self.read()
        return data

    def errors(self):
        found = []
        for _ in range(20):
            answer = self.query("SYST:ERR?\n")
            if answer is None or answer.startswith(b"+0,"):
                break
            found.append(int(answer.split(b",")[0]))
        return found


# (message, response or None when none is read, recorded calls, queued errors)
SYNTAX = [
    # Short and long forms.
    ("SENS:FREQ:STAR 1e9\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000"], []),
    ("SENSE:FREQUENCY:START 1E9\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000"], []),
    ("sens:freq:star 1e9\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000"], []),
    ("SENS:FREQU:STAR 1e9\n", None, [], [-113]),
    ("FREQU?\n", b"\n", [], [-113]),
    # Optional nodes.
    ("TRIG:SOUR EXT\n", None, ["TRIGger:SEQuence:SOURce s 3:1"], []),
    ("TRIG:SEQ:SOUR IMM\n", None, ["TRIGger:SEQuence:SOURce s 3:0"], []),
    ("SOUR:POW:LEV:IMM:AMPL -10\n", None, ["SOURce<n>:POWer<n> s 8:0 8:0 2:-10"], []),
    ("SOUR:POW:LEV -10\n", None, ["SOURce<n>:POWer<n> s 8:0 8:0 2:-10"], []),
    ("SENS:FREQ:CW 1e9\n", None, ["SENSe<n>:FREQuency s 8:0 2:1000000000"], []),
    ("SENS:FREQ:FIX 1e9\n", None, ["SENSe<n>:FREQuency s 8:0 2:1000000000"], []),
    ("INIT:IMM\n", None, ["INITiate s"], []),
    ("FREQ:STAR 1e9\n", None, [], [-113]),
    # Suffixes.
    ("SENS2:FREQ:STAR 1e9\n", None, ["SENSe<n>:FREQuency:STARt s 8:2 2:1000000000"], []),
    ("CALC4:MARK3:X 1e9\n", None, ["CALCulate<n>:MARKer<n>:X s 8:4 8:3 2:1000000000"], []),
    ("SOUR2:POW3 -10 dBm\n", None, ["SOURce<n>:POWer<n> s 8:2 8:3 2:-10@0"], []),
    ("SOUR:POW2?\n", b"-5\n", ["SOURce<n>:POWer<n> q 8:0 8:2"], []),
    # Relative paths, the root after ';', a leading ':'.
    ("SENS:FREQ:STAR 1e9;STOP 2e9\n", None,
     ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000", "SENSe<n>:FREQuency:STOP s 8:0 2:2000000000"], []),
    ("SENS3:FREQ:STAR 1e9;STOP 2e9\n", None,
     ["SENSe<n>:FREQuency:STARt s 8:3 2:1000000000", "SENSe<n>:FREQuency:STOP s 8:3 2:2000000000"], []),
    ("SENS:FREQ:STAR 1e9;INIT\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000", "INITiate s"], []),
    (":SENS:FREQ:STAR 1e9;:SENS2:FREQ:STOP 2e9\n", None,
     ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000", "SENSe<n>:FREQuency:STOP s 8:2 2:2000000000"], []),
    ("CALC2:MARK3:X 1e9;Y?\n", b"7\n",
     ["CALCulate<n>:MARKer<n>:X s 8:2 8:3 2:1000000000", "CALCulate<n>:MARKer<n>:Y q 8:2 8:3"], []),
    # Common commands.
    ("*IDN?;*OPC?\n", b"ORB,K4T;+1\n", ["*IDN q", "*OPC q"], []),
    ("IDN?\n", b"ORB,K4T\n", ["*IDN q"], []),
    ("*IDN??\n", b"ORB,K4T\n", ["*IDN q"], []),
    ("*ABOR\n", None, ["ABORt s"], []),
    ("*SYST:ERR?\n", b"\n", [], [-113]),
    ("SYST:ERR? 5\n", b"\n", [], [-108]),
    ("*RST;*CLS\n", None, ["*RST s"], []),
    # Path-only nodes and access bits.
    ("SYST:ACT:CHAN?\n", b"\n", [], [-113]),
    ("TRIG:DEL 1\n", None, [], [-113]),
    ("DISP:WIND:TRAC:Y?\n", b"\n", [], [-113]),
    ("SENS:LIST:FREQ?\n", b"\n", [], [-113]),
    ("DISP:CAT\n", None, [], [-113]),
    ("SYST:ERR:COUN 3\n", None, [], [-113]),
    # Nodes that answer -113 by design.
    ("OUTP ON\n", None, [], [-113]),
    ("SENS:PULS ON\n", None, [], [-113]),
    ("SENS:CORR:DATA SCORR1\n", None, [], [-113]),
    ("TRIG:SLOP POS\n", None, [], [-113]),
    # Units.
    ("SENS1:FREQ:STAR 1 GHz\n", None, ["SENSe<n>:FREQuency:STARt s 8:1 2:1000000000@3"], []),
    ("SENS:FREQ:STAR 1 ghz\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000@3"], []),
    ("SENS:FREQ:STAR 5 MHZ\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:5000000@2"], []),
    ("SENS:FREQ:STAR 7kHz\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:7000@1"], []),
    ("SENS:PULS:WIDT 20 us\n", None, ["SENSe<n>:PULSe<n>:WIDTh s 8:0 8:0 2:2e-05@2"], []),
    ("SENS:FREQ:STAR 1 GIG\n", None, [], [-131]),
    ("SENS:SWE:POIN 201 HZ\n", None, [], [-138]),
    ("SENS:FREQ:STAR MAX\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 3:1"], []),
    ("SENS:FREQ:STAR MAXIMUM\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 3:1"], []),
    ("SENS:FREQ:STAR MAXI\n", None, [], [-224]),
    # Keywords.
    ("SENS:AVER OFF\n", None, ["SENSe<n>:AVERage s 8:0 3:0"], []),
    ("SENS:AVER ON\n", None, ["SENSe<n>:AVERage s 8:0 3:1"], []),
    ("SENS:AVER 0\n", None, ["SENSe<n>:AVERage s 8:0 3:2"], []),
    ("SENS:AVER 1\n", None, ["SENSe<n>:AVERage s 8:0 3:3"], []),
    ("SENS:AVER YES\n", None, [], [-224]),
    ("SENS:AVER\n", None, [], [-109]),
    ("SENS:AVER?\n", b"1\n", ["SENSe<n>:AVERage q 8:0"], []),
    ("SENS:AVER ON,OFF\n", None, [], [-108]),
    # Quoted strings.
    ("CALC:PAR:DEF 'S11',A/R\n", None, ["CALCulate<n>:PARameter s 8:0 2:-1\"S11\" 3:3"], []),
    ("CALC2:PAR:DEF \"Tr 1\", B/R, 3\n", None,
     ["CALCulate<n>:PARameter s 8:2 2:-1\"Tr 1\" 3:4 2:3"], []),
    # Blocks against kinds 7, 5, 4, 3, 6, and a '\n' inside a block.
    ("SENS:CORR:DATA SCORR2,#14abcd\n", None, [], [-113]),
    ("SENS:CORR:DATA SCORR2,5\n", None, [], [-161]),
    ("SOUR:POW:CORR:DATA #14abcd\n", None, ["SOURce<n>:POWer<n>:CORRection:DATA s 8:0 8:0 7:4:abcd"], []),
    ("SOUR:POW:CORR:DATA 1,2 dB,3\n", None,
     ["SOURce<n>:POWer<n>:CORRection:DATA s 8:0 8:0 2:1 2:2@0 2:3"], []),
    ("SENS:FREQ:STAR #14abcd\n", None, [], [-168]),
    ("SENS:AVER #14abcd\n", None, [], [-224]),
    ("CALC:PAR:SEL #14abcd\n", None, ["CALCulate<n>:PARameter:SELect s 8:0 2:-1\"#14abcd\""], []),
    ("SOUR:POW:CORR:DATA #15ab\ncd\n", None,
     ["SOURce<n>:POWer<n>:CORRection:DATA s 8:0 8:0 7:5:ab\\x0acd"], []),
    # Numbers: no NaN, infinity or hexadecimal; no overflow.
    ("SENS:FREQ:STAR nan\n", None, [], [-224]),
    ("SENS:FREQ:STAR inf\n", None, [], [-224]),
    ("SENS:FREQ:STAR -INFINITY\n", None, [], [-224]),
    ("SENS:FREQ:STAR 0x1p3\n", None, [], [-224]),
    ("SENS:FREQ:STAR 1e400\n", None, [], [-123]),
    ("SENS:FREQ:STAR 1e300 GHz\n", None, [], [-123]),
    ("SENS:FREQ:STAR -2.5e-3\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:-0.0025"], []),
    ("SENS:FREQ:STAR +.5\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:0.5"], []),
    # Relative match keeps its error; the handler never runs twice.
    ("SENS:FREQ:STAR 1e9;STOP 2 GIG\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1000000000"], [-131]),
    ("SENS:FREQ:STAR 1e30;*OPC?\n", None, ["SENSe<n>:FREQuency:STARt s 8:0 2:1e+30"], [-222]),
    # A message that stops early still ends its response.
    ("*IDN?;\n", b"ORB,K4T\n", ["*IDN q"], []),
    ("*IDN?;   ;*OPC?\n", b"ORB,K4T;\n", ["*IDN q"], []),
    ("*RST;   ;*CLS\n", None, ["*RST s"], []),
    # Fixed buffers.
    ("SENS1234567890123456789:FREQ:STAR 1\n", None, ["SENSe<n>:FREQuency:STARt s 8:2147483647 2:1"], []),
    ("SENS12345678901234567890:FREQ:STAR 1\n", None, [], [-113]),
    ("SENS:FREQ:STAR 1GHZZZZZZZZZZ\n", None, [], [-131]),
    ("SENS:SWE:POIN 1ABCDEFGHIJK\n", None, [], [-138]),
    ("SENS:SWE:POIN 1ABCDEFGHIJKL\n", None, [], [-131]),
    # A failing handler: its error, the session goes on.
    ("CALC:FORM?\n", b"\n", ["CALCulate<n>:FORMat q 8:0"], [-300]),
    ("CALC:FORM MLOG\n", None, ["CALCulate<n>:FORMat s 8:0 3:1"], [-224]),
]


def syntax(rec):
    rec.script("*IDN", "ORB,K4T")
    rec.script("*OPC", "+1")
    rec.script("SOURce<n>:POWer<n>", "-5")
    rec.script("CALCulate<n>:MARKer<n>:Y", "7")
    rec.script("SENSe<n>:AVERage", "1")
    for message, response, calls, queued in SYNTAX:
        name = repr(message)
        if message.startswith("SENS:FREQ:STAR 1e30"):
            rec.script("SENSe<n>:FREQuency:STARt", b"", -222)
        if message.startswith("CALC:FORM?"):
            rec.script("CALCulate<n>:FORMat", b"", 0x7FFFFFFF)
        if message.startswith("CALC:FORM MLOG"):
            rec.script("CALCulate<n>:FORMat", b"", 0x80070057 - (1 << 32))
        rec.write(message)
        if response is not None:
            data, status = rec.read()
            check(name + " response", data, response)
        else:
            # Let the device thread finish the message before the log is read.
            rec.query("SYST:ERR:COUN?\n")
        log = rec.log()
        check(name + " calls", log, calls)
        check(name + " errors", rec.errors(), queued)
        rec.log()
        rec.script("SENSe<n>:FREQuency:STARt", b"", 0)
    # The error queue in words.
    rec.write("FREQU?\n")
    rec.read()
    check("error text", rec.query("SYST:ERR?\n"), b'-113,"Undefined header"\n')
    check("no error", rec.query("SYST:ERR?\n"), b'+0,"No error"\n')
    check("no error next", rec.query("SYST:ERR:NEXT?\n"), b'+0,"No error"\n')
    # *CLS empties it; the count.
    for _ in range(3):
        rec.write("FREQU\n")
    check("count", rec.query("SYST:ERR:COUN?\n"), b"3\n")
    rec.write("*CLS\n")
    check("count after *CLS", rec.query("SYST:ERR:COUN?\n"), b"0\n")
    # At most 1000 entries, the last replaced by -350.
    for _ in range(1005):
        rec.write("FREQU\n")
    check("count at the bound", rec.query("SYST:ERR:COUN?\n"), b"1000\n")
    for _ in range(999):
        rec.query("SYST:ERR?\n")
    check("overflow entry", rec.query("SYST:ERR?\n"), b'-350,"Queue overflow"\n')
    check("empty after overflow", rec.query("SYST:ERR?\n"), b'+0,"No error"\n')


def buffers(rec):
    lib, s = rec.lib, rec.session
    # 4-byte reads.
    rec.script("*IDN", "ABCDEF")
    rec.write("*IDN?\n")
    check("4 bytes first", rec.read(4), (b"ABCD", VI_SUCCESS_MAX_CNT))
    check("4 bytes rest", rec.read(4), (b"EF\n", VI_SUCCESS_TERM_CHAR))
    check("4 bytes after", rec.read(4), (None, VI_ERROR_TMO))
    rec.script("*IDN", "+1")
    rec.write("*IDN?\n")
    check("short read", rec.read(4), (b"+1\n", VI_SUCCESS_TERM_CHAR))
    # Term char '\r': a response still completes only at '\n'.
    lib.set_attribute(s, VI_ATTR_TERMCHAR, ord("\r"))
    rec.script("*IDN", "AB\n")
    rec.write("*IDN?\n")
    check("cr full", rec.read(3), (b"AB\n", VI_SUCCESS_MAX_CNT))
    rec.write("*IDN?\n")
    check("cr short", rec.raw_read(10), (b"\rAB\n", VI_ERROR_IO))
    lib.set_attribute(s, VI_ATTR_TERMCHAR, ord("\n"))
    rec.script("*IDN", "X")
    rec.write("*IDN?\n")
    check("cr left over", rec.read(10), (b"\rX\n", VI_SUCCESS_TERM_CHAR))

    # A REAL,64 block of 100001 values read in 20 KiB pieces, 0x0A at the end of pieces.
    piece = 20 * 1024
    values = numpy.linspace(-1.0, 1.0, 100001)
    payload = bytearray(values.astype("<f8").tobytes())
    header = b"#6%06d" % len(payload)
    for k in range(1, 40):
        at = k * piece - 1 - len(header)
        if 0 <= at < len(payload):
            payload[at] = 0x0A
    response = header + bytes(payload)
    rec.script("CALCulate<n>:DATA", response)
    rec.write("CALC:DATA? FDATA\n")
    got = b""
    statuses = []
    while True:
        data, status = rec.read(piece)
        if data is None:
            statuses.append(status)
            break
        got += data
        statuses.append(status)
        if status != VI_SUCCESS_MAX_CNT:
            break
    check("block bytes", got, response + b"\n")
    check("block statuses", set(statuses[:-1]), {VI_SUCCESS_MAX_CNT})
    check("block last status", statuses[-1], VI_SUCCESS_TERM_CHAR)
    decoded = numpy.frombuffer(got[len(header):-1], "<f8")
    check("block values", bool(numpy.array_equal(decoded, numpy.frombuffer(bytes(payload), "<f8"))), True)

    # A message of the same size arrives whole.
    rec.log()
    message = b"SOUR:POW:CORR:DATA " + header + bytes(payload) + b"\n"
    count, status = rec.write(message)
    check("big write", (count, status), (len(message), constants.StatusCode.success))
    rec.query("SYST:ERR:COUN?\n")
    log = rec.log()
    check("big message", [l.startswith("SOURce<n>:POWer<n>:CORRection:DATA s 8:0 8:0 7:%d:" % len(payload))
                          for l in log], [True])

    # A message longer than the input bound: dropped to its end, -360 once, VI_ERROR_IO.
    chunk = b"A" * (1 << 20)
    statuses = [int(status_of(lambda: rec.write(chunk))) for _ in range(17)]
    statuses.append(int(status_of(lambda: rec.write(b"B\n"))))
    check("overlong write statuses", statuses, [0] * 16 + [VI_ERROR_IO] * 2)
    check("overlong errors", rec.errors(), [-360])
    rec.script("*IDN", "AFTER")
    check("after overlong", rec.query("*IDN?\n"), b"AFTER\n")

    # A read after a message without an answer waits the time-out.
    lib.set_attribute(s, VI_ATTR_TMO_VALUE, 300)
    rec.write("*RST\n")
    start = time.monotonic()
    result = rec.read()
    spent = time.monotonic() - start
    check("no answer", result, (None, VI_ERROR_TMO))
    check("waited the time-out", spent >= 0.29, True)
    lib.set_attribute(s, VI_ATTR_TMO_VALUE, 3000)
    rec.log()
    # Two messages in one write run in order.
    rec.write("SENS:FREQ:STAR 1\nSENS:FREQ:STOP 2\n")
    rec.query("SYST:ERR:COUN?\n")
    check("two messages", rec.log(),
          ["SENSe<n>:FREQuency:STARt s 8:0 2:1", "SENSe<n>:FREQuency:STOP s 8:0 2:2"])


def attributes(rec):
    raw, s = rec.raw, rec.session
    raw.viGetAttribute.restype = ctypes.c_int32
    raw.viGetAttribute.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_void_p]
    raw.viSetAttribute.restype = ctypes.c_int32
    raw.viSetAttribute.argtypes = [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint64]
    check("null state", raw.viGetAttribute(s, VI_ATTR_TMO_VALUE, None), VI_ERROR_NSUP_ATTR_STATE)
    check("null state other", raw.viGetAttribute(s, VI_ATTR_TERMCHAR_EN, None), VI_ERROR_NSUP_ATTR_STATE)
    cell = ctypes.create_string_buffer(b"\xee" * 16)
    check("other attribute", raw.viGetAttribute(s, VI_ATTR_TERMCHAR_EN, ctypes.byref(cell, 4)), VI_ERROR_NSUP_ATTR)
    check("other set", raw.viSetAttribute(s, VI_ATTR_TERMCHAR_EN, 1), VI_ERROR_NSUP_ATTR)
    check("term char get", raw.viGetAttribute(s, VI_ATTR_TERMCHAR, ctypes.byref(cell, 4)), 0)
    check("term char one byte", cell.raw[:16], b"\xee" * 4 + b"\n" + b"\xee" * 11)
    cell = ctypes.create_string_buffer(b"\xee" * 16)
    check("timeout set 64", raw.viSetAttribute(s, VI_ATTR_TMO_VALUE, (7 << 32) | 2500), 0)
    check("timeout get", raw.viGetAttribute(s, VI_ATTR_TMO_VALUE, ctypes.byref(cell, 4)), 0)
    check("timeout four bytes", cell.raw[:16], b"\xee" * 4 + (2500).to_bytes(4, "little") + b"\xee" * 8)
    check("term char low byte", raw.viSetAttribute(s, VI_ATTR_TERMCHAR, 0x10D), 0)
    check("pyvisa term char", rec.lib.get_attribute(s, VI_ATTR_TERMCHAR)[0], 0x0D)
    rec.lib.set_attribute(s, VI_ATTR_TERMCHAR, 0x0A)
    rec.lib.set_attribute(s, VI_ATTR_TMO_VALUE, 3000)


# ---------------------------------------------------------------- sessions with a Launcher

CLSID_PLOTARA = "7B41201C-7D38-45A0-A736-D528833A4B38"
IID_PLOTARA = "F541A355-8237-40D9-B1E2-AAAAE059B144"
VI_ERROR_RSRC_NFOUND = 0xBFFF0011 - (1 << 32)


def runtime_folder():
    runtime = os.environ.get("XDG_RUNTIME_DIR")
    return os.path.join(runtime, "plotara") if runtime else os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "plotara", "run")


def children():
    """Process ids whose parent is this process (the Launchers the driver started)."""
    found = set()
    me = os.getpid()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[1]) == me:
                found.add(int(entry))
        except OSError:
            pass
    return found


def alive(pid):
    """True while the process exists at all (a zombie counts: it was not reaped)."""
    return os.path.exists("/proc/%d" % pid)


def leftovers(pid):
    """What a closed Launcher must not leave: the process, its semaphore, its socket."""
    left = []
    if alive(pid):
        left.append("process")
    if os.path.exists("/dev/shm/sem.OrbelanPlotaraLauncher%d" % pid):
        left.append("semaphore")
    if os.path.exists(os.path.join(runtime_folder(), "server-%d" % pid)):
        left.append("socket")
    return left


def guid_bytes(text, xor=0):
    d1, d2, d3 = struct.unpack(">IHH", uuid.UUID(text).bytes[:8])
    return struct.pack("<IHH", d1 ^ xor, d2, d3) + uuid.UUID(text).bytes[8:]


def second_client_identity(pid):
    """DeviceType, DeviceSN and ProductVersion as another automation client reads them from the
    Launcher of `pid` (the wire protocol of docs/automation.md)."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(os.path.join(runtime_folder(), "server-%d" % pid))

    def send(body):
        sock.sendall(struct.pack("<I", len(body)) + body)

    def exact(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("connection closed")
            data += chunk
        return data

    def receive():
        (length,) = struct.unpack("<I", exact(4))
        return exact(length)

    def reply(number):
        while True:
            body = receive()
            if body[0] == 8 and struct.unpack_from("<I", body, 1)[0] == number:
                return struct.unpack_from("<i", body, 5)[0], body[9:]

    send(struct.pack("<BIH", 1, 0x55414C50, 1))
    receive()
    send(struct.pack("<BI", 2, 1) + guid_bytes(CLSID_PLOTARA, pid) + guid_bytes(IID_PLOTARA))
    hr, rest = reply(1)
    if hr < 0 or rest[0] != 5:
        raise RuntimeError("no application object: %d" % hr)
    handle = struct.unpack_from("<Q", rest, 2)[0]
    texts = []
    for number, dispid in ((2, 8), (3, 9), (4, 7)):
        body = struct.pack("<BIQ", 5, number, handle) + guid_bytes(IID_PLOTARA)
        body += struct.pack("<iBI", dispid, 2, 0)
        send(body)
        hr, rest = reply(number)
        if hr < 0 or rest[0] != 4:
            raise RuntimeError("member %d failed: %d" % (dispid, hr))
        (length,) = struct.unpack_from("<I", rest, 1)
        texts.append(rest[5:5 + length].decode("utf-8"))
    sock.close()
    return texts


def first_connection(port, until, found):
    """Watches /proc/net/tcp for the first established connection to `port` (the VISA node's)
    until `until` is set; its time goes to found[0]."""
    hex_port = ":%04X" % port
    while not until.is_set() and found[0] is None:
        with open("/proc/net/tcp") as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[2].endswith(hex_port) and fields[3] == "01":
                    found[0] = time.monotonic()
                    break
        time.sleep(0.005)


class Session:
    def __init__(self, lib, port, timeout):
        self.lib = lib
        before = children()
        done = threading.Event()
        connected = [None]
        watcher = threading.Thread(target=first_connection, args=(port, done, connected))
        watcher.start()
        start = time.monotonic()
        try:
            self.handle, _ = lib.open(0, "TCPIP0::127.0.0.1::SNA::%d::SOCKET" % port,
                                      open_timeout=timeout)
        finally:
            done.set()
            watcher.join()
        end = time.monotonic()
        self.seconds = end - start
        # From the instrument's first connection to the session's hand-out.
        self.after_connection = end - connected[0] if connected[0] else None
        started = children() - before
        self.pid = started.pop() if len(started) == 1 else None
        lib.set_attribute(self.handle, VI_ATTR_TMO_VALUE, 20000)

    def query(self, text):
        self.lib.write(self.handle, (text + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk, _ = self.lib.read(self.handle, 65536)
            data += chunk
        return data[:-1].decode("utf-8")

    def close(self):
        start = time.monotonic()
        status = status_of(lambda: self.lib.close(self.handle))
        return status, time.monotonic() - start


def open_status(lib, name, timeout):
    try:
        session, _ = lib.open(0, name, open_timeout=timeout)
        lib.close(session)
        return 0
    except errors.VisaIOError as e:
        return e.error_code


def launcher(path, port, free_port):
    lib = IVIVisaLibrary(path)
    # A fresh home first asks every node library for its classes: a first Launcher warms it.
    progress("warming a fresh home")
    warm = Session(lib, port, 180000)
    warm.close()
    progress("one session")

    s = Session(lib, port, 180000)
    check("one Launcher per session", s.pid is not None, True)
    # The VISA node connects inside the open; the session comes 2.5 s after that at the soonest.
    check("open after the connection", s.after_connection is not None and s.after_connection >= 2.5,
          True)
    idn = s.query("*IDN?")
    check("*IDN?", idn, "Orbelan, %s,%s,%s" % tuple(second_client_identity(s.pid)))
    check("*IDN? names the maker", idn.startswith("Orbelan, "), True)
    check("*STB?", s.query("*STB?"), "00000000")
    check("*OPC?", s.query("*OPC?"), "+1")
    check("SYST:MCL:CAT?", s.query("SYST:MCL:CAT?"), "")
    check("SYST:MCL:CAT? error", s.query("SYST:ERR?"), '-310,"System error"')
    status, seconds = s.close()
    check("close", status, constants.StatusCode.success)
    check("closed Launcher leaves nothing", leftovers(s.pid), [])

    progress("a killed Launcher")
    # A Launcher killed under an open session: its commands fail with the transport's code,
    # the local ones answer, the close is prompt.
    s = Session(lib, port, 180000)
    os.kill(s.pid, signal.SIGKILL)
    time.sleep(0.5)
    check("*IDN? of a killed Launcher", s.query("*IDN?"), "")
    check("its error", s.query("SYST:ERR?"), '-2147417848,""')
    check("local command", s.query("SYST:ERR:COUN?"), "0")
    status, seconds = s.close()
    check("close after kill", status, constants.StatusCode.success)
    check("close after kill is prompt", seconds < 10, True)
    check("killed Launcher leaves nothing", leftovers(s.pid), [])

    progress("a stopped Launcher")
    # A Launcher that stops answering: the call in progress is cut by the close, which ends and
    # reaps it within the bounds of the close request and the signals.
    s = Session(lib, port, 180000)
    os.kill(s.pid, signal.SIGSTOP)
    s.lib.write(s.handle, b"*IDN?\n")
    time.sleep(0.5)
    status, seconds = s.close()
    check("close of a stopped Launcher", status, constants.StatusCode.success)
    check("close of a stopped Launcher is bounded", seconds < 40, True)
    check("stopped Launcher leaves nothing", leftovers(s.pid), [])

    progress("failed opens")
    # Failures leave no Launcher: nothing listening at the address, a time-out shorter than the
    # Launcher's start.
    before = children()
    status = open_status(lib, "TCPIP0::127.0.0.1::SNA::%d::SOCKET" % free_port, 60000)
    check("no instrument: the VISA node's status", status < 0 and status not in
          (VI_ERROR_SYSTEM_ERROR, VI_ERROR_LIBRARY_NFOUND), True)
    check("no instrument leaves no Launcher", children() - before, set())
    status = open_status(lib, "TCPIP0::127.0.0.1::SNA::%d::SOCKET" % port, 300)
    check("open time-out", status, VI_ERROR_TMO)
    time.sleep(1)
    check("open time-out leaves no Launcher", children() - before, set())

    progress("four sessions")
    # Four sessions from four threads at once: four Launchers, queries in parallel, closed in an
    # order of their own.
    sessions = [None] * 4
    answers = [None] * 4

    def open_one(i):
        try:
            sessions[i] = Session(lib, port, 180000)
        except errors.VisaIOError as e:
            sessions[i] = e.error_code

    threads = [threading.Thread(target=open_one, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    opened = [x for x in sessions if isinstance(x, Session)]
    check("four sessions", len(opened), 4)
    if len(opened) == 4:
        pids = set(children())
        check("four Launchers", len(pids), 4)

        def ask(i):
            answers[i] = [sessions[i].query("*IDN?") for _ in range(5)]

        threads = [threading.Thread(target=ask, args=(i,)) for i in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for i in range(4):
            check("parallel *IDN? %d" % i, all(a.startswith("Orbelan, ") for a in answers[i]), True)
        for i in (2, 0, 3, 1):
            check("close %d" % i, sessions[i].close()[0], constants.StatusCode.success)
        check("four closed leave nothing", [leftovers(p) for p in pids], [[]] * 4)
    progress("done")


def open_once(path, port, expected):
    """One open of the emulator's address: its status, and no Launcher left behind."""
    lib = IVIVisaLibrary(path)
    before = children()
    check("open status", open_status(lib, "TCPIP0::127.0.0.1::SNA::%d::SOCKET" % port, 180000),
          expected)
    check("no Launcher left", children() - before, set())


def hold(path, port):
    """Opens two sessions, prints their Launchers' process ids and waits to be killed."""
    lib = IVIVisaLibrary(path)
    pids = [Session(lib, port, 180000).pid for _ in range(2)]
    print("pids", *pids, flush=True)
    time.sleep(600)


def main():
    mode, path = sys.argv[1:3]
    if mode == "product":
        product(path)
    elif mode == "launcher":
        launcher(path, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "status":
        open_once(path, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "hold":
        hold(path, int(sys.argv[3]))
        return 0
    else:
        rec = Recorder(path)
        attributes(rec)
        syntax(rec)
        buffers(rec)
        check("close", status_of(lambda: rec.lib.close(rec.session)), constants.StatusCode.success)
        check("closed twice", status_of(lambda: rec.lib.close(rec.session)), VI_ERROR_INV_OBJECT)
        check("read closed", status_of(lambda: rec.lib.read(rec.session, 4)), VI_ERROR_INV_OBJECT)
    print("failures", len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
