#!/bin/sh
# Runs every benchmark and writes bench/RESULTS.md and bench/backend.svg.
#   bench/run.sh            (REPS=5 repetitions of each backend figure, WINDOW_RUNS=7 starts)
# Builds into build-bench (or $BENCH_BUILD_DIR). The window figures need the
# desktop program's automation build, WebKitWebDriver and a display (Xvfb is
# started when DISPLAY is unset).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
reps=${REPS:-5}
window_runs=${WINDOW_RUNS:-7}

cmake -S "$root" -B "$build" -DVERANDEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target verandel-backend-bench verandel-fixture verandel-statement-bench
window_targets=""
if cmake --build "$build" --target help | grep -q "verandel-desktop-webdriver"; then
  window_targets="verandel-desktop-webdriver verandel-bare-window"
  cmake --build "$build" -j2 --target $window_targets
fi

machine="$build/machine.txt"
{
  echo "date:      $(date -u '+%Y-%m-%d %H:%M UTC')"
  dirty=""
  git -C "$root" diff --quiet HEAD -- src page 2>/dev/null || dirty=" with uncommitted changes in src/ or page/"
  echo "commit:    $(git -C "$root" rev-parse --short HEAD)$dirty"
  echo "kernel:    $(uname -srm)"
  echo "cpu:       $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1) × $(nproc)"
  echo "memory:    $(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)"
  echo "compiler:  $(${CXX:-c++} --version | head -1), $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$build/CMakeCache.txt")"
  echo "disk:      $(df -h "$build" | awk 'NR == 2 {print $1 " (" $2 ")"}')"
  echo "load avg:  $(cut -d' ' -f1-3 /proc/loadavg) at start"
} >"$machine"

data="$build/benchdata"
rm -rf "$data"
mkdir -p "$data"
VERANDEL_BENCH_DIR="$data" "$build/verandel-backend-bench" \
  --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true --benchmark_min_time=0.2 \
  --benchmark_out="$build/backend.json" --benchmark_out_format=json

"$build/verandel-statement-bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/statements.json" --benchmark_out_format=json

window_json=-
if [ -n "$window_targets" ] && command -v WebKitWebDriver >/dev/null; then
  home="$build/window-home"
  rm -rf "$home"
  mkdir -p "$home"
  "$build/verandel-fixture" decade "$home" >/dev/null
  window_json="$build/window.json"
  set -- python3 "$root/bench/window_bench.py" "$build/verandel-desktop-webdriver" \
    "$build/verandel-bare-window" "$root/page" "$home" "$window_json" "$window_runs"
  if [ -z "${DISPLAY:-}" ]; then set -- xvfb-run -a -s "-screen 0 1920x1080x24" "$@"; fi
  if ! "$@"; then
    echo '{"error": "the window benchmark failed; see the output of bench/run.sh"}' >"$window_json"
  fi
fi

echo "load avg:  $(cut -d' ' -f1-3 /proc/loadavg) at end" >>"$machine"
python3 "$root/bench/report.py" "$build/backend.json" "$window_json" "$machine" "$root/bench" \
  "$build/statements.json"
echo "wrote $root/bench/RESULTS.md and $root/bench/backend.svg"
