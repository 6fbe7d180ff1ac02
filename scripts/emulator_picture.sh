#!/usr/bin/env bash
# A picture of the emulator demo as a person sees it: Xvfb on a free display number, the
# instrument emulator, the Launcher with the emulator scheme (its diagram comes with the traces
# S11, S21 and S12), a wait until the recorder wrote a whole sweep and for a few sweeps more, and
# the screen captured to a PNG with ImageMagick's import. Everything started here is stopped by
# its process id.
#
#   scripts/emulator_picture.sh [picture.png]      (default: emulator_demo.png)
#   scripts/emulator_picture.sh picture.png k4t     (the analyser scheme K4T: channel 1's five
#                                                    quantities, shipped with the scheme;
#                                                    scripts/k4t_session.py connects and starts)
#   scripts/emulator_picture.sh picture.png scpi    (a session of bin/libObScpiSNA64.so starts its
#                                                    Launcher on K4T, defines two parameters on
#                                                    each of channels 1 and 2 and runs a sweep;
#                                                    scpi_sna/tests/pyvisa_picture.py; pyvisa)
#
# The programs come from build/default/bin (PLOTARA_BIN chooses another folder, such as
# build/ci/bin); the scheme's port is moved to a free one. Needs xvfb and imagemagick
# (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-emulator_demo.png}")
bin=$(realpath "${PLOTARA_BIN:-build/default/bin}")
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# A display number nobody holds (no lock file, no socket).
display=99
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

port=$(free_port)
sed "s/::127\.0\.0\.1::[0-9]*::SOCKET/::127.0.0.1::$port::SOCKET/" "$bin/schemes/emulator.qms" \
  >"$work/emulator.qms"
mkdir -p "$work/home/docs" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_DOCUMENTS_DIR=$work/home/docs XDG_RUNTIME_DIR=$work/run
export XDG_CONFIG_HOME=$work/home/.config DISPLAY=:$display
QT_QPA_PLATFORM=offscreen "$bin/emulator" -p "$port" >"$work/emulator.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

if [ "${2:-}" = "scpi" ]; then
  # The driver's Launcher shows itself on this display; the script captures it before the close.
  /usr/bin/python3 scpi_sna/tests/pyvisa_picture.py "$bin/libObScpiSNA64.so" "$port" "$out"
  echo "emulator_picture.sh: $out"
  exit 0
elif [ "${2:-}" = "k4t" ]; then
  "$bin/Launcher" K4T /control >"$work/launcher.log" 2>&1 &
  launcher=$!
  pids+=("$launcher")
  python3 scripts/k4t_session.py "$launcher" "TCPIP::127.0.0.1::$port::SOCKET"
  sleep "${PLOTARA_PICTURE_WAIT:-5}"   # a few sweeps
else
  "$bin/Launcher" "$work/emulator.qms" >"$work/launcher.log" 2>&1 &
  launcher=$!
  pids+=("$launcher")
  # The first whole sweep in the recording ("data <columns> <rows> <offset> <full size>", the
  # last block of a sweep), at most a minute.
  recording="$XDG_DOCUMENTS_DIR/orbelan plotara/emulator_demo.txt"
  for _ in $(seq 600); do
    if [ -f "$recording" ] && awk -F'\t' '$1 == "data" && NF == 5 && $4 + $3 == $5 { found = 1 }
                                           END { exit !found }' "$recording"; then
      break
    fi
    kill -0 "$launcher" 2>/dev/null || { echo "emulator_picture.sh: the Launcher ended" >&2; exit 1; }
    sleep 0.1
  done
  sleep "${PLOTARA_PICTURE_WAIT:-3}"   # a few sweeps more
fi
import -display ":$display" -window root "$out"
echo "emulator_picture.sh: $out"
