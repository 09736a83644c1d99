#!/usr/bin/env bash
# Sets up, builds and runs every test; then builds everything again under
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test there
# too (any sanitizer report fails the run); then runs each fuzz target for a
# bounded time; then cross-builds the Windows program and runs its unit tests
# and the end-to-end tests under wine. Usage: scripts/test.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
jobs=$(nproc)
"$root/scripts/setup.sh"

# The Windows build's libraries are built from source once per machine. That
# takes a while and is mostly single-threaded configure checks, so it runs
# beside the Linux builds at the lowest priority, in its own process group so
# that it can be stopped with the script.
mkdir -p "$build"
setsid nice -n 19 "$root/scripts/windows-deps.sh" >"$build/windows-deps.prefix" 2>"$build/windows-deps.log" &
deps_pid=$!
trap 'kill -- -"$deps_pid" 2>/dev/null || true' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

echo "== again under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_SANITIZE=ON >/dev/null
cmake --build "$build-sanitize" -j "$jobs"
(
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  cd "$build-sanitize" && ctest --output-on-failure -j "$jobs"
)

"$root/scripts/fuzz.sh" "$build-fuzz"

echo "== the Windows program, under wine"
if ! wait "$deps_pid"; then
  cat "$build/windows-deps.log" >&2
  echo "test.sh: building the Windows libraries failed" >&2
  exit 1
fi
VASK_WINDOWS_DEPS=$(cat "$build/windows-deps.prefix") \
  "$root/scripts/test-windows.sh" "$build-windows" "$build/vask_e2e_tests"
