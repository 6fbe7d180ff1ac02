#!/usr/bin/python3
"""Channel settings through the driver against the emulator: what the channels sweep, read back
by a second automation client on the session's Launcher, with numpy and scikit-rf (the
emulator's model) as oracles.

Usage: pyvisa_channels.py <libObScpiSNA64.so> <emulator port> <model .s2p> {stimulus|averaging}
Prints one line per failed check and exits non-zero when any failed.
"""
import os
import sys
import tempfile
import time

import numpy
import skrf
from pyvisa.ctwrapper.highlevel import IVIVisaLibrary

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pyvisa_scpi as scpi  # noqa: E402
import pyvisa_traces as traces  # noqa: E402

wire = traces.wire
check = scpi.check
IID_KEEPER = "984A0379-63DD-4BE5-BB9C-7DAC05ADCFB1"
IID_WIZARD = "696AC126-F2F7-4D82-B697-3F7C69E4FB6C"
# The emulator's noise: at most this much in amplitude is added to each value of a sweep.
NOISE = 0.5 * numpy.sqrt(2.0) * 10 ** -2.5


class Client(traces.Client):
    def rows(self, path):
        count, _ = self.link.call(self.node(path), IID_KEEPER, 3, wire.GET)
        return count

    def load(self, path, file_name):
        self.link.call(self.node(path), IID_KEEPER, 1, wire.METHOD, [wire.text(file_name)])

    def correction(self, path):
        value, _ = self.link.call(self.node(path), IID_WIZARD, 5, wire.GET)
        return value

    def freq(self, path, index):
        value, _ = self.link.call(self.node(path), traces.IID_FREQ, 1, wire.GET,
                                  [wire.integer(index)])
        return value


class Model:
    """|S21| of the emulator's model at the stimulus frequencies (its rows, in Hz)."""

    def __init__(self, path):
        self.net = skrf.Network(path)
        self.freqs = numpy.rint(self.net.f).astype(numpy.int64)

    def s21(self, frequencies):
        out = []
        for f in frequencies:
            rows = numpy.nonzero(self.freqs == int(round(f)))[0]
            if len(rows) != 1:
                raise ValueError("no model row at %g Hz" % f)
            out.append(abs(self.net.s[rows[0]][1, 0]))
        return numpy.array(out)


def noise_db(amplitude):
    """How far the emulator's noise can move a value of this amplitude, in dB (with a margin
    for the detector's code steps)."""
    amplitude = numpy.asarray(amplitude, dtype=float)
    up = 20 * numpy.log10((amplitude + NOISE) / amplitude)
    down = -20 * numpy.log10(numpy.maximum(amplitude - NOISE, 1e-39) / amplitude)
    return numpy.maximum(up, down) + 0.02


def run(s):
    answer = s.query("INIT;*OPC?")
    check("run", answer, "+1")


def data(s, name):
    s.send("CALC:PAR:SEL '%s'" % name)
    values, _ = traces.block(s.raw("CALC:DATA?"), "<f8")
    return values


def grid(start, stop, points):
    return start + numpy.arange(points) * (stop - start) / (points - 1)


