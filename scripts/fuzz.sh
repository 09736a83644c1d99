#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its committed seeds in fuzz/corpus/<target>. A crash, a
# sanitizer report or a broken property fails the run; the input that did it
# is kept as <build-dir>/crashes/<target>-crash-*.
# Usage: scripts/fuzz.sh [build-dir] [seconds-per-target]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-fuzz"}
seconds=${2:-${VASK_FUZZ_SECONDS:-25}}
# A fixed seed makes the test command's run the same walk every time, so a
# slower machine sees a prefix of what a faster one saw; set VASK_FUZZ_SEED
# to another number (0: from the clock) to explore further by hand.
seed=${VASK_FUZZ_SEED:-1}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
  -DVASK_FUZZ=ON -DVASK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target vask_fuzz_targets

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
mkdir -p "$build/crashes"
failed=()
for target in "$build"/fuzz_*; do
  [ -x "$target" ] && [ -f "$target" ] || continue
  name=$(basename "$target")
  seeds="$root/fuzz/corpus/$name"
  found="$build/corpus/$name"
  mkdir -p "$seeds" "$found"
  log="$build/$name.log"
  # New finds go to the build's own corpus; the committed seeds stay as they are.
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -seed="$seed" \
      -artifact_prefix="$build/crashes/$name-" "$found" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$name: ${runs:-?} inputs in ${seconds} s, no failure"
  else
    echo "$name: FAILED; last lines of $log:"
    tail -n 40 "$log"
    failed+=("$name")
  fi
done
if [ "${#failed[@]}" -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs in $build/crashes)" >&2
  exit 1
fi
