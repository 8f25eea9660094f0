#!/bin/sh
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (preset asan, in build-asan) and runs them; the window and its tests stay out.
#   tests/sanitize.sh [extra ctest arguments]
set -eu
cd "$(dirname "$0")/.."
jobs=${JOBS:-2}
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
ctest --preset asan -j"$jobs" "$@"
