#!/usr/bin/python3
"""Marker template files checked with tools of their own: a saved file starts with the XML
declaration, passes xmllint --noout, decodes as cp1251 with iconv, has one tab per level and
CR LF; lxml reads every attribute back as the writer's parameters say; and a file made here with
lxml from the file format's table alone loads into the parameters expected here."""

import json
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from lxml import etree

WRITER = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(mode, path):
    out = subprocess.run([WRITER, mode, path], capture_output=True, check=False)
    return json.loads(out.stdout.decode("utf-8"))


def same(a, b):
    if isinstance(a, str) or isinstance(b, str):
        fa = float("nan") if a == "NaN" else float(a)
        fb = float("nan") if b == "NaN" else float(b)
        return (math.isnan(fa) and math.isnan(fb)) or fa == fb
    return float(a) == float(b)


MODES = ["free", "minimum", "maximum", "fixed"]
EXTREMES = ["off", "inband", "fixed"]


def boolean(text):
    return {"true": True, "false": False}[text]


def check_saved(folder):
    path = os.path.join(folder, "saved.mrk")
    info = run("save", path)
    check(info["result"] == 0, "save result %r" % info["result"])
    raw = open(path, "rb").read()
    check(raw.startswith(b'<?xml version="1.0" encoding="windows-1251"?>\r\n'),
          "the file starts with %r" % raw[:60])
    lint = subprocess.run(["xmllint", "--noout", path], capture_output=True)
    check(lint.returncode == 0, "xmllint: %s" % lint.stderr.decode(errors="replace"))
    iconv = subprocess.run(["iconv", "-f", "cp1251", "-t", "utf-8", path], capture_output=True)
    check(iconv.returncode == 0, "iconv -f cp1251 failed")
    text = iconv.stdout.decode("utf-8")
    check("Трасса 3" in text, "the Cyrillic trace name decodes from cp1251")
    check(raw.count(b"\n") == raw.count(b"\r\n") and raw.count(b"\r") == raw.count(b"\r\n"),
          "every line ends in CR LF")
    lines = raw.split(b"\r\n")
    root = etree.fromstring(raw)
    for element in root.iter():
        depth = len(list(element.iterancestors()))
        line = lines[element.sourceline - 1]
        tabs = len(line) - len(line.lstrip(b"\t"))
        check(tabs == depth and not line.startswith(b" "),
              "<%s> on line %d has %d tabs at depth %d" % (element.tag, element.sourceline,
                                                           tabs, depth))
    check(root.tag == "markerPreset", "root %s" % root.tag)
    check(root.get("compact") == "true", "compact %r" % root.get("compact"))
    markers = root.findall("markerList/marker")
    check([int(m.get("id")) for m in markers] == [m["id"] for m in info["markers"]],
          "marker ids %r" % [m.get("id") for m in markers])
    traces = info["traces"]
    for m, p in zip(markers, info["markers"]):
        who = "marker %s" % m.get("id")

        def attr(path, name):
            node = m if path == "." else m.find(path)
            check(node is not None, "%s: %s missing" % (who, path))
            return None if node is None else node.get(name)

        check(boolean(m.get("enabled")) == p["bEnabled"], who + " enabled")
        check(boolean(attr("parked", "value")) == p["bParked"], who + " parked")
        check(boolean(attr("discreteMode", "value")) == p["bDiscrete"], who + " discrete")
        check(attr("extremeMode", "value") == EXTREMES[p["ExtremeMode"]], who + " extremeMode")
        index = attr("extremeMode", "index")
        if p["ExtremeMode"] == 2:
            check(index is not None and int(index) == p["nExtremum"], who + " extreme index")
        else:
            check(index is None, who + " index written without the adaptive mode")
        check(same(attr("excursion", "value"), p["dExcursion"]), who + " excursion")
        check(boolean(attr("tracking", "value")) == p["bTracking"], who + " tracking")
        check(boolean(attr("showStatInfo", "value")) == p["bShowStatInfo"], who + " stat")
        check(same(attr("framePos", "value"), p["dFramePos"]), who + " framePos")
        check(same(attr("position", "value"), p["dPosition"]), who + " position")
        check(int(attr("frequencyCounter", "state")) == p["nCounterState"], who + " counter")
        check(same(attr("frequencyCounter", "accuracy"), p["dCounterAccuracy"]), who + " acc")
        check(attr("action", "value") == MODES[p["Mode"]], who + " action")
        check(boolean(attr("action/posLimits", "enabled")) == (not p["bFullRange"]),
              who + " posLimits")
        for name, field in (("min", "dRangeStart"), ("minStep", "dMinStep"),
                            ("max", "dRangeStop"), ("maxStep", "dMaxStep")):
            check(same(attr("action/posLimits", name), p[field]), who + " posLimits " + name)
        check(same(attr("action/divergence", "value"), p["dDivergence"]), who + " divergence")
        check(attr("action/divergence", "direction") ==
              ("right" if p["bDivergenceRight"] else "left"), who + " direction")
        check(same(attr("action/fix_power", "value"), p["dTargetLevel"]), who + " fix_power")

        def name_of(index):
            return traces[index] if 0 <= index < len(traces) else ""

        check(attr("action/linkTrace", "value") == name_of(p["nTrace"]), who + " linkTrace")
        check(boolean(attr("action/deltaMeasure", "enabled")) == p["bDeltaMeasure"],
              who + " deltaMeasure")
        check(attr("action/deltaMeasure", "linkTrace") == name_of(p["nDeltaTrace"]),
              who + " delta linkTrace")
        expected_lines = [""] + [traces[i - 2] for i in range(2, 2 + len(traces))
                                 if p["uLineMask"] >> i & 1]
        written = m.findall("lineList/line")
        check([ln.get("sourceTrace") for ln in written] == expected_lines,
              who + " lines %r" % [ln.get("sourceTrace") for ln in written])
        for ln in written:
            stimulus = ln.get("sourceTrace") == ""
            fraction = p["nStimulusFraction"] if stimulus else p["nValueFraction"]
            check(int(ln.get("fraction")) == fraction, who + " fraction")
            check((ln.get("step") is not None) == stimulus, who + " step only on line 0")
            if stimulus:
                check(same(ln.get("step"), p["dStep"]), who + " step")
    check(root.find("relationList") is not None and len(root.find("relationList")) == 0,
          "an empty relationList")


