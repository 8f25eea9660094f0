#!/bin/sh
# Builds the libFuzzer targets with clang and runs each in turn.
#   tests/fuzz/run.sh [SECONDS_EACH [MAX_RUNS]]      (default: 10 s, no run limit)
# Built by the preset fuzz in build-fuzz. FUZZ_TARGETS (default "state_reader pulled_snapshot dispatcher statement_reader"),
# FUZZ_SANITIZE (default "address,undefined"; "undefined" runs faster),
# Each target's corpus grows in build-fuzz/corpus/TARGET, seeded from the named
# seeds of tests/fuzz/corpus/TARGET and the inputs that once made it fail
# (tests/fuzz/crashes/TARGET), which the regular tests replay.
# Crashing inputs land in build-fuzz/artifacts; the script fails if any is found:
# a fault's input, once fixed, goes to tests/fuzz/crashes/TARGET under a name
# that says what it found.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-10}
runs=${2:--1}
build=$root/build-fuzz
targets=${FUZZ_TARGETS:-"state_reader pulled_snapshot dispatcher statement_reader"}

(cd "$root" && cmake --preset fuzz \
  -DVERANDEL_FUZZ_SANITIZE="${FUZZ_SANITIZE:-address,undefined}" >/dev/null)
for t in $targets; do (cd "$root" && cmake --build --preset fuzz -j2 --target "fuzz_$t"); done

# No network for the fuzzed commands: a private network namespace when the
# machine allows one (the targets also send every request to a closed port).
isolate=""
if unshare -n true 2>/dev/null; then isolate="unshare -n"; fi

mkdir -p "$build/artifacts"
status=0
for t in $targets; do
  work="$build/corpus/$t"
  mkdir -p "$work"
  cp -n "$root/tests/fuzz/corpus/$t/"* "$root/tests/fuzz/crashes/$t/"* "$work/" 2>/dev/null || true
  echo "== fuzz_$t: ${seconds}s, max runs $runs"
  dict="$root/tests/fuzz/$t.dict"
  if [ -f "$build/$t.dict" ]; then dict="$build/$t.dict"; fi  # made from the command table
  if ! $isolate "$build/fuzz_$t" "$work" -dict="$dict" \
      -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
      >"$build/fuzz_$t.log" 2>&1; then
    status=1
    echo "fuzz_$t found a fault; see $build/fuzz_$t.log"
  fi
  grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|Done [0-9]+ runs" "$build/fuzz_$t.log" || true
done
exit $status
