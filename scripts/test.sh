#!/usr/bin/env bash
# Sets up, builds and runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the thread machinery under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
status=0
asan_failed=""
ctest --preset ci -j "$jobs" || { status=1; asan_failed=$(scripts/failed_tests.sh build/ci); }

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --preset tsan -j "$jobs" ||
    { status=1; echo "Failed in the ThreadSanitizer suite:"; scripts/failed_tests.sh build/tsan; }

# The ASan suite's failures again at the end, where a log's tail shows them.
if [ -n "$asan_failed" ]; then
    echo "Failed in the AddressSanitizer suite:"
    echo "$asan_failed"
fi
exit $status
