#!/usr/bin/env bash
# Installs the Debian packages the project needs to build and test.
# As root it runs apt-get itself; otherwise it prints the command and stops.
set -euo pipefail

# tmux runs the terminal end-to-end tests (the progress line seen on a real screen).
packages=(cmake g++ make pkg-config libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
          libidn2-dev libgtest-dev ca-certificates git python3 openssl tmux
          clang-14 libclang-rt-14-dev)
# The URL tests compare with Node's URL class; any node on the PATH will do.
command -v node >/dev/null 2>&1 || packages+=(nodejs)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed'; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi
cmd="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && $cmd" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
