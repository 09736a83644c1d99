#!/usr/bin/env bash
# Makes a release from the checkout as it is:
#
#   scripts/release.sh [OUT_DIR] [CMAKE_ARGUMENTS...]
#
# OUT_DIR (default dist/ in the checkout; any directory) receives
#   vask-ci-<version>-linux-x86_64.tar.gz    the self-contained Linux program
#   vask-ci-<version>-linux-aarch64.tar.gz   the same for arm64
#   vask-ci-<version>-windows-x86_64.zip     the Windows program
#   vask-ci_<version>_amd64.deb              the Debian package (scripts/release-deb.sh)
#   SHA256SUMS                               over those four, for sha256sum -c
# and beside them the debug information of each stripped executable
# (vask-ci-<version>-linux-x86_64.debug, vask-ci-<version>-linux-aarch64.debug,
# vask-ci-<version>-windows-x86_64.exe.debug, and the package's own). Each archive holds one top directory of its own
# name with the program, README.md, LICENSES/ (the full license texts of
# every piece of third-party code linked in) and sbom.spdx.json (what is
# inside, SPDX 2.3). The arguments after OUT_DIR go to every CMake configure
# step (-DVASK_SERVICE_HOST=..., -DVASK_ROOT_CERTS=...).
#
# The result depends on the sources and the libraries, not on where the
# checkout is, when it is made, the umask, the time zone or the locale:
# SOURCE_DATE_EPOCH (default: the last commit's time) stands for every time
# written, and the builds map their paths to fixed names.
#
# The build trees go to $VASK_RELEASE_BUILD (default build-release/ in the
# checkout), never into OUT_DIR. The version is the CMake project's, as the
# Linux tree's configure step writes it down (scripts/release-input.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/release-env.sh"
out=${1:-$root/dist}
if [ "$#" -gt 0 ]; then shift; fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=${VASK_RELEASE_BUILD:-$root/build-release}
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${VASK_RELEASE_JOBS:-$(nproc)}

log() { echo "release: $*" >&2; }

# The Linux tree is configured first: its configure step writes down the
# version the released files are named with.
# configure_linux ARCH [CMAKE_ARGUMENTS...]: the tree $work/linux-ARCH, for
# the libraries of `scripts/third-party.sh linux-ARCH`.
configure_linux() {
  local arch=$1 prefix
  shift
  prefix=$("$root/scripts/third-party.sh" "linux-$arch")
  configure_afresh "$work/linux-$arch"
  cmake -S "$root" -B "$work/linux-$arch" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVASK_SELF_CONTAINED_PREFIX="$prefix" -DVASK_BUILD_TESTS=OFF "$@" >&2
}
configure_linux x86_64 "$@"
version=$("$root/scripts/release-input.sh" "$work/linux-x86_64" VASK_VERSION)

linux_name=vask-ci-$version-linux-x86_64
arm64_name=vask-ci-$version-linux-aarch64
windows_name=vask-ci-$version-windows-x86_64
deb_name=vask-ci_${version}_amd64.deb
rm -f "$out/$linux_name.tar.gz" "$out/$linux_name.debug" \
      "$out/$arm64_name.tar.gz" "$out/$arm64_name.debug" \
      "$out/$windows_name.zip" "$out/$windows_name.exe.debug" "$out/SHA256SUMS"

# stage NAME BUILD_DIR PROGRAM OBJCOPY STRIP DEBUG_FILE
# Splits PROGRAM's debug information into OUT_DIR/DEBUG_FILE, and stages the
# stripped program, linked to that file by name and checksum, with the README,
# the license texts and the inventory in $work/stage/NAME.
stage() {
  local name=$1 build_dir=$2 program=$3 objcopy=$4 strip=$5 debug_file=$6
  local dir=$work/stage/$name exe
  exe=$(basename "$program")
  rm -rf "$dir"
  mkdir -p "$dir/LICENSES"
  "$objcopy" --only-keep-debug "$program" "$out/$debug_file"
  chmod 644 "$out/$debug_file"
  "$strip" --strip-all -o "$dir/$exe" "$program"
  (cd "$out" && "$objcopy" --add-gnu-debuglink="$debug_file" "$dir/$exe")
  cp "$root/README.md" "$dir/README.md"
  python3 "$root/scripts/release-sbom.py" "$build_dir" "$dir/$exe" "$name" "$version" "$dir/LICENSES" \
    >"$dir/sbom.spdx.json"
}

log "the Linux program ($linux_name)"
cmake --build "$work/linux-x86_64" -j "$jobs" --target vask-ci >&2
stage "$linux_name" "$work/linux-x86_64" "$work/linux-x86_64/vask-ci" objcopy strip "$linux_name.debug"
python3 "$root/scripts/release-archive.py" "$out/$linux_name.tar.gz" "$work/stage/$linux_name" vask-ci

log "the Linux program for arm64 ($arm64_name)"
configure_linux aarch64 "$@"
cmake --build "$work/linux-aarch64" -j "$jobs" --target vask-ci >&2
stage "$arm64_name" "$work/linux-aarch64" "$work/linux-aarch64/vask-ci" \
  aarch64-linux-gnu-objcopy aarch64-linux-gnu-strip "$arm64_name.debug"
python3 "$root/scripts/release-archive.py" "$out/$arm64_name.tar.gz" "$work/stage/$arm64_name" vask-ci

log "the Windows program ($windows_name)"
configure_afresh "$work/windows"
VASK_WINDOWS_TARGETS=vask-ci VASK_WINDOWS_JOBS=$jobs \
  "$root/scripts/build-windows.sh" "$work/windows" "$@" >&2
stage "$windows_name" "$work/windows" "$work/windows/vask-ci.exe" \
  x86_64-w64-mingw32-objcopy x86_64-w64-mingw32-strip "$windows_name.exe.debug"
python3 "$root/scripts/release-archive.py" "$out/$windows_name.zip" "$work/stage/$windows_name" vask-ci.exe

log "the Debian package ($deb_name)"
rm -f "$out/$deb_name"
deb=$("$root/scripts/release-deb.sh" "$out" "$@")
if [ ! -f "$deb" ] || [ "$(realpath "$deb")" != "$(realpath "$out/$deb_name")" ]; then
  log "scripts/release-deb.sh made '$deb', not $out/$deb_name"
  exit 1
fi
released=("$linux_name.tar.gz" "$arm64_name.tar.gz" "$windows_name.zip" "$deb_name")

(cd "$out" && sha256sum "${released[@]}" >SHA256SUMS)
log "done: $out"
(cd "$out" && ls -l "${released[@]}" SHA256SUMS) >&2
