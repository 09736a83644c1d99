#!/usr/bin/env bash
# Tests the arm64 Linux programs under emulation.
#
#   scripts/test-aarch64.sh BUILD_DIR E2E_TESTS
#
# Builds vask-ci, vask-ci-e2e and vask_unit_tests for arm64 into BUILD_DIR
# from the prefix of `scripts/third-party.sh linux-aarch64` (VASK_AARCH64_DEPS,
# when set, names that prefix and the script is not run), checks what the
# program needs of the machine and the protections it carries
# (tests/executable/check_executable.py), runs the unit tests under
# qemu-aarch64-static, then runs the x86-64 end-to-end test binary E2E_TESTS
# against the arm64 programs, which it starts through the emulator. The
# emulator is named in every command, so the machine needs no binfmt
# registration. Exits non-zero when a step fails; prints the time each step
# took.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$1
e2e_tests=$2
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
if [ ! -x "$e2e_tests" ]; then
  echo "No end-to-end test binary at $e2e_tests (build the Linux target vask_e2e_tests first)" >&2
  exit 1
fi
emulator=$(command -v qemu-aarch64-static) || {
  echo "No qemu-aarch64-static (Debian's qemu-user-static; scripts/setup.sh installs it)" >&2
  exit 1
}

. "$root/scripts/steps.sh"

start_step "build"
prefix=${VASK_AARCH64_DEPS:-$("$root/scripts/third-party.sh" linux-aarch64)}
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVASK_SELF_CONTAINED_PREFIX="$prefix" >/dev/null
cmake --build "$build_dir" -j "${VASK_AARCH64_JOBS:-$(nproc)}" --target vask-ci vask-ci-e2e vask_unit_tests
end_step "build"

failed=0
start_step "the ELF file of vask-ci"
check=$root/tests/executable/check_executable.py
python3 "$check" static "$build_dir/vask-ci" || failed=1
python3 "$check" hardening "$build_dir/vask-ci" || failed=1
python3 "$check" paths "$build_dir/vask-ci" "$(dirname "$prefix")" || failed=1
end_step "the ELF file of vask-ci"

# The emulator enforces branch target identification for a program marked
# for it (qemu's default processor has it): an indirect call to a place
# without a landing pad stops the program. So every test below, which runs
# the marked programs, also shows that their indirect calls land where they
# may. The probe shows the enforcement is on.
start_step "branch targets enforced by the emulator"
"$prefix/bin/aarch64-linux-musl-clang" -O2 -mbranch-protection=standard \
  "$root/tests/executable/branch_target_probe.c" -o "$build_dir/branch_target_probe"
status=0
"$emulator" "$build_dir/branch_target_probe" >/dev/null 2>&1 || status=$?
if [ "$status" -ne 132 ]; then
  echo "the emulator let an indirect call land without a landing pad (exit status $status, not 132: SIGILL)" >&2
  failed=1
fi
end_step "branch targets enforced by the emulator"

start_step "unit tests under qemu-aarch64"
(cd "$build_dir" && "$emulator" ./vask_unit_tests) || failed=1
end_step "unit tests under qemu-aarch64"

start_step "end-to-end tests against the arm64 programs"
# All of them, the one that waits out the 60-second limit too: the limit is
# the arm64 program's own clock.
VASK_E2E_EMULATED_BUILD=$build_dir VASK_E2E_EMULATOR=$emulator "$e2e_tests" || failed=1
end_step "end-to-end tests against the arm64 programs"

exit "$failed"
