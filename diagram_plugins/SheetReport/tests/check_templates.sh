#!/bin/sh
# The shipped report templates pass their RELAX NG schema, and the schema is no sieve: a
# template with a band without its dataset fails it.
set -u
folder="$1"
status=0
for file in "$folder"/*.xml; do
  xmllint --noout --relaxng "$folder/report.rng" "$file" || status=1
done
broken=$(mktemp --suffix=.xml)
trap 'rm -f "$broken"' EXIT
printf '<report name="x"><band><text>a</text></band></report>\n' > "$broken"
if xmllint --noout --relaxng "$folder/report.rng" "$broken" 2>/dev/null; then
  echo "the schema accepts a band without a dataset" >&2
  status=1
fi
exit $status
