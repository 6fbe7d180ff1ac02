#!/usr/bin/env bash
# Builds the Debian package of the installation: sets up, builds the release preset and packs
# it with CPack (cpack -G DEB), then checks the package: lintian, and the package extracted into
# a temporary folder (no build path in its files, every library found, the emulator answering, the
# Launcher of the desktop entry's Exec line measuring K4T offscreen; packaging/tests/
# installed_tree.py). Prints the package's path.
#
#   scripts/package.sh            -> build/release/plotara_<version>-1_<arch>.deb
#
# Installed, the programs live in /usr/lib/plotara/bin (the build tree's bin layout) and are
# started as plotara-launcher, plotara-emulator, plotara-flushplp and plotara-host; the desktop
# entries open scheme files (.qms, .qmz, .qsz) in the Launcher. Exits non-zero when the build,
# lintian (an error) or a check of the package fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
rm -f build/release/plotara_*.deb
(cd build/release && cpack -G DEB)
deb=$(ls build/release/plotara_*.deb)
# Errors fail the script; warnings and notes are shown.
lintian --no-tag-display-limit "$deb" | tee build/release/lintian.txt || true
if grep -q '^E: ' build/release/lintian.txt; then
  echo "package.sh: lintian reports errors for $deb" >&2
  exit 1
fi
/usr/bin/python3 packaging/tests/installed_tree.py package "$deb" build/release .
echo "$deb"
