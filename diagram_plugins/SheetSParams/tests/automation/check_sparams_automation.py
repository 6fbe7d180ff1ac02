#!/usr/bin/python3
"""The S-parameter page's automation object from outside, through the Launcher's socket.

    check_sparams_automation.py <Launcher> <DUT.s2p>

Starts the Launcher (private home, offscreen, unattended) on a scheme whose diagram node has
four complex measurements and a scalar "T(dB)" one, and drives the page as the SCPI driver does:
Plugin("diagram") -> PropPage("S-parameters") -> SaveS2P / LoadS2P. Compares the loaded traces
and the saved file with scikit-rf's reading of DUT.s2p. Exits 1 on any difference.
"""
import contextlib
import io
import os
import signal
import subprocess
import sys
import tempfile
import time
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plotara_wire as w  # noqa: E402

warnings.filterwarnings("ignore")
import numpy as np  # noqa: E402

with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
    import skrf  # noqa: E402

IID_SPARAMS = "F7EE2193-3F99-4CE8-9BC2-04F85DA4648C"
SCHEME = """<?xml version="1.0" encoding="windows-1251"?>
<scheme name="SParams" version="1">
\t<node name="diagram" class="TNodeDiagram">
\t\t<parameters><measurements>
\t\t\t<measurement name="S11" quantitys="Hz" quantityr="Cmplx"/>
\t\t\t<measurement name="S21" quantitys="Hz" quantityr="Cmplx"/>
\t\t\t<measurement name="S12" quantitys="Hz" quantityr="Cmplx"/>
\t\t\t<measurement name="S22" quantitys="Hz" quantityr="Cmplx"/>
\t\t\t<measurement name="T" quantitys="Hz" quantityr="T(dB)"/>
\t\t</measurements></parameters>
\t</node>
</scheme>
"""
failures = []


def check(name, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + name + (": " + detail if detail else ""))
    if not ok:
        failures.append(name)


def main():
    launcher, dut = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ)
        run = os.path.join(home, "run")
        os.makedirs(run, mode=0o700)
        env.update(HOME=home, XDG_RUNTIME_DIR=run, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), QT_QPA_PLATFORM="offscreen",
                   PLOTARA_UNATTENDED="1")
        scheme = os.path.join(home, "sparams.qms")
        with open(scheme, "w", encoding="cp1251") as out:
            out.write(SCHEME)
        log = open(os.path.join(home, "launcher.log"), "w")
        process = subprocess.Popen([launcher, scheme, "/control"], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        try:
            drive(process.pid, env, home, dut)
            check("the Launcher lives", process.poll() is None)
        finally:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(120)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            log.close()
            if failures:
                sys.stdout.write(open(os.path.join(home, "launcher.log")).read()[-4000:])
    print("%d failed" % len(failures))
    return 1 if failures else 0


def drive(pid, env, home, dut):
    link = w.connect(pid, env)
    app = w.application(link, pid)
    scheme = None
    deadline = time.monotonic() + 120
    while not scheme and time.monotonic() < deadline:
        scheme = link.get(app, w.IID_PLOTARA, "Scheme")
        if not scheme:
            time.sleep(0.1)
    check("the scheme runs", bool(scheme))
    if not scheme:
        return
    display = link.get(scheme, w.IID_SCHEME, "Plugin", [w.text("diagram")])
    diagram = link.get(display, w.IID_CONTROL, "Diagram", [w.integer(0)])
    page = link.get(display, w.IID_CONTROL, "PropPage", [w.text("S-parameters")])
    check("PropPage(\"S-parameters\")", bool(page))
    if not page:
        return

    def sparams(member, *args):
        return link.call(page, IID_SPARAMS, member, w.METHOD, [w.text(a) for a in args]).hr

    # Only a scalar trace: nothing written.
    trace = link.call(diagram, w.IID_DIAGRAM, "AddTrace", w.METHOD).result
    link.call(trace, w.IID_TRACE, "SetMeasurement", w.METHOD, [w.text("T"), w.EMPTY])
    scalar = os.path.join(home, "scalar")
    check("SaveS2P of scalar traces only gives S_FALSE", sparams("SaveS2P", scalar, "") == w.S_FALSE)
    check("and writes no file", not os.path.exists(scalar + ".s2p"))

    check("LoadS2P of a missing file gives E_INVALIDARG",
          sparams("LoadS2P", os.path.join(home, "missing.s2p")) == w.E_INVALIDARG)
    check("LoadS2P(DUT.s2p) gives S_OK", sparams("LoadS2P", dut) == w.S_OK)
    net = skrf.Network(dut)
    for i, j, name in [(0, 0, "S11"), (1, 0, "S21"), (0, 1, "S12"), (1, 1, "S22")]:
        t = link.get(diagram, w.IID_DIAGRAM, "Trace", [w.text("DUT_" + name)])
        check("trace DUT_" + name, bool(t))
        if not t:
            continue
        r = link.call(t, w.IID_TRACE, "GetSourceData", w.METHOD, [w.EMPTY] * 3, by_ref=(0, 1, 2))
        x, re, im = (np.array(r.out.get(k, []), dtype=float) for k in range(3))
        check("DUT_%s frequencies" % name, np.array_equal(x, net.f))
        s = net.s[:, i, j]
        ok = re.shape == s.shape and np.allclose(re, s.real, rtol=1e-12, atol=1e-15) and \
            np.allclose(im, s.imag, rtol=1e-12, atol=1e-15)
        check("DUT_%s values" % name, ok)

    # A name without extension behind a dotted folder: ".s2p" added.
    folder = os.path.join(home, "run.2")
    os.makedirs(folder)
    check("SaveS2P gives S_OK", sparams("SaveS2P", os.path.join(folder, "saved"), "note") == w.S_OK)
    saved = os.path.join(folder, "saved.s2p")
    check("the file has the extension", os.path.exists(saved), str(os.listdir(folder)))
    if os.path.exists(saved):
        got = skrf.Network(saved)
        check("saved frequencies", np.array_equal(got.f, net.f))
        check("saved S within 1e-10", got.s.shape == net.s.shape and
              bool(np.all(np.abs(got.s - net.s) <= 1e-10 * np.abs(net.s) + 1e-300)))

    # The object outlives its page: E_POINTER once the scheme is closed.
    r = link.call(app, w.IID_PLOTARA, "CloseScheme", w.METHOD)
    check("CloseScheme", r.hr == w.S_OK, "0x%08X" % r.hr)
    check("LoadS2P after CloseScheme gives E_POINTER", sparams("LoadS2P", dut) == w.E_POINTER)
    check("SaveS2P after CloseScheme gives E_POINTER",
          sparams("SaveS2P", os.path.join(home, "late"), "") == w.E_POINTER)
    version = link.call(app, w.IID_PLOTARA, "ProductVersion", w.GET)
    check("the application still answers", version.hr == w.S_OK)
    link.close()


if __name__ == "__main__":
    sys.exit(main())
