#!/usr/bin/env bash
# Cross-builds the Windows program, vask-ci.exe, with mingw-w64.
#
#   scripts/build-windows.sh [BUILD_DIR] [CMAKE_ARGUMENTS...]
#
# BUILD_DIR defaults to build-windows/ in the checkout and may be anywhere;
# the arguments after it go to CMake's configure step (-DVASK_SERVICE_HOST=...).
# The libraries come from scripts/windows-deps.sh, built once per machine.
# VASK_WINDOWS_DEPS, when set, names a prefix made by windows-deps.sh to use
# as it is (the script is not run). VASK_WINDOWS_TARGETS names the targets to
# build (default: vask-ci; vask_unit_tests builds the unit tests).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${1:-$root/build-windows}
if [ "$#" -gt 0 ]; then shift; fi

packages=(cmake make pkg-config perl dpkg-dev nlohmann-json3-dev ca-certificates
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          mingw-w64-tools wine wine64)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  cmd="apt-get install -y --no-install-recommends ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && $cmd" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

deps=${VASK_WINDOWS_DEPS:-$("$root/scripts/windows-deps.sh")}
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DVASK_WINDOWS_DEPS="$deps" "$@"
read -r -a targets <<<"${VASK_WINDOWS_TARGETS:-vask-ci}"
cmake --build "$build_dir" -j"${VASK_WINDOWS_JOBS:-2}" --target "${targets[@]}"
