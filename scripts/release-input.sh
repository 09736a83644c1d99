#!/usr/bin/env bash
# Prints one of the release inputs CMake wrote to a configured build tree
# (cmake/ReleaseInputs.cmake lists them):
#
#   scripts/release-input.sh BUILD_DIR KEY      e.g. KEY=VASK_VERSION
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: scripts/release-input.sh BUILD_DIR KEY" >&2
  exit 2
fi
inputs=$1/release-inputs.env
if [ ! -f "$inputs" ]; then
  echo "release-input.sh: no $inputs (not a build tree configured by CMake)" >&2
  exit 1
fi
if ! grep -q "^$2=" "$inputs"; then
  echo "release-input.sh: $inputs names no $2" >&2
  exit 1
fi
# The file only assigns quoted values; read in this process, it leaves the
# caller's variables alone.
# shellcheck source=/dev/null
. "$inputs"
printf '%s\n' "${!2}"
