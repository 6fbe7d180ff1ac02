"""Writes the version-3 characteristic files of the detector suites (tests/data), windows-1251
text with CR LF line ends and a "#CRC" digest line.

bad.det was saved with its last row reading 3, 20 and then edited to 3, 21, so its digest line
no longer matches. Run: /usr/bin/python3 make_fixtures.py <data folder>
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
import gost94  # noqa: E402

FIXTURES = {
    "v3.det": (["#VERSION 3", "#MODEL Д42-18-11-12Р", "#SERIAL 333"], ["1\t0", "2\t10", "3\t20"]),
    "good.det": (["#VERSION 3", "#MODEL Д4-18-11Р", "#SERIAL 123"],
                 ["0\t1\t-7", "2\t2\t-8", "5\t3\t-9", "1000\t4\t-10"]),
    "other.det": (["#VERSION 3", "#MODEL ДК2-40", "#SERIAL 77"], ["0\t1", "10\t1"]),
    "zero.det": (["#VERSION 3", "#SERIAL 9"], ["0\t1", "1\t1", "0\t1"]),
    "bad.det": (["#VERSION 3", "#SERIAL 555"], ["1\t0", "2\t10", "3\t20"]),
}
EDITS = {"bad.det": ("3\t20", "3\t21")}


def text(header, rows, crc):
    lines = [line.encode("cp1251") for line in header]
    body = b"".join(line + b"\r\n" for line in lines) + b"\r\n"
    body += b"".join(row.encode("ascii") + b"\r\n" for row in rows)
    return body + b"\r\n#CRC " + crc.encode("ascii")


def main(folder):
    for name, (header, rows) in FIXTURES.items():
        saved = b"".join(line.encode("cp1251") for line in header + rows)
        crc = gost94.digest(saved).hex().upper()
        if name in EDITS:
            old, new = EDITS[name]
            rows = [new if row == old else row for row in rows]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(text(header, rows, crc))


if __name__ == "__main__":
    main(sys.argv[1])
