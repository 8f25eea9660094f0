#!/bin/sh
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan (or $ASAN_BUILD_DIR) and runs them there with ctest.
#   tests/sanitize.sh [extra ctest arguments]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
jobs=${JOBS:-2}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVERANDEL_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

# Only the unit test programs and what they run (the bridge driver); the
# window, its end-to-end tests (label e2e) and its install check stay out.
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([a-z]*_[a-z_]*_test\)$/\1/p')
cmake --build "$build" -j"$jobs" --target verandel-bridge $targets

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j"$jobs" -LE e2e -E "^shell_install_layout$" "$@"
