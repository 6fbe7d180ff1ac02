"""The driver's command tree as its outline in scpi_sna/src/Tree.cpp states it, for the scripts
that write commands from it (the hostile client, the handler fuzz target's seeds)."""
import os

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")


def outline():
    """(path of long forms with their short forms, optional flags, suffix flags, access,
    parameter descriptors) of every node that is not a path only."""
    text = open(os.path.join(SOURCE, "Tree.cpp"), encoding="utf-8").read()
    body = text.split('R"(', 1)[1].split(')"', 1)[0]
    nodes, stack = [], []
    for line in body.splitlines():
        if not line.strip():
            continue
        level = (len(line) - len(line.lstrip())) // 2
        name, rest = line.strip()[2:].split(": ", 1)
        parts = [p.strip() for p in rest.split(";")]
        optional = name.startswith("[")
        name = name.strip("[]")
        suffix = name.endswith("<n>")
        name = name.replace("<n>", "")
        del stack[level:]
        stack.append((name, optional, suffix))
        if parts[0] != "path only":
            nodes.append((list(stack), parts[0], [p for p in parts[1:]
                                                   if not p.startswith("handler of")
                                                   and p != "answers -113"]))
    return nodes


def short(keyword):
    s = "".join(c for c in keyword if c.isupper() or c in "*?")
    return s or keyword
