#!/usr/bin/env bash
# Sets up, builds and runs the most complete program the project has.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/default/bin/plotara-host "$@"
