#!/usr/bin/env bash
# Sets up, builds and shows the tool at work against the local stand-in CI
# service: a run of repository vask/demo watched to its end, its logs
# followed, its artifacts downloaded, a job's whole log saved, the runner
# environments, and one JSON document. Takes about half a minute once built.
# Usage: scripts/demo.sh [build-dir]
#        scripts/demo.sh --windows [build-dir]   (the Windows program, under wine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
windows=
if [ "${1:-}" = "--windows" ]; then
  windows=1
  shift
fi
"$root/scripts/setup.sh"
if [ -n "$windows" ]; then
  build=${1:-"$root/build-windows"}
  VASK_WINDOWS_TARGETS="vask-ci-e2e vask_test_certs" "$root/scripts/build-windows.sh" "$build"
  # A wine prefix of the build's own, made before the first command so that
  # wine's notes about making it stay out of the demo.
  export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
  wine cmd /c exit </dev/null >/dev/null 2>&1
  program=(wine "$build/vask-ci-e2e.exe")
  shown=vask-ci-e2e.exe
else
  build=${1:-"$root/build"}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j 2 --target vask-ci vask-ci-e2e vask_test_certs
  program=("$build/vask-ci-e2e")
  shown=vask-ci-e2e
fi

work=$(mktemp -d)
standin_pid=
cleanup() {
  if [ -n "$standin_pid" ]; then kill "$standin_pid" 2>/dev/null || true; wait "$standin_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in prints its port once it listens; it is a proxy that serves
# https://ci.vask.test/ with a certificate from the build's test CA. The
# scenario moves the run on by one step with each status or logs request.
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

# Files the tool writes land in a scratch directory, named relative to it.
mkdir "$work/scratch"
cd "$work/scratch"

# Runs the tool as the parent vask program would: the token as JSON on
# standard input. The command line is shown first, the exit status after.
run() {
  echo "\$ $shown $*"
  status=0
  echo '{"token":"demo-token"}' |
    env -u http_proxy -u HTTP_PROXY -u https_proxy -u ALL_PROXY -u all_proxy -u NO_PROXY -u no_proxy \
      HTTPS_PROXY="http://127.0.0.1:$port" "${program[@]}" "$@" || status=$?
  echo "(exit status $status)"
  echo
}
# Runs a plain shell command line, shown as it is typed.
shell() {
  echo "\$ $1"
  eval "$1"
  echo
}

echo "Each command gets the token {\"token\":\"demo-token\"} on standard input."
echo
run status --repo vask/demo --watch --interval 2
run logs --repo vask/demo --follow
run download --repo vask/demo --dir artifacts
shell 'find artifacts -type f | sort | xargs wc -c'
run logs --repo vask/demo --job 1 --output build.log
shell 'cat build.log'
run environments
run status --repo vask/demo --json

echo "Requests the stand-in service received:"
python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    if r["type"] == "request":
        print("  %s %s" % (r["method"], r["target"]))
' "$work/requests.jsonl"