def stimulus_group(s, client, model):
    # Channel 1's grid through the driver: 101 values over exactly that grid.
    s.send("CALC:PAR:DEF 'T1',B")
    s.send("SENS:FREQ:STAR 1 GHZ;STOP 2 GHZ;:SENS:SWE:POIN 101")
    check("grid accepted", s.errors(), [])
    run(s)
    b1 = data(s, "T1")
    check("101 values", len(b1), 101)
    x1, _ = client.data(client.trace("T1"))
    check("channel 1's stimulus is the grid", numpy.array_equal(x1, grid(1e9, 2e9, 101)), True)
    check("SENS:FREQ:STAR? reads the bar", float(s.query("SENS:FREQ:STAR?")), 1e9)
    check("SENS:SWE:POIN?", s.query("SENS:SWE:POIN?"), "101")

    # Channel 2 keeps its own grid while channel 1 changes.
    s.send("CALC2:PAR:DEF 'T2',B")
    s.send("SENS2:FREQ:STAR 3 GHZ;STOP 4 GHZ;:SENS2:SWE:POIN 51")
    s.send("SENS1:FREQ:STAR 1.5 GHZ;:SENS1:SWE:POIN 11")
    check("second grid accepted", s.errors(), [])
    run(s)
    x2, _ = client.data(client.trace("T2"))
    x1, _ = client.data(client.trace("T1"))
    check("channel 2's grid kept", numpy.array_equal(x2, grid(3e9, 4e9, 51)), True)
    check("channel 1's new grid", numpy.array_equal(x1, grid(1.5e9, 2e9, 11)), True)
    check("SENS2:FREQ:STAR?", float(s.query("SENS2:FREQ:STAR?")), 3e9)

    # The source level: the power bar's fixed level (its centre) reads back, and -10 dBm lowers
    # every B value by 10 dB against 0 dBm, the grid staying as it was.
    s.send("SENS:FREQ:STAR 4 GHZ;STOP 6 GHZ;:SENS:SWE:POIN 21")
    s.send("SOUR:POW 0")
    check("level 0 accepted", s.errors(), [])
    run(s)
    b0 = data(s, "T1")
    x, _ = client.data(client.trace("T1"))
    s.send("SOUR:POW -10")
    check("level -10 accepted", s.errors(), [])
    check("power bar's level", abs(client.freq("Channel1/Channel/PowerRange", 2) + 10) < 0.01, True)
    # The bar answers the level the instrument set, within its step.
    check("SOUR:POW?", abs(float(s.query("SOUR:POW?")) + 10) < 0.01, True)
    run(s)
    b10 = data(s, "T1")
    x10, _ = client.data(client.trace("T1"))
    check("the grid stays", numpy.array_equal(x10, grid(4e9, 6e9, 21)) and numpy.array_equal(x, x10), True)
    amplitude = model.s21(x)
    bound = noise_db(amplitude) + noise_db(amplitude * 10 ** -0.5)
    wrong = [(f, d) for f, d, b in zip(x, b0 - b10, bound) if abs(d - 10) > b]
    check("-10 dBm lowers B by 10 dB within the noise", wrong, [])
    s.send("SOUR:POW 0")

    # A power sweep on channel 2 at 5 GHz: B is |S21(5 GHz)| of the model plus each level.
    s.send("SENS2:SWE:TYPE POW;:SENS2:FREQ 5 GHZ;:SOUR2:POW:STAR -20;STOP 0;:SENS2:SWE:POIN 21")
    check("power sweep accepted", s.errors(), [])
    check("SENS2:SWE:TYPE?", s.query("SENS2:SWE:TYPE?"), "POWer")
    run(s)
    levels, b = client.data(client.trace("T2"))
    # The instrument sets each level within its step.
    check("21 levels", numpy.allclose(levels, numpy.arange(-20.0, 1.0), atol=0.01), True)
    expected = 20 * numpy.log10(model.s21([5e9])[0]) + levels
    bound = noise_db(model.s21([5e9])[0] * 10 ** (levels / 20))
    wrong = [(l, v, e) for l, v, e, n in zip(levels, b, expected, bound) if abs(v - e) > n]
    check("B is the model plus each level", wrong, [])
    s.send("SENS2:SWE:TYPE LIN")
    check("back to LINear", s.errors(), [])
    check("SENS2:SWE:TYPE? after", s.query("SENS2:SWE:TYPE?"), "LINear")

    # Lists and tables, read back by the second client.
    s.send("SENS:LIST:FREQ 1e9,2e9,3e9")
    check("list accepted", s.errors(), [])
    check("list node rows", client.rows("Channel1/Channel/FrequencyList"), 3)
    check("SENS:LIST:FREQ:POIN?", s.query("SENS:LIST:FREQ:POIN?"), "3")
    payload = numpy.array([1.25e9, 1.75e9], dtype="<f8").tobytes()
    s.lib.write(s.handle, b"SENS:LIST:FREQ #216" + payload + b"\n")
    check("list block accepted", s.errors(), [])
    check("list block rows", s.query("SENS:LIST:FREQ:POIN?"), "2")
    s.send("SOUR:POW:CORR:DATA 1e9,0.5,2e9,0.7")
    check("power correction accepted", s.errors(), [])
    check("power correction rows", client.rows("Channel1/Channel/PwrCorrection"), 2)
    s.send("SOUR:ROSC:SOUR EXT;EXT:FREQ 10.7 MHZ")
    check("reference accepted", s.errors(), [])
    check("reference source", client.value("ExtRefGen", 0), 1)
    check("reference frequency", client.value("ExtRefGen", 1), 1.07e7)
    check("SOUR:ROSC:SOUR?", s.query("SOUR:ROSC:SOUR?"), "EXTernal")
    s.send("SOUR:ROSC:SOUR INT")

    # The frequency offset maps the traces' stimulus.
    s.send("SENS:FREQ:STAR 1 GHZ;STOP 2 GHZ;:SENS:SWE:POIN 11")
    s.send("SENS:OFFS ON;:SENS:OFFS:MULT 2;DIV 1;OFFS 1e9;XAX OUTPUT")
    check("offset accepted", s.errors(), [])
    check("SENS:OFFS?", s.query("SENS:OFFS?"), "on")
    run(s)
    x, _ = client.data(client.trace("T1"))
    check("output axis: 2f + 1e9", numpy.array_equal(x, 2 * grid(1e9, 2e9, 11) + 1e9), True)
    s.send("SENS:OFFS:XAX INPUT")
    run(s)
    x, _ = client.data(client.trace("T1"))
    check("input axis: f", numpy.array_equal(x, grid(1e9, 2e9, 11)), True)
    s.send("SENS:OFFS OFF")
    check("offset off", s.errors(), [])

    # The calibration correction of the current trace's quantity (B of channel 1).
    s.send("SENS:FREQ:STAR 4 GHZ;STOP 6 GHZ;:SENS:SWE:POIN 21")
    table = os.path.join(tempfile.mkdtemp(), "table.txt")
    tf, tk = numpy.linspace(4e9, 6e9, 5), numpy.array([1.0, 2.0, 3.0, 2.0, 1.0])
    numpy.savetxt(table, numpy.column_stack([tf, tk]), delimiter="\t", fmt="%.17g")
    client.load("Channel1/Channel/meas_2/Measurement/calib_matrix", table)
    run(s)
    plain = data(s, "T1")
    x, _ = client.data(client.trace("T1"))
    s.send("SENS:CORR ON")
    check("correction accepted", s.errors(), [])
    check("wizard's Correction", client.correction("Channel1/Channel/meas_2/Measurement/calibration_wizard"), 1)
    check("SENS:CORR?", s.query("SENS:CORR?"), "1")
    run(s)
    corrected = data(s, "T1")
    amplitude = model.s21(x) * 10 ** (client.freq("Channel1/Channel/PowerRange", 2) / 20)
    bound = 2 * noise_db(amplitude)
    wrong = [(f, d) for f, d, n in zip(x, plain - corrected - numpy.interp(x, tf, tk), bound)
             if abs(d) > n]
    check("B lowered by the table", wrong, [])
    s.send("SENS:CORR OFF")
    check("SENS:CORR? off", s.query("SENS:CORR?"), "0")
    wizard = "Channel1/Channel/meas_2/Measurement/calibration_wizard"
    seen = []
    for _ in range(50):
        seen.append(client.correction(wizard))
        if not seen[-1]:
            break
        time.sleep(0.2)
    check("correction off", seen[-1], False)
    check("no errors", s.errors(), [])


