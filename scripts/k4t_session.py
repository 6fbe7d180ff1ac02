#!/usr/bin/env python3
"""Does, through a running Launcher's automation socket, what a controlling program does with the
analyser scheme K4T: connects its "EthernetInterface" to the instrument, sets channel 1's grid
and starts it sweeping without end. The traces of channel 1's quantities come with the scheme.

    scripts/k4t_session.py <Launcher process id> <instrument address> [start stop points]

Uses only the wire protocol of docs/automation.md, through the client of its example.
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs",
                                "examples"))
from read_sweep import (CLSID_PLOTARA, GET, IID_PLOTARA, IID_SCHEME, METHOD, Link, guid,  # noqa: E402
                        integer, socket_folder, text)

IID_VISA = "A7CD66FC-043C-4222-921F-07134AF2640B"
IID_VALUE = "12191367-6DA3-4CE8-97E6-E2A7AD47F62D"
IID_FREQ = "496FBEA7-CBB9-419F-ADB7-5CF6865A79B4"
IID_RUN_WIZARD = "696AC126-F2F7-4D82-B697-3F7C69E4FB6C"
PUT = 4


def real(x):
    return b"\x03" + struct.pack("<d", x)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    pid, address = int(sys.argv[1]), sys.argv[2]
    start, stop, points = (float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])) \
        if len(sys.argv) > 5 else (4e9, 6e9, 201)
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
          % (address, start, stop, points))


if __name__ == "__main__":
    main()
