#!/usr/bin/env bash
# Cross-builds the Windows program, vask-ci.exe, with mingw-w64.
#
#   scripts/build-windows.sh [BUILD_DIR] [CMAKE_ARGUMENTS...]
#
# BUILD_DIR defaults to build-windows/ in the checkout and may be anywhere;
# the arguments after it go to CMake's configure step (-DVASK_SERVICE_HOST=...).
# The libraries come from `scripts/third-party.sh windows`, built once per
# machine. VASK_WINDOWS_DEPS, when set, names a prefix made by that script to
# use as it is (the script is not run). VASK_WINDOWS_TARGETS names the targets to
# build (default: vask-ci; vask_unit_tests builds the unit tests).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root/build-windows}
if [ "$#" -gt 0 ]; then shift; fi

"$root/scripts/setup.sh"

deps=${VASK_WINDOWS_DEPS:-$("$root/scripts/third-party.sh" windows)}
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVASK_WINDOWS_DEPS="$deps" "$@"
read -r -a targets <<<"${VASK_WINDOWS_TARGETS:-vask-ci}"
cmake --build "$build_dir" -j"${VASK_WINDOWS_JOBS:-2}" --target "${targets[@]}"
