#!/usr/bin/python3
"""The installation, moved: installs a build tree into a temporary prefix (cmake --install,
stripped, nothing rebuilt), moves the prefix elsewhere and runs it from there, through the
commands of <prefix>/bin:

- no installed file names the build folder, and no test library or file of the suites or the
  benchmarks is installed; every installed program and library finds the libraries it needs;
- plotara-host with the demo scheme prints the counter's line;
- the emulator answers a frame (its device-type file);
- the Launcher, offscreen with the analyser scheme K4T, measures its first sweep of channel 1
  in dBm (scripts/k4t_session.py against the emulator);
- pyvisa loads the moved libObScpiSNA64.so by path, and *IDN? answers through a session on the
  emulator, the session's Launcher being the installed one.

The package form extracts a Debian package (dpkg-deb -x) into a temporary folder and runs the
same checks of the tree, the emulator and the Launcher there, the Launcher being the command the
Launcher's desktop entry names in its Exec line, taken under that folder.

Usage: installed_tree.py <build folder> <source folder> [python preload]
       installed_tree.py package <file.deb> <build folder> <source folder>
       installed_tree.py idn <libObScpiSNA64.so> <emulator port>   (the pyvisa part, run by
                                                                  the first form)
Prints one line per failed check and exits non-zero when any failed.
"""
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

failures = []
STARTED = time.monotonic()
# Generous bounds: the programs may be sanitizer builds on a loaded machine.
PROGRAM_START = 120
SWEEP_BOUND = 400


def progress(text):
    print("[%6.1f s] %s" % (time.monotonic() - STARTED, text), file=sys.stderr, flush=True)


def check(name, condition, detail=""):
    if not condition:
        failures.append(name)
        print("FAIL %s%s" % (name, (": " + detail) if detail else ""), flush=True)
    return condition


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process):
    deadline = time.monotonic() + PROGRAM_START
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def stop(process, bound=60):
    """SIGTERM (a Launcher closes as its close button would), then SIGKILL after `bound`."""
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(bound)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


# ---------------------------------------------------------------- the tree


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def support_files(source):
    """Names of the files of the benchmarks, the suites and the fuzz targets in the source tree."""
    names = set()
    for folder, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if d not in (".git", "build", "__pycache__")]
        parts = set(os.path.relpath(folder, source).split(os.sep))
        if parts & {"bench", "tests", "testsupport", "fuzz"}:
            names.update(files)
    return names


def check_tree(prefix, build, source):
    needle = os.path.realpath(build).encode()
    named = []
    elves = []
    support = support_files(source)
    for folder, dirs, files in os.walk(prefix):
        for name in dirs + files:
            path = os.path.join(folder, name)
            # A folder is no support file of the same name (a fuzz corpus file "markers" beside
            # the installed config/markers).
            if re.search(r"(?i)test|gtest|gmock", name) or (name in support and name in files):
                check("no test or benchmark file installed", False, os.path.relpath(path, prefix))
            if os.path.islink(path):
                if needle in os.readlink(path).encode():
                    named.append(os.path.relpath(path, prefix))
                continue
            if not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                if needle in f.read():
                    named.append(os.path.relpath(path, prefix))
            if is_elf(path):
                elves.append(path)
    check("no installed file names the build folder", not named, " ".join(sorted(named)))
    check("the programs and libraries are installed", len(elves) > 20, str(len(elves)))
    for path in elves:
        out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
        missing = [line.strip() for line in out.splitlines() if "not found" in line]
        check("libraries found: " + os.path.relpath(path, prefix), not missing, "; ".join(missing))
        leaked = [line.strip() for line in out.splitlines()
                  if "=>" in line and os.path.realpath(build) in line]
        check("no library from the build folder: " + os.path.relpath(path, prefix), not leaked,
              "; ".join(leaked))


# ---------------------------------------------------------------- the programs


def check_host(prefix, env):
    progress("plotara-host with the demo scheme")
    run = subprocess.run([os.path.join(prefix, "bin", "plotara-host")], env=env,
                         capture_output=True, text=True, timeout=SWEEP_BOUND)
    check("plotara-host runs the demo scheme", run.returncode == 0, run.stderr[-2000:])
    check("the counter's line", "cnt: count=1000 sum=1500 texts=1000 last=sample_1000" in run.stdout,
          run.stdout[-2000:])


