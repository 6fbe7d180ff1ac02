#!/usr/bin/env bash
# Sets up, builds and runs the main job: the instrument emulator on a free port and the main
# program, the Launcher, with the analyser scheme K4T (bin/schemes/K4T.qsz). The Launcher starts
# on "K4T /control", and scripts/k4t_session.py does what the driver does on connection (connects
# "EthernetInterface" to the emulator) and starts channel 1 sweeping 4-6 GHz without end; the
# traces of channel 1's quantities A, B, R (dBm), A/R and B/R (dB) come with the scheme. Without
# a display (neither DISPLAY nor WAYLAND_DISPLAY set, and no QT_QPA_PLATFORM chosen) both run
# offscreen and the script prints three sweeps the scheme measured, then closes them.
#
#   scripts/run.sh demo
#
# runs the counter demo: the Launcher with bin/schemes/demo.qms; without a display the headless
# host plotara-host runs the same scheme for one second and prints what the nodes saved.
#
#   scripts/run.sh emulator
#
# runs the emulator demo instead: the instrument emulator on its port (the one the shipped scheme
# bin/schemes/emulator.qms names, 8888 unless the build chose another) and the Launcher with that
# scheme, which measures continuously, shows the S-parameters S11, S21 and S12 as live traces (the
# diagram's traces come with the scheme; a drag on the diagram's measurement bar or a zoom of its
# frequency axis sets the sweep) and records every sweep in emulator_demo.txt in the product's folder of the user's documents
# ("orbelan plotara"). The emulator is stopped when the Launcher ends. Without a display both
# run offscreen and the headless host runs the scheme for a few seconds instead of the Launcher.
#
#   scripts/run.sh calibration
#
# runs the calibration demo the same way (bin/schemes/calibration.qms, recording
# calibration_demo.txt): the toolbar button starts and stops continuous sweeps, and the button
# "Калибр." in the panel area at the right opens the calibration wizard, which measures the
# short, the open and the load and switches the correction on at its end.
#
# Any other arguments go to the Launcher (a scheme file and its switches), or without a display
# to plotara-host (scripts/run.sh --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=build/default/bin
headless=
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  headless=1
fi

