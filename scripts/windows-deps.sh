#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (OpenSSL, curl, libidn2,
# GoogleTest) from Debian's source packages with the mingw-w64 cross compiler,
# and installs them into a prefix outside the checkout. The prefix is keyed by
# the source package versions, the compiler version and this script's hash, so
# only the first run on a machine pays for the build.
#
# Prints the prefix on standard output; progress goes to standard error.
# Environment: VASK_WINDOWS_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/vask-windows).
set -euo pipefail

host=x86_64-w64-mingw32
cache=${VASK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vask-windows}
mkdir -p "$cache"
script_hash=$(sha256sum "${BASH_SOURCE[0]}" | cut -c1-16)
packages=(openssl curl libidn2 googletest)

log() { echo "windows-deps: $*" >&2; }

# The source packages come from the machine's own configured Debian sources,
# fetched (newest fetchable version first) by the third-party script, which
# shares its source cache with this one.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t fetched < <("$here/third-party.sh" --sources-only windows)
if [ "${#fetched[@]}" -ne $((${#packages[@]} + 1)) ]; then
  log "the source packages could not be fetched"
  exit 1
fi
sources_dir=${fetched[0]}
versions=("${fetched[@]:1}")
json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
cc_version=$("$host-gcc-posix" -dumpfullversion)
key=$(printf '%s\n' "${versions[@]}" "nlohmann-json3-dev=$json_version" \
        "gcc=$cc_version" "script=$script_hash" | sha256sum | cut -c1-16)
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building ${versions[*]} into $prefix (first run on this machine)"
started=$(date +%s)
rm -rf "$prefix" "$prefix.src"
mkdir -p "$prefix.src"
cd "$prefix.src"
for pv in "${versions[@]}"; do
  p=${pv%%=*} v=${pv#*=}
  dpkg-source --no-check -x "$sources_dir/${p}_${v#*:}.dsc" "$p-${v#*:}" >&2
done

# Everything here runs at the lowest priority: the cores are shared.
run() { nice -n 19 "$@" >&2; }
jobs=${VASK_WINDOWS_JOBS:-2}

# No configuration file is read at run time: OpenSSL's default location would
# be a path on the current drive that any user could create.
log "OpenSSL"
(cd openssl-*/ &&
  run ./Configure mingw64 --cross-compile-prefix=$host- no-shared no-tests no-engine \
      no-module no-legacy no-autoload-config --prefix="$prefix" --libdir=lib &&
  run make -j"$jobs" build_libs &&
  run make install_dev)

cmake_cross=(-G "Unix Makefiles"
             -DCMAKE_SYSTEM_NAME=Windows
             -DCMAKE_C_COMPILER=$host-gcc-posix
             -DCMAKE_CXX_COMPILER=$host-g++-posix
             -DCMAKE_RC_COMPILER=$host-windres
             -DCMAKE_FIND_ROOT_PATH="$prefix"
             -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
             -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
             -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
             -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
             -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX="$prefix"
             -DBUILD_SHARED_LIBS=OFF)

log "curl"
(cd curl-*/ &&
  run cmake -S . -B build-win "${cmake_cross[@]}" \
      -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
      -DHTTP_ONLY=ON -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF \
      -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
      -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF &&
  run cmake --build build-win -j"$jobs" &&
  run cmake --install build-win)

log "libidn2"
(cd libidn2-*/ &&
  run ./configure --host=$host --prefix="$prefix" --disable-shared --enable-static \
      --with-included-unistring --disable-nls --disable-doc --disable-gtk-doc \
      --disable-valgrind-tests --without-libiconv-prefix &&
  run make -j"$jobs" -C gl &&
  run make -j"$jobs" -C unistring &&
  run make -j"$jobs" -C lib &&
  run make -C lib install &&
  install -d "$prefix/lib/pkgconfig" &&
  install -m 644 libidn2.pc "$prefix/lib/pkgconfig/")

log "GoogleTest"
(cd googletest-*/ &&
  run cmake -S . -B build-win "${cmake_cross[@]}" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF &&
  run cmake --build build-win -j"$jobs" &&
  run cmake --install build-win)

# nlohmann json is header-only: the Debian package's headers and CMake
# package, placed in the prefix so the cross build finds them there.
log "nlohmann json"
install -d "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

printf '%s\n' "${versions[@]}" "nlohmann-json3-dev=$json_version" "gcc=$cc_version" \
  "script=$script_hash" "built in $(( $(date +%s) - started )) s" >"$prefix/.complete"
rm -rf "$prefix.src"
log "done in $(( $(date +%s) - started )) s"
echo "$prefix"
