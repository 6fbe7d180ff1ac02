"""Checks the "#CRC" lines of matrix text files against GOST R 34.11-94 computed here.

The digest input is rebuilt from the file: lines split at LF, trimmed of spaces, TABs, CR and LF,
empty lines skipped, every line up to the one beginning with "#CRC" taken in file order, without
line ends. The hash steps are first checked against rhash with the test box; the digest itself
uses GnuTLS's GOST 28147-89 with the CryptoPro-C box.

Run: /usr/bin/python3 check_digests.py --good FILE... --bad FILE...
"""
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
import gost94  # noqa: E402

RHASH = "/usr/bin/rhash"


def check_steps():
    with tempfile.TemporaryDirectory() as tmp:
        for length in (0, 1, 31, 32, 33, 64, 100, 1000):
            message = bytes((i * 37 + length) & 0xFF for i in range(length))
            path = os.path.join(tmp, "m")
            with open(path, "wb") as f:
                f.write(message)
            out = subprocess.run([RHASH, "--gost94", "--printf=%{gost94}", path],
                                 capture_output=True, text=True, check=True).stdout
            if gost94.digest(message, gost94.TEST_BOX).hex() != out:
                sys.exit(f"hash steps differ from rhash at length {length}")


def stored_and_input(path):
    with open(path, "rb") as f:
        data = f.read()
    message = b""
    for line in data.split(b"\n"):
        line = line.strip(b" \t\r\n")
        if not line:
            continue
        if line.startswith(b"#CRC"):
            return line[5:].strip(b" \t\r\n").decode("ascii"), message
        message += line
    return None, message


def main(argv):
    check_steps()
    expect, failures, count = None, 0, 0
    for arg in argv:
        if arg in ("--good", "--bad"):
            expect = arg == "--good"
            continue
        stored, message = stored_and_input(arg)
        computed = gost94.digest(message).hex().upper()
        matches = stored == computed
        count += 1
        print(f"{os.path.basename(arg)}: stored {stored} computed {computed}")
        if stored is None or len(stored) != 64 or matches != expect:
            print(f"  FAIL: expected the digest line to {'match' if expect else 'differ'}")
            failures += 1
    if count == 0:
        sys.exit("no files given")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main(sys.argv[1:])