def E(parent, tag, **attributes):
    return etree.SubElement(parent, tag, {k: str(v) for k, v in attributes.items()})


def check_loaded(folder):
    root = etree.Element("markerPreset", compact="true")
    markers = E(root, "markerList")
    # Marker 2: the maximum of "T2" within 50..250 Hz (points 49..249: peaks at 100 and 200
    # of equal height, the earlier wins).
    m = E(markers, "marker", id=2, enabled="true")
    E(m, "parked", value="false")
    E(m, "discreteMode", value="true")
    E(m, "extremeMode", value="off")
    E(m, "excursion", value="0.25")
    E(m, "tracking", value="true")
    E(m, "showStatInfo", value="true")
    E(m, "framePos", value="20")
    E(m, "position", value="0")
    E(m, "frequencyCounter", state="0", accuracy="100")
    a = E(m, "action", value="maximum")
    E(a, "posLimits", enabled="true", min="50", minStep="1", max="250", maxStep="2")
    E(a, "divergence", value="0", direction="left")
    E(a, "fix_power", value="-5")
    E(a, "linkTrace", value="T2")
    E(a, "deltaMeasure", enabled="false", linkTrace="")
    lines = E(m, "lineList")
    E(lines, "line", sourceTrace="", fraction="5", step="0.5")
    E(lines, "line", sourceTrace="T2", fraction="4")
    E(lines, "line", sourceTrace="Трасса 3", fraction="4")
    # Marker 12: a difference of "Трасса 3" and "S21" with the counter; the rest missing.
    m = E(markers, "marker", id=12, enabled="true")
    E(m, "parked", value="false")
    E(m, "frequencyCounter", state="1")
    a = E(m, "action", value="minimum")
    E(a, "linkTrace", value="Трасса 3")
    E(a, "deltaMeasure", enabled="true", linkTrace="S21")
    # Marker 20: parked, an unknown action and the old extreme keyword.
    m = E(markers, "marker", id=20, enabled="false")
    E(m, "parked", value="true")
    E(m, "extremeMode", value="true")
    E(E(m, "action", value="sideways"), "linkTrace", value="no such trace")
    E(markers, "marker", id=31, enabled="true")
    E(root, "relationList")
    path = os.path.join(folder, "made.mrk")
    etree.ElementTree(root).write(path, xml_declaration=True, encoding="windows-1251")
    info = run("load", path)
    check(info["result"] == 0, "load result %r" % info["result"])
    check(info["compact"] is True, "compact read")
    got = {m["id"]: m for m in info["markers"]}
    x = np.arange(1.0, 402.0)
    y = np.full(401, -40.0)
    for peak in (100, 200, 300):
        y = np.maximum(y, -np.abs(np.arange(401) - peak))
    inside = (x >= 50) & (x <= 250)
    best = x[inside][np.argmax(y[inside])]
    expected = {
        2: dict(nTrace=1, Mode=2, bFullRange=False, dRangeStart=50, dRangeStop=250,
                bDiscrete=True, ExtremeMode=0, dExcursion=0.25, nStimulusFraction=5,
                nValueFraction=4, uLineMask=(1 | 1 << 3 | 1 << 4), dFramePos=20, dStep=0.5,
                dMinStep=1, dMaxStep=2, dCounterAccuracy=100, dTargetLevel=-5,
                bShowStatInfo=True, bParked=False, activated=True, freq=best),
        12: dict(nTrace=2, nDeltaTrace=0, Mode=1, bDeltaMeasure=True, bParked=False,
                 nStimulusFraction=3, nValueFraction=2, dExcursion=0.5, dFramePos=50,
                 dCounterAccuracy=1000, activated=True),
        20: dict(nTrace=-1, Mode=0, ExtremeMode=1, bParked=True, activated=False,
                 nStimulusFraction=3, nValueFraction=2, uLineMask=1),
    }
    for marker_id, fields in expected.items():
        for field, value in fields.items():
            check(same(got[marker_id][field], value),
                  "marker %d %s: %r, expected %r" % (marker_id, field, got[marker_id][field],
                                                     value))
    check(got[12]["uLineMask"] >> 1 & 1 and got[12]["uLineMask"] >> 32 & 1,
          "marker 12: counter and difference lines %r" % got[12]["uLineMask"])
    for i in range(30):
        if i not in expected:
            check(got[i]["bParked"] and not got[i]["activated"], "marker %d reset" % i)
        check(got[i]["selected"] == (i == 2), "marker %d selected %r" % (i, got[i]["selected"]))


with tempfile.TemporaryDirectory() as folder:
    check_saved(folder)
    check_loaded(folder)

for f in failures:
    print("FAIL:", f)
print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
