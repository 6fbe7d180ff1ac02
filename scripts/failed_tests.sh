#!/usr/bin/env bash
# Names the failed tests of the last ctest run in a build folder, each with the lines of its
# output that say what failed, short enough for the end of a log.
#   scripts/failed_tests.sh build/ci [lines per test]
set -uo pipefail
dir=$1
per=${2:-12}
failed="$dir/Testing/Temporary/LastTestsFailed.log"
log="$dir/Testing/Temporary/LastTest.log"
[ -s "$failed" ] || { echo "(no list of failed tests)"; exit 0; }
while IFS= read -r entry; do
    name=${entry#*:}
    echo "$entry"
    [ -f "$log" ] || continue
    # The test's block runs from its "Testing:" line to its end time.
    awk -v name="$name" '
        { line = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", line) }
        line == name && $0 != name { on = 1; next }
        on && index($0, "\"" name "\" end time:") == 1 { exit }
        on { print }
    ' "$log" |
        grep -E -A3 "Failure|FAIL|Expected|Which is|Value of|error:|ERROR|Timeout|Exception|Sanitizer|runtime error" |
        cut -c1-240 | head -n "$per" | sed 's/^/    /'
done <"$failed"
