#!/usr/bin/env bash
# A diagram's pictures read by other programs: xmllint accepts the SVGs, rsvg-convert and
# pdftoppm render them, and the renderings show the traces in colour, or only in grey; a
# picture with marker lines shows the line in the marker's column, one without shows none.
# Usage: check_snapshot.sh <diagramkit_snapshot_oracle> <work folder>
set -euo pipefail
oracle=$1
dir=$2
rm -rf "$dir"
mkdir -p "$dir"
"$oracle" write "$dir"
for kind in color bw; do
  xmllint --noout "$dir/$kind.svg"
  rsvg-convert --width 800 --height 600 --background-color white "$dir/$kind.svg" \
    -o "$dir/$kind-svg.png"
  pdftoppm -r 96 -png -singlefile "$dir/$kind.pdf" "$dir/$kind-pdf"
  "$oracle" check "$dir" "$kind" "$dir/$kind-svg.png"
  "$oracle" check "$dir" "$kind" "$dir/$kind-pdf.png"
done
"$oracle" write-markers "$dir"
read -r width height < "$dir/markers-size.txt"
for kind in markers plain; do
  xmllint --noout "$dir/$kind.svg"
  rsvg-convert --width "$width" --height "$height" --background-color white "$dir/$kind.svg" \
    -o "$dir/$kind-svg.png"
  pdftoppm -r 96 -png -singlefile "$dir/$kind.pdf" "$dir/$kind-pdf"
done
"$oracle" check-markers "$dir" "$dir/markers-svg.png" "$dir/plain-svg.png"
"$oracle" check-markers "$dir" "$dir/markers-pdf.png" "$dir/plain-pdf.png"
