#!/usr/bin/env bash
# The limit-line and statistics filters in a diagram's SVG picture read by other programs:
# xmllint accepts it, rsvg-convert renders it, and the rendering shows the dashed lines and the
# verdict boxes.
# Usage: check_filter_snapshot.sh <filter_snapshot_oracle> <work folder>
set -euo pipefail
oracle=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
"$oracle" write "$dir"
xmllint --noout "$dir/filters.svg"
rsvg-convert --width 800 --height 600 --background-color white "$dir/filters.svg" \
  -o "$dir/filters-svg.png"
"$oracle" check "$dir" "$dir/filters-svg.png"
