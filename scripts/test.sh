#!/usr/bin/env bash
# Sets up, builds and runs every test; the normal build is the self-contained
# Linux program as it ships (one hardened static-pie executable on musl, with
# LLVM's C++ runtime, OpenSSL, curl and libidn2), so the end-to-end tests run
# against what is shipped. It also
# builds everything again under AddressSanitizer and UndefinedBehaviorSanitizer
# against Debian's shared libraries and runs every test there too (any
# sanitizer report fails the run); runs each fuzz target for a bounded time;
# then cross-builds the Windows program and runs its unit tests and the
# end-to-end tests under wine. Last it makes the release (scripts/release.sh)
# in build trees of its own without the compiler cache, checks that both
# executables are the very bytes of those tested here, and checks the
# release's checksums, archives, inventory and Debian package.
# Usage: scripts/test.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
jobs=$(nproc)
"$root/scripts/setup.sh"

# The third-party libraries of both programs are built from source once per
# machine. That takes a while and is mostly single-threaded configure checks,
# so both builds run beside the sanitizer build and the fuzzers at the lowest
# priority, each in its own process group so that it can be stopped with the
# script. The sanitizer build needs neither: it comes first.
# A session of its own is also a scheduling group of its own where the
# kernel groups by session (autogroup), and such a group gets an equal share
# of the CPU whatever the nice value of its processes: the two library
# builds took two thirds of a two-core machine from the sanitizer build. So
# the group's own nice value is lowered too, and they take what the
# foreground leaves (the fuzzers use one core, the tests wait a lot).
# Called with &, so it replaces only its own subshell, whose process id is
# then the new session's and process group's, for the kill below.
in_background() {
  exec setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true; exec nice -n 19 "$@"' background "$@"
}
mkdir -p "$build"
in_background "$root/scripts/third-party.sh" linux \
  >"$build/third-party-linux.prefix" 2>"$build/third-party-linux.log" &
linux_pid=$!
in_background "$root/scripts/third-party.sh" windows \
  >"$build/third-party-windows.prefix" 2>"$build/third-party-windows.log" &
windows_pid=$!
trap 'kill -- -"$linux_pid" 2>/dev/null || true; kill -- -"$windows_pid" 2>/dev/null || true' EXIT

wait_for() {
  if ! wait "$1"; then
    cat "$build/third-party-$2.log" >&2
    echo "test.sh: building the $2 libraries failed" >&2
    exit 1
  fi
}

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$build-sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_SANITIZE=ON >/dev/null
cmake --build "$build-sanitize" -j "$jobs"
(
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  cd "$build-sanitize" && ctest --output-on-failure -j "$jobs"
)

"$root/scripts/fuzz.sh" "$build-fuzz"

echo "== the self-contained program"
wait_for "$linux_pid" linux
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVASK_SELF_CONTAINED_PREFIX="$(cat "$build/third-party-linux.prefix")" >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

echo "== the Windows program, under wine"
wait_for "$windows_pid" windows
VASK_WINDOWS_DEPS=$(cat "$build/third-party-windows.prefix") \
  "$root/scripts/test-windows.sh" "$build-windows" "$build/vask_e2e_tests"

echo "== the release, built again elsewhere and compared with what was tested"
# The release's build trees are other directories and the compiler cache is
# off, so equal executables show that a build depends on neither its
# directory nor the cache. The configurations are those above: no CMake
# arguments, and the Windows libraries the tests used.
release_out=$(mktemp -d)
trap 'kill -- -"$linux_pid" 2>/dev/null || true; kill -- -"$windows_pid" 2>/dev/null || true; rm -rf "$release_out"' EXIT
linux_prefix=$(cat "$build/third-party-linux.prefix")
windows_prefix=$(cat "$build/third-party-windows.prefix")
# The release is built with address randomisation off, the tested programs
# with it on: where a compiler's output depends
# on where its data happened to lie in memory (a precompiled header once made
# GCC's location lists differ), the two builds then differ every time rather
# than once in many runs.
CCACHE_DISABLE=1 VASK_RELEASE_BUILD="$build-release" VASK_WINDOWS_DEPS=$windows_prefix \
  setarch "$(uname -m)" --addr-no-randomize "$root/scripts/release.sh" "$release_out"
cmp "$build/vask-ci" "$build-release/linux/vask-ci"
cmp "$build-windows/vask-ci.exe" "$build-release/windows/vask-ci.exe"
echo "the release's executables are byte for byte those tested"
python3 "$root/tests/release/check_release.py" "$release_out" "$linux_prefix" "$windows_prefix"
"$root/scripts/check-deb.sh" "$release_out"/vask-ci_*_amd64.deb
