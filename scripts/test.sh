#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds everything again under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test there
# too (any sanitizer report fails the run); then runs each fuzz target for a
# bounded time. Usage: scripts/test.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
jobs=$(nproc)
"$root/scripts/setup.sh"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_SANITIZE=ON >/dev/null
cmake --build "$build-sanitize" -j "$jobs"
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd "$build-sanitize" && ctest --output-on-failure -j "$jobs")

"$root/scripts/fuzz.sh" "$build-fuzz"
