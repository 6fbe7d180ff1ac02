#!/usr/bin/env python3
"""Does, through a running Launcher's automation socket, what a controlling program does with the
analyser scheme K4T: connects its "EthernetInterface" to the instrument, sets channel 1's grid
and starts it sweeping without end. The traces of channel 1's quantities come with the scheme.

    scripts/k4t_session.py [--sweeps N] <Launcher process id> <instrument address> [start stop points]

With --sweeps N it then waits for N sweeps of the traces the scheme shows on its first diagram
and prints one line for each: the points, the stimulus range and each trace's range in its unit
("sweep 1: 201 points 4e+09..6e+09 Hz; A -42.4..-10.1 dBm; ..."); it exits non-zero when a sweep
does not come within two minutes. Uses only the wire protocol of docs/automation.md, through the
client of its example.
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                                "examples"))
from read_sweep import (CLSID_PLOTARA, EMPTY, GET, IID_CONTROL, IID_DIAGRAM,  # noqa: E402
                        IID_PLOTARA, IID_SCHEME, IID_TRACE, IID_TRACE_EVENTS, METHOD, Link, guid,
                        integer, socket_folder, text)

IID_VISA = "A7CD66FC-043C-4222-921F-07134AF2640B"
IID_VALUE = "12191367-6DA3-4CE8-97E6-E2A7AD47F62D"
IID_FREQ = "496FBEA7-CBB9-419F-ADB7-5CF6865A79B4"
IID_RUN_WIZARD = "696AC126-F2F7-4D82-B697-3F7C69E4FB6C"
PUT = 4


def real(x):
    return b"\x03" + struct.pack("<d", x)


# The unit of each quantity the scheme's display measures (its measurements' "quantityr").
UNITS = {"A": "dBm", "B": "dBm", "R": "dBm", "A/R": "dB", "B/R": "dB"}


def print_sweeps(link, scheme, count):
    """Waits for `count` sweeps of the traces on the first diagram of "Diagram" and prints each."""
    display = link.call(scheme, IID_SCHEME, 2, GET, [text("Diagram")])[0]
    diagram = link.call(display, IID_CONTROL, 2, GET, [integer(0)])[0]
    traces = []
    for index in range(link.call(diagram, IID_DIAGRAM, 8, GET)[0]):
        trace = link.call(diagram, IID_DIAGRAM, 7, GET, [integer(index)])[0]
        traces.append((link.call(trace, IID_TRACE, 12, GET)[0].strip(), trace))
    if not traces:
        sys.exit("k4t_session.py: the diagram shows no trace")
    link.advise(traces[0][1], IID_TRACE_EVENTS)
    for number in range(1, count + 1):
        try:
            # The first event may end a sweep that began before the sink was connected.
            link.wait_for_sweep_end(link.sweeps_ended + (1 if number == 1 else 0), 120)
        except OSError:
            sys.exit("k4t_session.py: no sweep ended within two minutes")
        parts = []
        stimulus = []
        for name, trace in traces:
            # The quantities leave the scheme one after another: a trace may take a moment.
            for _ in range(100):
                out = link.call(trace, IID_TRACE, 2, METHOD, [EMPTY, EMPTY], by_ref=(0, 1))[1]
                stimulus, response = out[0] or [], out[1] or []
                if response:
                    break
                time.sleep(0.2)
            if not response:
                sys.exit("k4t_session.py: the trace %s holds no sweep" % name)
            parts.append("%s %.1f..%.1f %s" % (name, min(response), max(response),
                                               UNITS.get(name, "")))
        print("sweep %d: %d points %g..%g Hz; %s" % (number, len(stimulus), stimulus[0],
                                                     stimulus[-1], "; ".join(parts)), flush=True)


def main():
    args = sys.argv[1:]
    sweeps = 0
    if len(args) >= 2 and args[0] == "--sweeps":
        sweeps = int(args[1])
        args = args[2:]
    if len(args) < 2:
        sys.exit(__doc__)
    pid, address = int(args[0]), args[1]
    start, stop, points = (float(args[2]), float(args[3]), int(args[4])) \
        if len(args) > 4 else (4e9, 6e9, 201)
    path = os.path.join(socket_folder(), "server-%d" % pid)
    link = app = scheme = None
    for _ in range(3000):  # a fresh home first asks every node library for its classes
        try:
            link = link or Link(path)
            app = app or link.create(guid(CLSID_PLOTARA, pid), IID_PLOTARA)
            scheme = app and link.call(app, IID_PLOTARA, 2, GET)[0]
            if scheme:
                break
        except (OSError, RuntimeError):
            pass  # the socket, the application object and the scheme come one after another
        time.sleep(0.1)
    if not scheme:
        sys.exit("k4t_session.py: the Launcher %d runs no scheme" % pid)

    def node(path_text):
        at = scheme
        for name in path_text.split("/"):
            at = link.call(at, IID_SCHEME, 2, GET, [text(name)])[0]
        return at

    # Connect (address, out status, time-out): the status comes back by reference.
    link.call(node("EthernetInterface"), IID_VISA, 1, METHOD,
              [text(address), integer(-1), integer(20000)], by_ref=(1,))
    # The channel's own instrument connects after the root's: its values are confirmed once its
    # device node has done its handshake.
    compensation = node("Channel1/Channel/Compensation")
    for _ in range(300):
        link.call(compensation, IID_VALUE, 1, PUT, [integer(0), real(0)])
        if link.call(compensation, IID_VALUE, 2, METHOD)[0] == 0:
            break
        time.sleep(0.2)
    bar = node("Channel1/Channel/FrequencyRange")
    for index, value in ((0, start), (1, stop), (4, float(points))):
        link.call(bar, IID_FREQ, 1, PUT, [integer(index), real(value)])
    link.call(bar, IID_FREQ, 2, METHOD)
    link.call(node("Channel1/Channel/Sweep"), IID_RUN_WIZARD, 1, METHOD)
    print("k4t_session.py: connected to %s; channel 1 sweeps %g..%g Hz in %d points"
          % (address, start, stop, points), flush=True)
    if sweeps > 0:
        print_sweeps(link, scheme, sweeps)


if __name__ == "__main__":
    main()
