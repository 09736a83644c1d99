#!/usr/bin/env bash
# Installs what the benchmark needs beyond the project's own build packages:
# the HTTPS server, the reference tools and the timers. As root it runs
# apt-get itself; otherwise it prints the command and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

"$root/scripts/install-packages.sh" "the benchmark" nginx hyperfine jq time curl openssl python3 coreutils
