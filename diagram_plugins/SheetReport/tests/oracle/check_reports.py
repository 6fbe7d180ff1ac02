#!/usr/bin/env python3
"""The shipped report templates over a Touchstone file, read back by independent tools.

    check_reports.py <report_oracle_writer> <Touchstone file>

The writer builds each template over the S21 and S11 traces of the file with marker 1 on the
S21 maximum and exports PDF, HTML, RTF, ODT and a black-and-white PDF. Checked here: numpy's
argmax frequency and maximum of 20 log10 |S21| against the marker's readout to its digits;
pdftotext finds the trace names, the readout, the power rows and DEVICEINFO; pdftoppm's pages
show each trace colour in colour and only greys in black and white; lxml finds the same table
cells in the HTML and in the ODT's content.xml, and the ODT holds its pictures; unrtf reads the
RTF's texts."""
import html
import os
import re
import subprocess
import sys
import tempfile
import zipfile

import numpy as np
import skrf
import lxml.etree
import lxml.html

PREFIX = {"": 1.0, "к": 1e3, "М": 1e6, "Г": 1e9}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def readout(text):
    """'13.000000 МГц' -> (value in base units, half a unit of the last digit)."""
    m = re.match(r"^\s*(-?\d+(?:\.(\d+))?)\s*(\S*?)(Гц|дБ)\s*$", text)
    if not m:
        return None
    digits = len(m.group(2) or "")
    scale = PREFIX.get(m.group(3), None) if m.group(4) == "Гц" else 1.0
    if scale is None:
        return None
    return float(m.group(1)) * scale, 0.5 * 10 ** -digits * scale


def load_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    w, h = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][: w * h * 3], dtype=np.uint8).reshape(h, w, 3).astype(int)


def images_of(folder, stem):
    return [load_ppm(os.path.join(folder, name)) for name in sorted(os.listdir(folder))
            if name.startswith(stem + "-") and name.endswith(".ppm")]


def pages(pdf, folder, stem):
    """The pages as pdftoppm renders them at 150 dpi."""
    subprocess.run(["pdftoppm", "-r", "150", pdf, os.path.join(folder, stem)], check=True)
    return images_of(folder, stem)


def pictures(pdf, folder, stem):
    """The pictures embedded in the PDF, decoded by pdfimages."""
    subprocess.run(["pdfimages", pdf, os.path.join(folder, stem)], check=True)
    return images_of(folder, stem)


def near(images, rgb, tolerance=40):
    target = np.array(rgb)
    return sum(int((np.abs(img - target).max(axis=2) <= tolerance).sum()) for img in images)


def main():
    writer, touchstone = sys.argv[1], sys.argv[2]
    net = skrf.Network(touchstone)
    s21_db = 20 * np.log10(np.abs(net.s[:, 1, 0]))
    peak = int(np.argmax(s21_db))
    f_peak, db_peak = net.f[peak], s21_db[peak]
    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=out,
                   XDG_CONFIG_HOME=os.path.join(out, "config"),
                   XDG_DOCUMENTS_DIR=os.path.join(out, "docs"))
        run = subprocess.run([writer, touchstone, out], env=env, capture_output=True, text=True,
                             timeout=600)
        sys.stderr.write(run.stderr[-4000:])
        check(run.returncode == 0, "the writer ran (%d)" % run.returncode)
        traces, templates, marker = {}, {}, None
        for line in run.stdout.splitlines():
            kind, _, rest = line.partition(" ")
            if kind == "trace":
                name, colour = rest.split()
                traces[name] = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
            elif kind == "template":
                number, _, name = rest.partition(" ")
                templates[name] = number
            elif kind == "marker":
                marker = rest.split("|")
        check(set(templates) == {"Диаграмма", "Трассы и маркеры", "Трассы по отдельности"},
              "three templates: %s" % templates)
        check(marker is not None, "the marker's readout")
        stim, value = marker
        f = readout(stim)
        v = readout(value)
        check(f is not None and abs(f[0] - f_peak) <= f[1] * 1.0001,
              "marker stimulus %s vs numpy's argmax %.6f Hz" % (stim, f_peak))
        check(v is not None and abs(v[0] - db_peak) <= v[1] * 1.0001,
              "marker value %s vs numpy's maximum %.6f dB" % (value, db_peak))

        for name, number in templates.items():
            stem = os.path.join(out, number)
            text = subprocess.run(["pdftotext", "-layout", stem + ".pdf", "-"],
                                  capture_output=True, text=True).stdout
            words = []
            if name == "Диаграмма":
                words = ["Анализатор N1 (oracle)", "Детектор D1"]
            elif name == "Трассы и маркеры":
                words = ["S21", "S11", stim, value, "Значение"]
            else:
                words = ["S21", "S11", stim, value, "1.23", "---", "5", "Мощность, дБм"]
            for word in words:
                check(word in text, "%s: pdftotext finds %r" % (name, word))

            colour = pages(stem + ".pdf", out, number + "c")
            grey = pictures(stem + "-bw.pdf", out, number + "g")
            check(len(grey) == (2 if name == "Трассы по отдельности" else 1),
                  "%s: the black-and-white pictures (%d)" % (name, len(grey)))
            for trace, rgb in traces.items():
                check(near(colour, rgb) > 20,
                      "%s: the colour pages show %s's colour %s" % (name, trace, rgb))
                check(near(grey, rgb) == 0,
                      "%s: the black-and-white pictures show no %s colour" % (name, trace))
            spread = max([int((img.max(axis=2) - img.min(axis=2)).max()) for img in grey] + [0])
            check(spread <= 16, "%s: black and white holds only greys (spread %d)" % (name, spread))

            page = lxml.html.parse(stem + ".html")
            # Qt writes the page's frame as a table of its own ("-qt-table-type: root").
            html_cells = [" ".join(td.text_content().split()) for td in page.iter("td")
                          if "-qt-table-type: root" not in
                          (td.getparent().getparent().get("style") or "")]
            with zipfile.ZipFile(stem + ".odt") as odt:
                names = odt.namelist()
                content = lxml.etree.fromstring(odt.read("content.xml"))
            ns = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0"}
            odt_cells = [" ".join("".join(cell.itertext()).split())
                         for cell in content.iterfind(".//table:table-cell", ns)]
            check(html_cells == odt_cells, "%s: HTML and ODT hold the same cells" % name)
            check(any(n.startswith("Pictures/") for n in names), "%s: the ODT's pictures" % name)
            if name == "Трассы и маркеры":
                for word in ["S21", "S11", stim, value]:
                    check(word in html_cells, "%s: a table cell %r" % (name, word))
            if name == "Трассы по отдельности":
                for word in ["1.23", "---", "5"]:
                    check(word in html_cells, "%s: a power cell %r" % (name, word))

            rtf = subprocess.run(["unrtf", "--nopict", "--html", stem + ".rtf"], capture_output=True,
                                 text=True).stdout
            rtf_text = html.unescape(rtf)
            for word in words:
                check(word in rtf_text, "%s: unrtf reads %r" % (name, word))
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("all report checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