def check_frame(port):
    """GET P_FILE "type.txt": the text given with -i comes back in the answer's body."""
    header = struct.Struct("<HHhHBBHI")
    name = b"type.txt\0"
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=60) as sock:
            body = struct.pack("<HII", 10, 0, 100) + name
            sock.sendall(header.pack(0x55AA, 4, 0, len(body), 0, 0, 0, 7) + body)
            stream = sock.makefile("rb")
            signature, command, status, length, _, _, _, ident = header.unpack(stream.read(16))
            answer = stream.read(length)
    except (OSError, struct.error) as e:
        check("the emulator answers the frame", False, repr(e))
        return
    check("the emulator answers the frame", signature == 0x55AA and command == 4 and ident == 7,
          "signature %#x command %d id %d" % (signature, command, ident))
    check("the device-type file", status == 1 and b"installed" in answer,
          "status %d body %r" % (status, answer))


def check_launcher(prefix, source, port, env, command=None):
    """`command`: the Launcher's command, <prefix>/bin/plotara-launcher by default."""
    progress("the Launcher with K4T")
    command = command or os.path.join(prefix, "bin", "plotara-launcher")
    launcher = subprocess.Popen([command, "K4T", "/control"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
    try:
        session = subprocess.run(
            [sys.executable, os.path.join(source, "scripts", "k4t_session.py"), "--sweeps", "1",
             str(launcher.pid), "TCPIP::127.0.0.1::%d::SOCKET" % port],
            env=env, capture_output=True, text=True, timeout=SWEEP_BOUND)
    except subprocess.TimeoutExpired:
        session = None
    check("/proc names the installed Launcher",
          os.path.realpath("/proc/%d/exe" % launcher.pid) ==
          os.path.join(prefix, "lib", "plotara", "bin", "Launcher"))
    stop(launcher)
    if not check("the Launcher measures", session is not None and session.returncode == 0,
                 (session.stdout + session.stderr)[-3000:] if session else "time-out"):
        print(launcher.stderr.read()[-3000:])
        return
    line = next((l for l in session.stdout.splitlines() if l.startswith("sweep 1: ")), "")
    match = re.match(r"sweep 1: (\d+) points (\S+)\.\.(\S+) Hz; (.*)$", line)
    if not check("a sweep line", match is not None, session.stdout):
        return
    check("201 points over 4-6 GHz", (int(match[1]), float(match[2]), float(match[3])) ==
          (201, 4e9, 6e9), line)
    levels = {}
    for part in match[4].split("; "):
        name, low, high, unit = re.match(r"(\S+) (\S+)\.\.(\S+) ?(\S*)$", part).groups()
        levels[name] = (float(low), float(high), unit)
    for name in ("A", "B", "R"):
        low, high, unit = levels.get(name, (0.0, 0.0, ""))
        # Levels of the emulated instrument in dBm, not detector codes (millions).
        check("%s in dBm" % name, unit == "dBm" and -150 < low <= high < 30, line)


def check_pyvisa(prefix, port, env, preload):
    progress("pyvisa *IDN? through the moved driver")
    driver = os.path.join(prefix, "lib", "plotara", "bin", "libObScpiSNA64.so")
    run_env = dict(env)
    if preload:
        # Python itself is no sanitizer build: its own allocations are no finding.
        run_env["LD_PRELOAD"] = preload
        run_env["ASAN_OPTIONS"] = "detect_leaks=0"
    try:
        run = subprocess.run(["/usr/bin/python3", os.path.abspath(__file__), "idn", driver, str(port)],
                             env=run_env, capture_output=True, text=True, timeout=SWEEP_BOUND)
    except subprocess.TimeoutExpired:
        check("the pyvisa session", False, "time-out")
        return
    out = dict(line.split(" ", 1) for line in run.stdout.splitlines() if " " in line)
    check("the pyvisa session", run.returncode == 0, (run.stdout + run.stderr)[-3000:])
    check("*IDN? answers", out.get("idn", "").startswith("Orbelan, "), run.stdout)
    check("the session's Launcher is the installed one",
          out.get("launcher") == os.path.join(prefix, "lib", "plotara", "bin", "Launcher"),
          run.stdout)


def idn(driver, port):
    """The pyvisa side: one session on the emulator, *IDN?, the session's Launcher."""
    from pyvisa.ctwrapper.highlevel import IVIVisaLibrary
    lib = IVIVisaLibrary(driver)
    before = children()
    session, _ = lib.open(0, "TCPIP0::127.0.0.1::SNA::%d::SOCKET" % port, open_timeout=300000)
    started = children() - before
    for pid in started:
        print("launcher", os.path.realpath("/proc/%d/exe" % pid))
    lib.set_attribute(session, 0x3FFF001A, 60000)  # VI_ATTR_TMO_VALUE
    lib.write(session, b"*IDN?\n")
    data = b""
    while not data.endswith(b"\n"):
        chunk, _ = lib.read(session, 65536)
        data += chunk
    print("idn", data[:-1].decode("utf-8"))
    lib.close(session)


def children():
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                if int(f.read().rsplit(")", 1)[1].split()[1]) == os.getpid():
                    found.add(int(entry))
        except OSError:
            pass
    return found


def user_environment(work):
    """A fresh user: home, XDG folders and runtime folder under `work`; offscreen, unattended."""
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "run")
    os.makedirs(os.path.join(home, "docs"))
    os.makedirs(runtime, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DOCUMENTS_DIR=os.path.join(home, "docs"), XDG_RUNTIME_DIR=runtime,
               QT_QPA_PLATFORM="offscreen", PLOTARA_UNATTENDED="1")
    env.pop("LD_PRELOAD", None)
    return env


def with_emulator(prefix, env, then):
    """Starts <prefix>/bin/plotara-emulator on a free port, checks a frame, calls then(port)."""
    port = free_port()
    emulator = subprocess.Popen([os.path.join(prefix, "bin", "plotara-emulator"), "-p", str(port),
                                 "-i", "installed"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if check("the emulator listens", wait_for_port(port, emulator)):
            check_frame(port)
            then(port)
    finally:
        stop(emulator)


def installed(build, source, preload):
    work = tempfile.mkdtemp(prefix="plotara-install-")
    try:
        progress("cmake --install")
        first = os.path.join(work, "first")
        install = subprocess.run(["cmake", "--install", build, "--prefix", first, "--strip"],
                                 capture_output=True, text=True)
        if not check("cmake --install", install.returncode == 0, install.stderr[-3000:]):
            return
        prefix = os.path.join(work, "moved", "elsewhere")
        os.makedirs(os.path.dirname(prefix))
        os.rename(first, prefix)
        check_tree(prefix, build, source)
        env = user_environment(work)
        os.chdir(work)
        check_host(prefix, env)

        def programs(port):
            check_launcher(prefix, source, port, env)
            check_pyvisa(prefix, port, env, preload)
        with_emulator(prefix, env, programs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        progress("done")


def package(deb, build, source):
    work = tempfile.mkdtemp(prefix="plotara-package-")
    try:
        progress("dpkg-deb -x")
        root = os.path.join(work, "root")
        extract = subprocess.run(["dpkg-deb", "-x", deb, root], capture_output=True, text=True)
        if not check("dpkg-deb -x", extract.returncode == 0, extract.stderr[-3000:]):
            return
        prefix = os.path.join(root, "usr")
        check_tree(prefix, build, source)
        entry = os.path.join(prefix, "share", "applications", "plotara-launcher.desktop")
        with open(entry, encoding="utf-8") as f:
            exec_line = next((l.strip()[5:] for l in f if l.startswith("Exec=")), "")
        name = exec_line.split()[0] if exec_line else ""
        # A bare name is looked up as the system would, in the package's /usr/bin.
        command = os.path.join(root, name.lstrip("/")) if name.startswith("/") else \
            os.path.join(prefix, "bin", name)
        if not check("the desktop entry names an installed command",
                     name and os.path.exists(command), exec_line):
            return
        env = user_environment(work)
        os.chdir(work)
        with_emulator(prefix, env, lambda port: check_launcher(prefix, source, port, env, command))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        progress("done")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "idn":
        idn(sys.argv[2], int(sys.argv[3]))
        sys.exit(0)
    if len(sys.argv) == 5 and sys.argv[1] == "package":
        package(os.path.realpath(sys.argv[2]), os.path.realpath(sys.argv[3]),
                os.path.realpath(sys.argv[4]))
    elif len(sys.argv) >= 3:
        installed(os.path.realpath(sys.argv[1]), os.path.realpath(sys.argv[2]),
                  sys.argv[3] if len(sys.argv) > 3 else "")
    else:
        sys.exit(__doc__)
    sys.exit(1 if failures else 0)
