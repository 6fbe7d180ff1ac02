#!/usr/bin/env bash
# Draws every view of the GUI offscreen into build/<preset>/screenshots/<view>.png.
# Usage: scripts/screenshots.sh [--preset NAME] [VIEW...]   (preset "default" unless given;
# without views all of them; `build/<preset>/bin/plotara-screenshots --list` names them;
# JOBS limits the build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ "${1:-}" = "--preset" ]; then
  preset=$2
  shift 2
fi
scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target plotara-screenshots -j "${JOBS:-$(nproc)}"
QT_QPA_PLATFORM=offscreen "build/$preset/bin/plotara-screenshots" -platform offscreen \
  "build/$preset/screenshots" "$@"
