#!/usr/bin/env bash
# Sets up, builds and shows the tool at work against the local stand-in CI
# service. Usage: scripts/demo.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target vask-ci vask-ci-e2e vask_test_certs

work=$(mktemp -d)
standin_pid=
cleanup() {
  if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in prints its port once it listens; it is a proxy that serves
# https://ci.vask.test/ with a certificate from the build's test CA.
python3 "$root/tests/standin/standin.py" \
  --scenario "$root/tests/standin/scenarios/demo.json" \
  --log "$work/requests.jsonl" \
  --cert "$build/test-certs/server.pem" --key "$build/test-certs/server.key" \
  --lifetime 120 >"$work/port" &
standin_pid=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
port=$(head -n 1 "$work/port")
[ -n "$port" ] || { echo "the stand-in service did not start" >&2; exit 1; }

run() {
  echo "\$ echo '{\"token\":\"demo-token\"}' | vask-ci-e2e $*"
  status=0
  echo '{"token":"demo-token"}' |
    env -u http_proxy -u HTTP_PROXY -u https_proxy -u ALL_PROXY -u all_proxy -u NO_PROXY -u no_proxy \
      HTTPS_PROXY="http://127.0.0.1:$port" "$build/vask-ci-e2e" "$@" || status=$?
  echo "(exit status $status)"
  echo
}

"$build/vask-ci" --help
echo
run environments
run environments --json
echo "Requests the stand-in service received:"
python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    if r["type"] == "request":
        print("  %s %s" % (r["method"], r["target"]))
' "$work/requests.jsonl"