def spread(s, runs):
    """The standard deviation of B at one frequency of the filter's skirt over `runs` runs."""
    values = []
    for _ in range(runs):
        run(s)
        values.append(data(s, "T1")[1])
    return numpy.std(values)


def averaging_group(s, client, model):
    s.send("CALC:PAR:DEF 'T1',B")
    s.send("SENS:FREQ:STAR 4.2 GHZ;STOP 4.4 GHZ;:SENS:SWE:POIN 3")
    check("grid accepted", s.errors(), [])
    plain = spread(s, 20)
    s.send("SENS:AVER:COUN 16")
    check("SENS:AVER:COUN?", s.query("SENS:AVER:COUN?"), "16")
    check("SENS:AVER?", s.query("SENS:AVER?"), "1")
    # The average of 16 sweeps settles first.
    spread(s, 16)
    averaged = spread(s, 20)
    print("spread %.6g dB, averaged over sweeps %.6g dB" % (plain, averaged))
    check("averaging over sweeps narrows the spread 3 times", averaged * 3 <= plain, True)
    s.send("SENS:AVER OFF")
    check("SENS:AVER? off", s.query("SENS:AVER?"), "0")
    s.send("SENS:AVER:INST:COUN 64")
    check("instrument averaging accepted", s.errors(), [])
    check("instrument averaging node", client.value("Channel1/Channel/Averaging", 0) >= 64, True)
    instrument = spread(s, 20)
    print("instrument averaging %.6g dB" % instrument)
    check("instrument averaging narrows the spread 3 times", instrument * 3 <= plain, True)
    check("no errors", s.errors(), [])


def main():
    path, port, s2p, group = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    lib = IVIVisaLibrary(path)
    s = traces.Driver(lib, port, 180000)
    lib.set_attribute(s.handle, scpi.VI_ATTR_TMO_VALUE, 60000)
    client = Client(s.pid)
    model = Model(s2p)
    try:
        {"stimulus": stimulus_group, "averaging": averaging_group}[group](s, client, model)
    finally:
        status, _ = s.close()
        check("close", status, 0)
    print("failures", len(scpi.failures))
    return 1 if scpi.failures else 0


if __name__ == "__main__":
    sys.exit(main())
