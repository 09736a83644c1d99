#!/usr/bin/env bash
# Builds the benchmark variant, starts a local HTTPS server and prints the
# table of figures. See bench/README.md.
#
# usage: bench/run.sh [--rounds N] [--runs N] [--pairs N] [--figures 1,3,4,5,6,7]
#                     [--also LABEL=SOURCE:PREFIX]...
#        bench/run.sh --serve    set up and keep the server running until ^C
# --also builds vask-ci-bench of another checkout SOURCE with the libraries of
# PREFIX (a prefix of scripts/third-party.sh, e.g. of an older version) into
# <build>/also-LABEL and measures it beside this checkout's build in the same
# rounds; its rows carry [LABEL].
# environment: VASK_BENCH_BUILD  build and scratch folder (default build-bench;
#                                 it must sit on the disk being measured)
#              VASK_BENCH_PORT   loopback port (default 47443)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VASK_BENCH_BUILD:-"$root/build-bench"}
port=${VASK_BENCH_PORT:-47443}
api_path=/user/settings/actions/runners/vask-ci/api/ci/
data="$build/data"
pki="$data/pki"
run="$data/nginx"

# The options of bench.py pass through, but for --also, whose builds are
# made here.
bench_args=() also=() figures=
while [ $# -gt 0 ]; do
  case "$1" in
    --also)
      spec=${2:?--also needs LABEL=SOURCE:PREFIX} label=${spec%%=*} rest=${spec#*=}
      if [ "$label" = "$spec" ] || [ -z "$label" ] || [ "${rest%%:*}" = "$rest" ] || [[ ! "$label" =~ ^[A-Za-z0-9_.+-]+$ ]]; then
        echo "bench: --also takes LABEL=SOURCE:PREFIX (label of letters, digits, _.+-), not $spec" >&2
        exit 2
      fi
      also+=("$label" "${rest%%:*}" "${rest#*:}")
      shift 2 ;;
    --figures) figures=${2:-}; bench_args+=("$1" "${2:-}"); shift 2 ;;
    *) bench_args+=("$1"); shift ;;
  esac
done

"$root/bench/setup.sh"

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "bench: port $port is in use; set VASK_BENCH_PORT to a free one" >&2
  exit 1
fi

# A throwaway CA and a server certificate for 127.0.0.1, renewed when close to
# expiry. The tool trusts the public bundle plus this CA, so its start-up pays
# for a realistic set of roots.
mkdir -p "$pki"
if ! openssl x509 -checkend 86400 -noout -in "$pki/server.pem" >/dev/null 2>&1; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
    -keyout "$pki/ca.key" -out "$pki/ca.pem" -subj "/CN=vask-ci bench throwaway CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$pki/server.key" -out "$pki/server.csr" -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
    > "$pki/server.ext"
  openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
    -days 30 -extfile "$pki/server.ext" -out "$pki/server.pem" 2>/dev/null
fi
cat /etc/ssl/certs/ca-certificates.crt "$pki/ca.pem" > "$pki/roots.pem.new"
if cmp -s "$pki/roots.pem.new" "$pki/roots.pem"; then rm "$pki/roots.pem.new"; else mv "$pki/roots.pem.new" "$pki/roots.pem"; fi

# The program is measured as it ships: the self-contained build.
prefix=$("$root/scripts/third-party.sh" linux-x86_64)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_BUILD_TESTS=OFF \
  -DVASK_SELF_CONTAINED_PREFIX="$prefix" \
  -DVASK_BUILD_BENCH=ON -DVASK_BENCH_PORT="$port" -DVASK_BENCH_ROOT_CERTS="$pki/roots.pem" >/dev/null
cmake --build "$build" -j2 --target vask-ci-bench bare_download
for ((i = 0; i < ${#also[@]}; i += 3)); do
  label=${also[i]} source=${also[i + 1]} other_prefix=${also[i + 2]}
  cmake -S "$source" -B "$build/also-$label" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVASK_BUILD_TESTS=OFF \
    -DVASK_SELF_CONTAINED_PREFIX="$other_prefix" \
    -DVASK_BUILD_BENCH=ON -DVASK_BENCH_PORT="$port" -DVASK_BENCH_ROOT_CERTS="$pki/roots.pem" >/dev/null
  cmake --build "$build/also-$label" -j2 --target vask-ci-bench
  bench_args+=(--also "$label=$build/also-$label/vask-ci-bench")
done

# The start-up figure alone needs neither the data nor the server.
if [ "$figures" = 7 ]; then
  exec python3 "$root/bench/bench.py" --build "$build" --data "$data" --run-dir "$run" \
    --port "$port" --api-path "$api_path" "${bench_args[@]}"
fi

echo "bench: writing data into $data/www (about 1.6 GiB, kept between runs)" >&2
python3 "$root/bench/make_data.py" "$data/www" "https://127.0.0.1:$port$api_path"

mkdir -p "$run/tmp"
user_line="# not root: the worker runs as the invoking user"
[ "$(id -u)" -eq 0 ] && user_line="user root;"
sed -e "s|@USER_LINE@|$user_line|" -e "s|@RUN@|$run|g" -e "s|@PKI@|$pki|g" -e "s|@WWW@|$data/www|g" \
    -e "s|@PORT@|$port|g" -e "s|@API_PATH@|$api_path|g" "$root/bench/nginx.conf.in" > "$run/nginx.conf"
: > "$run/access.log"
nginx -e "$run/error.log" -p "$run" -c "$run/nginx.conf"
stop_server() { [ -s "$run/nginx.pid" ] && kill -QUIT "$(cat "$run/nginx.pid")" 2>/dev/null || true; }
trap stop_server EXIT

if [ "${bench_args[0]:-}" = "--serve" ]; then
  echo "bench: serving https://127.0.0.1:$port$api_path (roots $pki/roots.pem); ^C stops" >&2
  sleep infinity &
  wait $! || true
  exit 0
fi

python3 "$root/bench/bench.py" --build "$build" --data "$data" --run-dir "$run" \
  --port "$port" --api-path "$api_path" "${bench_args[@]}"
