#!/usr/bin/env bash
# Sets up, builds and runs the main program, the Launcher, with the demo scheme (or with the
# arguments given). Without a display (neither DISPLAY nor WAYLAND_DISPLAY set, and no
# QT_QPA_PLATFORM chosen) it says so and runs the headless host plotara-host instead, which
# runs the same scheme for one second and prints what the nodes saved.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
bin=build/default/bin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display, so the Launcher cannot show its window; running the headless host" \
       "plotara-host with the same scheme instead (see docs/launcher.md to run the Launcher offscreen)." >&2
  exec "$bin/plotara-host" "$@"
fi
if [ $# -eq 0 ]; then
  set -- "$bin/schemes/demo.qms"
fi
exec "$bin/Launcher" "$@"
