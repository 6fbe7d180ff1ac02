#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent; quiet when all is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config mold
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev libfontconfig-dev qt6-translations-l10n adwaita-icon-theme fonts-dejavu-core libxml2-dev libxml2-utils zlib1g-dev gettext libmuparser-dev
  clang libclang-rt-14-dev
  python3 python3-numpy python3-scipy python3-scikit-rf python3-lxml python3-pyvisa python3-pyvisa-py rhash libgnutls30
  libqscintilla2-qt6-dev
  libqcustomplot-dev
  qt6-svg-dev librsvg2-bin poppler-utils unrtf
  xvfb imagemagick
  lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
