#!/usr/bin/env bash
# Sets up, builds and runs every test; the normal build is the self-contained
# Linux program as it ships (one hardened static-pie executable on musl, with
# LLVM's C++ runtime, OpenSSL, curl and libidn2), so the end-to-end tests run
# against what is shipped. It also
# builds everything again under AddressSanitizer and UndefinedBehaviorSanitizer
# against Debian's shared libraries and runs every test there too (any
# sanitizer report fails the run); runs each fuzz target for a bounded time;
# then cross-builds the Windows program and runs its unit tests and the
# end-to-end tests under wine, and builds the arm64 Linux program and runs
# its unit tests and the end-to-end tests under qemu-user. Last it makes the
# release (scripts/release.sh) in build trees of its own without the
# compiler cache, checks that the three executables are the very bytes of
# those tested here, and checks the release's checksums, archives,
# inventory and Debian package.
# Usage: scripts/test.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
jobs=$(nproc)
"$root/scripts/setup.sh"

# The third-party libraries of the programs are built from source once per
# machine. That takes a while and is mostly single-threaded configure checks,
# so the builds run beside the sanitizer build and the fuzzers at the lowest
# priority, each in its own process group so that it can be stopped with the
# script. The sanitizer build needs none: it comes first. The arm64 libraries
# are needed last, so their build starts when the x86-64 one is done.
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
declare -A library_pid prefix
# start_libraries TARGET: the build of `scripts/third-party.sh TARGET`.
start_libraries() {
  in_background "$root/scripts/third-party.sh" "$1" \
    >"$build/third-party-$1.prefix" 2>"$build/third-party-$1.log" &
  library_pid[$1]=$!
}
# wait_for TARGET: its build's end, and then its prefix in ${prefix[TARGET]}.
wait_for() {
  if ! wait "${library_pid[$1]}"; then
    cat "$build/third-party-$1.log" >&2
    echo "test.sh: building the $1 libraries failed" >&2
    exit 1
  fi
  unset "library_pid[$1]"
  prefix[$1]=$(cat "$build/third-party-$1.prefix")
}
release_out=
cleanup() {
  local pid
  for pid in "${library_pid[@]}"; do kill -- -"$pid" 2>/dev/null || true; done
  if [ -n "$release_out" ]; then rm -rf "$release_out"; fi
}
trap cleanup EXIT
start_libraries linux-x86_64
start_libraries windows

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
wait_for linux-x86_64
start_libraries linux-aarch64
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVASK_SELF_CONTAINED_PREFIX="${prefix[linux-x86_64]}" >/dev/null
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")

echo "== the Windows program, under wine"
wait_for windows
VASK_WINDOWS_DEPS=${prefix[windows]} "$root/scripts/test-windows.sh" "$build-windows" "$build/vask_e2e_tests"

echo "== the arm64 program, under qemu-user"
wait_for linux-aarch64
VASK_AARCH64_DEPS=${prefix[linux-aarch64]} "$root/scripts/test-aarch64.sh" "$build-linux-aarch64" "$build/vask_e2e_tests"

echo "== the release, built again elsewhere and compared with what was tested"
# The release's build trees are other directories and the compiler cache is
# off, so equal executables show that a build depends on neither its
# directory nor the cache. The configurations are those above: no CMake
# arguments, and the Windows libraries the tests used.
release_out=$(mktemp -d)
# The release is built with address randomisation off, the tested programs
# with it on: where a compiler's output depends
# on where its data happened to lie in memory (a precompiled header once made
# GCC's location lists differ), the two builds then differ every time rather
# than once in many runs.
CCACHE_DISABLE=1 VASK_RELEASE_BUILD="$build-release" VASK_WINDOWS_DEPS=${prefix[windows]} \
  setarch "$(uname -m)" --addr-no-randomize "$root/scripts/release.sh" "$release_out"
cmp "$build/vask-ci" "$build-release/linux-x86_64/vask-ci"
cmp "$build-linux-aarch64/vask-ci" "$build-release/linux-aarch64/vask-ci"
cmp "$build-windows/vask-ci.exe" "$build-release/windows/vask-ci.exe"
echo "the release's executables are byte for byte those tested"
python3 "$root/tests/release/check_release.py" "$release_out" \
  "${prefix[linux-x86_64]}" "${prefix[linux-aarch64]}" "${prefix[windows]}"
"$root/scripts/check-deb.sh" "$release_out"/vask-ci_*_amd64.deb
