#!/usr/bin/env bash
# The chart's SVG and PDF pictures read by other programs: xmllint accepts the SVG,
# rsvg-convert and pdftoppm render them, and the renderings show the traces where the
# renderer's own image has them.
# Usage: check_vector.sh <diagramkit_chart_vector_oracle> <work folder>
set -euo pipefail
oracle=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
"$oracle" write "$dir"
xmllint --noout "$dir/chart.svg"
rsvg-convert --width 640 --height 400 --background-color white "$dir/chart.svg" -o "$dir/svg.png"
pdftoppm -r 96 -png -singlefile "$dir/chart.pdf" "$dir/pdf"
"$oracle" check "$dir" "$dir/svg.png" "$dir/pdf.png"
