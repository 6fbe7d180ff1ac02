#!/usr/bin/python3
"""Writes the calibration files (.k6tc) the reader's suite reads, with lxml.

    make_k6tc.py <folder>

A file is a "calibData" element of "calibration" sets; each set's first "column" holds the
frequencies in MHz in its "vector" attribute, every further two columns the real and the
imaginary part of one quantity, named by the second column's "type" and "port".
"""
import sys
from pathlib import Path

from lxml import etree


def column(values, **attributes):
    element = etree.Element("column")
    if values is not None:
        element.set("vector", values if isinstance(values, str) else " ".join(map(str, values)))
    for key, value in attributes.items():
        element.set(key, str(value))
    return element


def calibration(*columns):
    element = etree.Element("calibration")
    for c in columns:
        element.append(c)
    return element


def document(*calibrations, root="calibData"):
    element = etree.Element(root)
    for c in calibrations:
        element.append(c)
    return element


def write(folder, name, element):
    etree.ElementTree(element).write(str(folder / name), xml_declaration=True, encoding="utf-8")


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    freq = [1, 2, 3]
    write(folder, "edge.k6tc", document(calibration(
        column(freq), column([0.5, 0.4, 0.3]), column([0, 0.1, 0.2], type="S", port=1))))
    write(folder, "zero.k6tc", document(calibration(
        column(freq), column([0, 0, 0]), column([0, 0, 0], type="S", port=1),
        column([0.1, 0.2, 0.3]), column([1, 1, 1], type="L", port=2))))
    write(folder, "unequal.k6tc", document(calibration(
        column(freq), column([1, 2, 3]), column([4, 5], type="A", port=1),
        column([6, 7, 8]), column([9, 10, 11], type="B", port=2))))
    write(folder, "shortlater.k6tc", document(calibration(
        column([1, 2, 3, 4]), column([1, 2, 3, 4]), column([5, 6, 7, 8], type="A", port=1),
        column([1]), column([2], type="B", port=2))))
    write(folder, "ports.k6tc", document(calibration(
        column(freq), column([1, 1, 1], type="X", port=1), column([2, 2, 2], type="Y", port=2))))
    write(folder, "two.k6tc", document(
        calibration(column(freq), column([1, 1, 1]), column([2, 2, 2], type="A", port=1)),
        calibration(column(freq), column([3, 3, 3]), column([4, 4, 4], type="B", port=2)),
        calibration(column([5, 6, 7]), column([8, 8, 8]), column([9, 9, 9], type="C", port=1))))
    write(folder, "nocolumn.k6tc", document(calibration(), calibration()))
    write(folder, "otherroot.k6tc", document(calibration(
        column(freq), column([1, 1, 1]), column([2, 2, 2], type="S", port=1)), root="calib"))
    write(folder, "text.k6tc", document(calibration(
        column("1 2 x 3"), column("0.5 0.25 0.125"), column("1e-3 2.5E-1 -3", type="T"))))
    write(folder, "lone.k6tc", document(calibration(
        column(freq), column([1, 2, 3]), column([4, 5, 6], type="S", port=1),
        column([7, 8, 9], type="Z", port=3))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
