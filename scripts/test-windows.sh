#!/usr/bin/env bash
# Tests the Windows programs under wine.
#
#   scripts/test-windows.sh [BUILD_DIR] [E2E_TESTS]
#
# Cross-builds vask-ci.exe, vask-ci-e2e.exe, vask_unit_tests.exe and
# start_without_handle.exe (a Windows parent for the end-to-end tests) into
# BUILD_DIR (default build-windows/ in the checkout; see build-windows.sh,
# whose VASK_WINDOWS_DEPS and VASK_WINDOWS_JOBS apply), checks vask-ci.exe's
# PE file (tests/executable/check_pe.py), runs the unit tests under wine,
# then runs the Linux end-to-end test binary E2E_TESTS (default
# $VASK_E2E_TESTS, else build/vask_e2e_tests) against the Windows
# programs. Wine gets a prefix of its own inside BUILD_DIR and one
# wineserver for the whole run, stopped at the end. Exits non-zero when a
# step fails; prints the time each step took.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root/build-windows}
e2e_tests=${2:-${VASK_E2E_TESTS:-$root/build/vask_e2e_tests}}
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
if [ ! -x "$e2e_tests" ]; then
  echo "No end-to-end test binary at $e2e_tests (build the Linux target vask_e2e_tests first)" >&2
  exit 1
fi

. "$root/scripts/steps.sh"

start_step "build"
VASK_WINDOWS_TARGETS="vask-ci vask-ci-e2e vask_unit_tests start_without_handle" "$root/scripts/build-windows.sh" "$build_dir"
end_step "build"

failed=0
# What the PE file says about itself, and that it names no directory of the
# machine it was built on: the libraries' cache, the build and source trees.
start_step "the PE file of vask-ci.exe"
deps=$("$root/scripts/release-input.sh" "$build_dir" VASK_LIBRARY_PREFIX)
python3 "$root/tests/executable/check_pe.py" "$build_dir/vask-ci.exe" \
  "$("$root/scripts/release-input.sh" "$build_dir" VASK_VERSION)" \
  "$(dirname "$deps")" "$build_dir" "$root" || failed=1
end_step "the PE file of vask-ci.exe"

# A prefix of this build's own, so that stopping its wineserver leaves any
# other wine user on the machine alone.
export WINEPREFIX=$build_dir/wineprefix
export WINEDEBUG=-all
start_step "wine setup"
# One persistent wineserver, started with no pipes as its standard streams
# (a server holding a test's pipes would keep them open), after ending any
# left over from an earlier run in this prefix.
wineserver -k </dev/null >/dev/null 2>&1 || true
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# The first run in a fresh prefix creates it (several seconds, with notes on
# standard error).
wine cmd /c exit </dev/null >/dev/null 2>&1
# While a Windows program runs, wine keeps its desktop process; once the last
# one ends it goes, and every later start pays seconds to bring it back. A
# quiet program left running for the whole run (ended by wineserver -k)
# keeps starts short.
wine ping -n 86400 127.0.0.1 </dev/null >/dev/null 2>&1 &
end_step "wine setup"

start_step "unit tests under wine"
(cd "$build_dir" && wine ./vask_unit_tests.exe) || failed=1
end_step "unit tests under wine"

start_step "end-to-end tests against the Windows programs"
VASK_E2E_WINDOWS_BUILD=$build_dir "$e2e_tests" --gtest_filter='-*.Slow*' || failed=1
end_step "end-to-end tests against the Windows programs"

exit "$failed"
