#!/usr/bin/env bash
# Prints the release version, the VERSION of the CMake project, so that file
# names and package fields come from the sources and never from the clock.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^project(vask_ci VERSION \([0-9][0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
if [ -z "$version" ]; then
  echo "project-version.sh: no VERSION in the project() line of CMakeLists.txt" >&2
  exit 1
fi
echo "$version"
