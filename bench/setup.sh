#!/usr/bin/env bash
# Installs what the benchmark needs beyond the project's own build packages:
# the HTTPS server, the reference tools and the timers. As root it runs
# apt-get itself; otherwise it prints the command and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

packages=(nginx hyperfine jq time curl openssl python3 coreutils)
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
  echo "Missing packages for the benchmark. Run as root:" >&2
  echo "  apt-get update && $cmd" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The package's own service is not started here; bench/run.sh runs nginx with
# its own configuration on a loopback port.
apt-get install -y -qq --no-install-recommends "${missing[@]}"
