#!/usr/bin/env bash
# Draws every view of the GUI offscreen into build/<preset>/screenshots/<view>.png.
# Usage: scripts/screenshots.sh [--preset NAME] [VIEW...]   (preset "default" unless given;
# without views all of them; `build/<preset>/bin/plotara-screenshots --list` names them, and
# "emulator" and "emulator_debug" come from `emulator_screenshots`;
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
cmake --build --preset "$preset" --target plotara-screenshots emulator_screenshots -j "${JOBS:-$(nproc)}"
out="build/$preset/screenshots"
# The emulator's window has its own program (emulator.png, emulator_debug.png).
views=()
emulator=0
for view in "$@"; do
  case "$view" in
    emulator|emulator_debug) emulator=1 ;;
    *) views+=("$view") ;;
  esac
done
if [ $# -eq 0 ]; then
  emulator=1
fi
if [ $# -eq 0 ] || [ ${#views[@]} -gt 0 ]; then
  QT_QPA_PLATFORM=offscreen "build/$preset/bin/plotara-screenshots" -platform offscreen "$out" "${views[@]}"
fi
if [ $emulator -eq 1 ]; then
  QT_QPA_PLATFORM=offscreen "build/$preset/bin/emulator_screenshots" "$out" -platform offscreen
fi
