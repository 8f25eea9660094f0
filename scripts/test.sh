#!/usr/bin/env bash
# Builds everything and runs every test: unit, driver, site and window tests,
# then the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then a short run of each fuzzer on its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
ctest --preset default -j"$(nproc)" "$@"

echo "== Sanitizers (address, undefined)"
JOBS="$(nproc)" bash tests/sanitize.sh
echo "== Fuzzers (a few seconds each)"
bash tests/fuzz/run.sh 5
