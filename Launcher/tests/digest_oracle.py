#!/usr/bin/env python3
"""The installation digest from outside the project.

stream PROGRAM OUT  writes the byte stream the digest is taken over: the program file, then for
                    every counted file below the program's folder (depth first, entries by
                    upper-cased name, dot files and links to folders skipped; links to files
                    only when the file lies outside the program's folder) its upper-cased
                    relative name ("\\" between folders) with a zero byte, and its bytes.
encode HEX          folds a 32-byte digest to 8 bytes and prints them in base32hex, lower case,
                    without padding (13 characters).
"""
import base64
import os
import re
import stat
import sys

COUNTED = {"DLL", "BPL", "QMZ", "QSZ", "SO"}


def upper(name):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in name)


def counted(g):
    return extension(g) in COUNTED or re.search(r"\.SO\.[0-9][0-9.]*\Z", g) is not None


def extension(g):
    cut = max(g.rfind("."), g.rfind("\\"))
    if cut < 0:
        return g
    return "" if g[cut] == "\\" else g[cut + 1:]


def read(path):
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            return b""
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def tree(root, relative, prefix, out, real_root):
    folder = os.path.join(root, relative) if relative else root
    try:
        names = [n for n in os.listdir(folder) if not n.startswith(".")]
    except OSError:
        return
    for name in sorted(names, key=lambda n: (upper(n).encode(), n.encode())):
        rel = os.path.join(relative, name) if relative else name
        path = os.path.join(root, rel)
        info = os.lstat(path)
        if stat.S_ISDIR(info.st_mode):
            tree(root, rel, prefix + upper(name) + "\\", out, real_root)
            continue
        if stat.S_ISLNK(info.st_mode):
            target = os.path.realpath(path)
            if not os.path.isfile(target) or target.startswith(real_root + os.sep):
                continue
        elif not stat.S_ISREG(info.st_mode):
            continue
        g = prefix + upper(name)
        if not counted(g):
            continue
        out += g.encode() + b"\0"
        out += read(path)


def main():
    if sys.argv[1] == "stream":
        program = sys.argv[2]
        out = bytearray(read(program))
        root = os.path.dirname(program)
        tree(root, "", "", out, os.path.realpath(root))
        with open(sys.argv[3], "wb") as f:
            f.write(out)
    else:
        d = bytearray(bytes.fromhex(sys.argv[2]))
        folded = bytes(d[i] ^ d[i + 8] ^ d[i + 16] ^ d[i + 24] for i in range(8))
        print(base64.b32hexencode(folded).decode().rstrip("=").lower())


main()
