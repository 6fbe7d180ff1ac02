#!/usr/bin/python3
"""A VISA client from outside the project: pyvisa, loading the given VISA library by path.

Usage: pyvisa_client.py <library> <socket resource> <refusing resource>
Prints one line per step; exits non-zero on the first step that does not behave.
"""
import sys

import pyvisa
from pyvisa import constants, errors


def main():
    library, resource, refusing = sys.argv[1:4]
    rm = pyvisa.ResourceManager(library)
    print("resources", list(rm.list_resources()))
    info = rm.resource_info(resource)
    print("info", int(info.interface_type), info.resource_class, info.resource_name)

    inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
    inst.timeout = 500
    print("class", type(inst).__name__)
    print("idn", inst.query("*IDN?"))
    print("value", inst.query("MEAS?"))
    try:
        inst.query("SILENT?")
        print("no time-out")
        return 1
    except errors.VisaIOError as e:
        if e.error_code != constants.StatusCode.error_timeout:
            print("wrong error", e)
            return 1
        print("timeout", e.abbreviation)
    inst.clear()
    print("after clear", inst.query("*IDN?"))
    inst.close()
    print("closed")

    try:
        rm.open_resource(refusing)
        print("refused resource opened")
        return 1
    except errors.VisaIOError as e:
        print("refused", e.abbreviation)
    rm.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
