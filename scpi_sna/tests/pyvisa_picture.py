#!/usr/bin/python3
"""Four parameters on two channels defined through the driver, one sweep, then the screen
captured while the session's Launcher shows them (ImageMagick's import of the root window of
$DISPLAY), and once more with the trace list scrolled to its end (xdotool's mouse wheel over the
list) into <picture>-end.png. Prints the catalogue the driver answers.

Usage: pyvisa_picture.py <libObScpiSNA64.so> <emulator port> <picture.png>
"""
import os
import subprocess
import sys
import time

from pyvisa.ctwrapper.highlevel import IVIVisaLibrary

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyvisa_scpi as scpi  # noqa: E402

# (CALCulate suffix, trace name, quantity): two on channel 1, two on channel 2.
PARAMETERS = ((1, "K1_B", "B"), (1, "K1_AR", "A/R"), (2, "K2_R", "R"), (2, "K2_BR", "B/R"))


def main():
    path, port, picture = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    lib = IVIVisaLibrary(path)
    s = scpi.Session(lib, port, 180000)
    lib.set_attribute(s.handle, scpi.VI_ATTR_TMO_VALUE, 60000)
    try:
        for channel, name, quantity in PARAMETERS:
            lib.write(s.handle, ("CALC%d:PAR:DEF '%s',%s\n" % (channel, name, quantity)).encode())
        print("errors:", s.query("SYST:ERR?"))
        print("sweep:", s.query("INIT;*OPC?"))
        print("catalogue:", s.query("CALC:PAR:CAT?"))
        time.sleep(float(os.environ.get("PLOTARA_PICTURE_WAIT", "3")))
        subprocess.run(["import", "-window", "root", picture], check=True)
        # The list's rows begin near the window's top left corner (the shipped layout).
        subprocess.run(["xdotool", "mousemove", "200", "100", "click", "--repeat", "10", "5"],
                       check=True)
        time.sleep(1)
        subprocess.run(["import", "-window", "root", os.path.splitext(picture)[0] + "-end.png"],
                       check=True)
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