# The main job by default; "k4t" names it too.
demo=${1:-k4t}
if [ "$demo" = "k4t" ] && [ $# -le 1 ]; then
  bin=$(pwd)/$bin
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  log=$(mktemp -d)
  if [ -n "$headless" ]; then
    echo "run.sh: no display: the emulator and the Launcher with K4T run offscreen; three sweeps" \
         "of channel 1 follow." >&2
    export QT_QPA_PLATFORM=offscreen PLOTARA_UNATTENDED=1
  fi
  "$bin/emulator" -p "$port" 2>"$log/emulator.log" &
  emulator=$!
  launcher=
  stop_all() {
    [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
    kill "$emulator" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$log"
  }
  trap stop_all EXIT
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    if ! kill -0 "$emulator" 2>/dev/null; then
      echo "run.sh: the emulator did not start:" >&2
      cat "$log/emulator.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  "$bin/Launcher" K4T /control &
  launcher=$!
  status=0
  if [ -n "$headless" ]; then
    python3 scripts/k4t_session.py --sweeps 3 "$launcher" "TCPIP::127.0.0.1::$port::SOCKET" ||
      status=$?
    # SIGTERM closes the Launcher as its close button would, without asking.
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" || true
    launcher=
    exit "$status"
  fi
  python3 scripts/k4t_session.py "$launcher" "TCPIP::127.0.0.1::$port::SOCKET" || true
  echo "run.sh: the emulator listens on port $port; close the Launcher to stop both." >&2
  wait "$launcher" || status=$?
  launcher=
  exit "$status"
fi
if [ "$demo" = "emulator" ] || [ "$demo" = "calibration" ]; then
  bin=$(pwd)/$bin
  scheme=$bin/schemes/$demo.qms
  port=$(sed -n 's/.*TCPIP::127\.0\.0\.1::\([0-9]*\)::SOCKET.*/\1/p' "$scheme" | head -n 1)
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "run.sh: something already listens on port $port; stop it (or configure" \
         "PLOTARA_DEMO_EMULATOR_PORT) and try again." >&2
    exit 1
  fi
  # The recorder writes to "[user]/<demo>_demo.txt": the product's folder in the documents.
  documents=${XDG_DOCUMENTS_DIR:-}
  dirs=${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs
  if [[ "$documents" != /* ]] && [ -f "$dirs" ]; then
    documents=$(sed -n 's/^XDG_DOCUMENTS_DIR="\(.*\)"$/\1/p' "$dirs" | head -n 1)
    documents=${documents//\$HOME/$HOME}
  fi
  [[ "$documents" == /* ]] || documents=$HOME/Documents
  recording="$documents/orbelan plotara/${demo}_demo.txt"
  rm -f "$recording"
  log=$(mktemp -d)
  if [ -n "$headless" ]; then
    echo "run.sh: no display: the emulator runs offscreen and the headless host plotara-host runs" \
         "the $demo scheme for 5 seconds instead of the Launcher." >&2
    if [ "$demo" = "calibration" ]; then
      echo "run.sh: the calibration scheme's sweeps start from its buttons, so headless it only" \
           "connects to the instrument and sets the grid." >&2
    fi
    QT_QPA_PLATFORM=offscreen PLOTARA_UNATTENDED=1 "$bin/emulator" -p "$port" 2>"$log/emulator.log" &
  else
    "$bin/emulator" -p "$port" 2>"$log/emulator.log" &
  fi
  emulator=$!
  trap 'kill "$emulator" 2>/dev/null; wait "$emulator" 2>/dev/null || true; rm -rf "$log"' EXIT
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then break; fi
    if ! kill -0 "$emulator" 2>/dev/null; then
      echo "run.sh: the emulator did not start:" >&2
      cat "$log/emulator.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  # The program's exit status is the script's, once the recording has been summed up.
  status=0
  if [ -n "$headless" ]; then
    "$bin/plotara-host" --seconds 5 --no-profile "$scheme" || status=$?
  else
    if [ "$demo" = "emulator" ]; then
      what="the Launcher measures continuously and records into $recording"
    else
      what="the toolbar's \"Пуск\" starts and stops continuous sweeps, \"Калибр.\" at the right opens the calibration wizard, and the Launcher records into $recording"
    fi
    echo "run.sh: the emulator listens on port $port; $what." \
         "Close the Launcher to stop both." >&2
    # The scheme ships its display: the diagram starts with its traces S11, S21 and S12.
    "$bin/Launcher" "$scheme" || status=$?
  fi
  # What the recorder wrote: matrices, rows and complete sweeps (and the calibration's indices).
  if [ -f "$recording" ]; then
    awk -F'\t' -v file="$recording" '
      $1 == "data" { matrices++; rows += $3 }
      $1 == "data" && NF == 5 && $4 + $3 == $5 { sweeps++ }
      $1 == "index" { indices = indices " " $2 }
      END { printf "%s: %d matrices, %d rows (stimulus in Hz, then three values), %d sweeps\n",
                   file, matrices, rows, sweeps
            if (indices != "") printf "calibration indices:%s\n", indices }' "$recording"
  else
    echo "run.sh: nothing was recorded ($recording)." >&2
  fi
  exit "$status"
fi

# The counter demo: the host runs the demo scheme without arguments.
if [ "$demo" = "demo" ] && [ $# -eq 1 ]; then
  shift
  if [ -z "$headless" ]; then
    set -- "$bin/schemes/demo.qms"
  fi
fi
if [ -n "$headless" ]; then
  echo "run.sh: no display, so the Launcher cannot show its window; running the headless host" \
       "plotara-host with the same scheme instead (see docs/launcher.md to run the Launcher offscreen)." >&2
  exec "$bin/plotara-host" "$@"
fi
exec "$bin/Launcher" "$@"
