#!/usr/bin/env bash
# Builds the third-party libraries that are linked into the shipped programs
# from Debian's source packages, as static libraries in a prefix outside the
# checkout, and prints the prefix on standard output (progress goes to
# standard error).
#
#   scripts/third-party.sh linux-x86_64|linux-aarch64|windows
#   scripts/third-party.sh --sources-only linux-x86_64|linux-aarch64|windows
#
# With --sources-only it fetches the source packages and stops, printing the
# directory that holds their .dsc files and then a "package=version" line
# each, for a build that unpacks them itself.
#
# linux-x86_64, linux-aarch64:
#          a whole static toolchain for programs that need no file of the
#          machine, for that processor: musl (the C library), libunwind,
#          libc++abi and libc++ from
#          llvm-toolchain-16 built with clang-16 for that musl, mimalloc as
#          the allocator in place of musl's (lib/mimalloc.o), then OpenSSL,
#          curl (HTTP only, OpenSSL backend), libidn2 with its own copy of
#          libunistring and GoogleTest for the tests, all static and
#          position-independent, with the hardening flags of the program
#          (stack protector, stack clash protection on x86-64, control-flow
#          protection: CET on x86-64, return-address signing and branch
#          target identification on arm64; automatic variables zeroed; musl
#          has no fortified functions, libc++ checks its preconditions
#          instead). bin/<arch>-linux-musl-clang and -clang++ in the prefix
#          compile and link against it; cmake/musl-static.cmake uses them.
#          The Linux kernel's headers come from the machine's linux-libc-dev
#          (linux-libc-dev-arm64-cross for arm64), nlohmann json's headers
#          from nlohmann-json3-dev. Programs for arm64 are linked by the
#          machine's binutils-aarch64-linux-gnu and run under qemu-user.
# windows: the same three cross-compiled with mingw-w64, plus GoogleTest and
#          nlohmann json's headers for the Windows tests.
#
# The source packages come from the machine's own configured Debian sources:
# scripts/deb-src-entries.py turns its deb entries into deb-src entries in a
# private apt directory, so the machine's apt state is left as it is and the
# newest version the machine would install is the one built. A version whose
# source cannot be fetched (an index that names a .dsc the archive no longer
# has) is skipped with a warning for the next newest one.
#
# The prefix, <cache>/<target>-<key>, is keyed by the versions built, the
# compiler and this script, so only the first run on a machine pays for the
# build. It holds manifest.tsv (package, Debian version, upstream version,
# SPDX license) and licenses/<package>/ (the full texts). Runs for the same
# target wait for each other on a lock instead of removing each other's work.
#
# Environment: VASK_THIRD_PARTY_CACHE (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/vask-third-party), VASK_THIRD_PARTY_JOBS
# (default 2).
set -euo pipefail

sources_only=
if [ "${1:-}" = --sources-only ]; then
  sources_only=1
  shift
fi
target=${1:-}
case "$target" in
  linux-x86_64 | linux-aarch64 | windows) ;;
  *) echo "usage: $0 linux-x86_64|linux-aarch64|windows" >&2; exit 2 ;;
esac
# The processor of a Linux target, and the target triple its compilers take.
arch= triple=
if [ "$target" != windows ]; then
  arch=${target#linux-}
  triple=$arch-linux-musl
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cache=${VASK_THIRD_PARTY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vask-third-party}
mkdir -p "$cache"
hardening_flags=$here/../cmake/hardening-flags.txt
script_hash=$(cat "${BASH_SOURCE[0]}" "$here/deb-src-entries.py" "$here"/patches/* "$hardening_flags" |
              sha256sum | cut -c1-16)
jobs=${VASK_THIRD_PARTY_JOBS:-2}

log() { echo "third-party ($target): $*" >&2; }
# Everything here runs at the lowest priority: the cores are shared.
run() { nice -n 19 "$@" >&2; }

if [ -n "$arch" ]; then
  packages=(musl llvm-toolchain-16 mimalloc openssl curl libidn2 googletest)
else
  packages=(openssl curl libidn2 googletest)
fi

# --- Source packages, from the machine's own sources -----------------------
# The private apt directory and the downloaded sources are shared by both
# targets; one lock guards them.
apt_dir=$cache/apt
sources_dir=$cache/sources
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d" "$sources_dir"
apt_opts=(-o "Dir::Etc::SourceList=/dev/null"
          -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir"
          -o "Dir::Cache::archives=$apt_dir/archives"
          -o "APT::Sandbox::User=root")

# Newest first, by Debian's own version order.
sort_versions() {
  local sorted=() v i
  while read -r v; do
    [ -n "$v" ] || continue
    for ((i = 0; i < ${#sorted[@]}; i++)); do
      if dpkg --compare-versions "$v" gt "${sorted[i]}"; then break; fi
    done
    sorted=("${sorted[@]:0:i}" "$v" "${sorted[@]:i}")
  done
  printf '%s\n' "${sorted[@]}"
}

# Prints "package=version" for each package, fetching into $sources_dir the
# newest source that can be fetched.
fetch_sources() {
  python3 "$here/deb-src-entries.py" >"$apt_dir/sources.list.d/deb-src.sources.new"
  mv "$apt_dir/sources.list.d/deb-src.sources.new" "$apt_dir/sources.list.d/deb-src.sources"
  if ! apt-get "${apt_opts[@]}" -qq update >&2; then
    log "warning: some source indexes could not be refreshed; using what is there"
  fi
  local p v dsc found
  for p in "${packages[@]}"; do
    found=
    while read -r v; do
      dsc=${p}_${v#*:}.dsc
      if [ -f "$sources_dir/$dsc.fetched" ] ||
         (cd "$sources_dir" && apt-get "${apt_opts[@]}" -qq --download-only source "$p=$v" </dev/null >&2 &&
          touch "$dsc.fetched"); then
        found=$v
        break
      fi
      log "warning: the source of $p $v cannot be fetched; trying the next newest version"
    done < <(apt-cache "${apt_opts[@]}" showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort_versions)
    if [ -z "$found" ]; then
      log "no source of $p can be fetched (index in $apt_dir)"
      return 1
    fi
    echo "$p=$found"
  done
}

exec 8>"$cache/sources.lock"
flock 8
mapfile -t versions < <(fetch_sources)
flock -u 8
if [ "${#versions[@]}" -ne "${#packages[@]}" ]; then
  exit 1
fi
if [ -n "$sources_only" ]; then
  printf '%s\n' "$sources_dir" "${versions[@]}"
  exit 0
fi

json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
if [ -n "$arch" ]; then
  # Besides clang itself (whose compiler headers the prefix copies), the
  # kernel's headers, and the linker.
  if [ "$arch" = x86_64 ]; then
    uapi_package=linux-libc-dev uapi_dir=/usr/include uapi_asm_dir=/usr/include/x86_64-linux-gnu/asm
  else
    uapi_package=linux-libc-dev-arm64-cross uapi_dir=/usr/$arch-linux-gnu/include
    uapi_asm_dir=$uapi_dir/asm
  fi
  linker=$(command -v "$arch-linux-gnu-ld.bfd")
  key_lines=("${versions[@]}" "clang=$(dpkg-query -W -f='${Version}' clang-16)"
             "$uapi_package=$(dpkg-query -W -f='${Version}' "$uapi_package")"
             "linker=$("$linker" --version | head -n 1)")
else
  cc=x86_64-w64-mingw32-gcc-posix cxx=x86_64-w64-mingw32-g++-posix
  key_lines=("${versions[@]}" "gcc=$("$cc" -dumpfullversion)")
fi
key_lines+=("nlohmann-json3-dev=$json_version" "script=$script_hash")
key=$(printf '%s\n' "${key_lines[@]}" | sha256sum | cut -c1-16)
prefix=$cache/$target-$key

# --- The build, one per prefix at a time ------------------------------------
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building ${versions[*]} into $prefix (first run on this machine)"
started=$(date +%s)
rm -rf "$prefix" "$prefix.src"
mkdir -p "$prefix.src"
cd "$prefix.src"
# Times each piece of the build, for the log and the record in .complete.
timings=()
timed() {
  local name=$1 t0
  shift
  t0=$(date +%s)
  "$@"
  timings+=("$name: $(( $(date +%s) - t0 )) s")
  log "$name done in $(( $(date +%s) - t0 )) s"
}

# llvm-toolchain-16's source is all of LLVM (140,000 files); only the three
# runtimes, the runtimes' CMake project, the CMake modules they read and of
# compiler-rt its builtins, its start files (crt) and the CMake files its
# configuration reads (its own modules, and the lists of include/, tools/ and
# scudo's fuzz/, which it always enters) are unpacked, without tests,
# benchmarks and documentation, and of Debian's patches those whose every
# file is unpacked are applied (in the order of the series). The rest change
# other parts of LLVM: tests, documentation, script interpreters, the
# sanitizers, clang's and lldb's build.
unpack_llvm_runtimes() {
  local dsc=$1 dir=$2 orig debian_tar top patch files f
  orig=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.orig\.tar\.xz\)$/\1/p' "$dsc" | head -n 1)
  debian_tar=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(.*\.debian\.tar\.xz\)$/\1/p' "$dsc" | head -n 1)
  # The tarball's one top directory is named after it, as in Debian's
  # llvm-toolchain tarballs.
  top=${orig%.orig.tar.xz}
  mkdir -p "$dir"
  tar -xJf "$sources_dir/$orig" -C "$dir" --strip-components=1 --wildcards \
      --exclude='*/test/*' --exclude='*/benchmarks/*' --exclude='*/docs/*' \
      "$top/LICENSE.TXT" "$top/runtimes/*" "$top/cmake/*" "$top/llvm/cmake/*" \
      "$top/libunwind/*" "$top/libcxxabi/*" "$top/libcxx/*" \
      "$top/compiler-rt/CMakeLists.txt" "$top/compiler-rt/LICENSE.TXT" "$top/compiler-rt/cmake/*" \
      "$top/compiler-rt/include/CMakeLists.txt" "$top/compiler-rt/tools/*/CMakeLists.txt" \
      "$top/compiler-rt/tools/CMakeLists.txt" "$top/compiler-rt/lib/CMakeLists.txt" \
      "$top/compiler-rt/lib/scudo/standalone/fuzz/CMakeLists.txt" \
      "$top/compiler-rt/lib/builtins/*" "$top/compiler-rt/lib/crt/*"
  tar -xJf "$sources_dir/$debian_tar" -C "$dir"
  while read -r patch _; do
    case "$patch" in '' | '#'*) continue ;; esac
    files=$(sed -n 's/^+++ [^/]*\/\([^[:space:]]*\).*/\1/p' "$dir/debian/patches/$patch")
    for f in $files; do
      [ -f "$dir/$f" ] || continue 2
    done
    patch -d "$dir" -p1 -s --no-backup-if-mismatch <"$dir/debian/patches/$patch" >&2
    log "applied $patch"
  done <"$dir/debian/patches/series"
}

unpack() {
  local pv p v
  for pv in "${versions[@]}"; do
    p=${pv%%=*} v=${pv#*=}
    if [ "$p" = llvm-toolchain-16 ]; then
      unpack_llvm_runtimes "$sources_dir/${p}_${v#*:}.dsc" "$p"
    else
      dpkg-source --no-check -x "$sources_dir/${p}_${v#*:}.dsc" "$p" >&2
    fi
  done
}
timed unpacking unpack

# OpenSSL's built-in directories: where it would look for its configuration
# file, engines and provider modules, and its default certificate store. The
# program reads none of them (no configuration is loaded, no engine or module
# is built in, it trusts only its own embedded roots), but the paths are
# compiled in all the same, so they are fixed places only an administrator
# can write, never the prefix: the prefix is a path in the builder's cache,
# which would make the program depend on who built it where, and on Windows a
# path such as /home/me/.cache/... means \home\me\.cache\... on the current
# drive, a place any user may create and fill. Linux takes Debian's own
# directories, Windows OpenSSL's default for Windows builds (its mingw
# configuration would name the prefix). They are set on make's command line
# because Configure takes only POSIX paths, and install_dev writes to none of
# them.
if [ -n "$arch" ]; then
  openssl_dirs=(OPENSSLDIR=/usr/lib/ssl
                ENGINESDIR=/usr/lib/$arch-linux-gnu/engines-3
                MODULESDIR=/usr/lib/$arch-linux-gnu/ossl-modules)
else
  windows_ssl="C:/Program Files/Common Files/SSL"
  openssl_dirs=("OPENSSLDIR=$windows_ssl"
                "ENGINESDIR=$windows_ssl/engines-3"
                "MODULESDIR=$windows_ssl/ossl-modules")
fi

# Paths of the unpacked sources that a library writes into its objects
# (__FILE__, debug information) are made relative to the source directory.
# OpenSSL needs no map (it compiles by relative paths) and must get none: it
# records its compiler flags in the library.
source_map=-ffile-prefix-map=$PWD/=

if [ -n "$arch" ]; then
  # The protections of the program's own build (cmake/hardening-flags.txt):
  # the stack protector, the processor's control-flow protection (CET on
  # x86-64, pac-ret and BTI on arm64), stack clash protection where clang-16
  # has it (x86-64), and, as musl has no fortified functions
  # (_FORTIFY_SOURCE would do nothing), automatic variables start zeroed, so
  # a read of one never set cannot leak what the stack held before.
  hardening=(-O2 -fPIC)
  for kind in linux "$arch" musl; do
    read -r -a flags < <(sed -n "s/^$kind //p" "$hardening_flags")
    hardening+=("${flags[@]}")
  done
  export CFLAGS="${hardening[*]}" CXXFLAGS="${hardening[*]}"

  # The C library. Its own start-up code, which runs before the stack guard
  # is set, is built without the protector by musl's Makefile. No shared
  # library, and no musl-gcc wrapper: the prefix has its own, below.
  # On arm64 musl's assembly files carry no marking of their own, and the
  # linker marks a program as protected only when every object is: the
  # project's patch gives each function a landing pad, signs the return
  # addresses those files save, and marks the files (see the patch).
  log "musl"
  musl_build() (
    cd musl &&
    if [ "$arch" = aarch64 ]; then
      patch -p1 -s --no-backup-if-mismatch <"$here/patches/musl-aarch64-branch-protection.patch" >&2
    fi &&
    run ./configure --prefix="$prefix" --libdir="$prefix/lib" --includedir="$prefix/include" \
        --target="$triple" --disable-shared --disable-wrapper \
        CC="clang-16 --target=$triple" AR=llvm-ar-16 RANLIB=llvm-ranlib-16 \
        CFLAGS="$CFLAGS $source_map" &&
    run make -j"$jobs" &&
    run make install
  )
  timed musl musl_build

  # The kernel's interface headers (linux/, asm/, asm-generic/), which libc++
  # and OpenSSL include beside the C library's: those of the machine's
  # linux-libc-dev (or its arm64 cross package), as Debian's musl-dev uses
  # them.
  cp -r "$uapi_dir/linux" "$uapi_dir/asm-generic" "$prefix/include/"
  cp -r "$uapi_asm_dir" "$prefix/include/asm"

  # clang's resource directory in the prefix: clang-16's own headers
  # (stddef.h, the intrinsics), which are part of the compiler, and under
  # lib/linux the builtins and start files built below. Only there does the
  # clang of the prefix look for them, not in the machine's resource
  # directory, whose compiler-rt Debian built for glibc.
  resource_dir=$prefix/lib/clang/$(basename "$(clang-16 -print-resource-dir)")
  mkdir -p "$resource_dir"
  cp -r "$(clang-16 -print-resource-dir)/include" "$resource_dir/"

  # The compilers of the prefix: clang-16 with the prefix as its only system
  # root (no header or library of the machine, not even GCC's, which clang
  # would otherwise find), the prefix's resource directory, compiler-rt's
  # builtins and start files instead of libgcc, libunwind, and for C++ the
  # prefix's libc++ headers. What they link is static-pie (clang makes
  # position-independent code by default), so the probes of a configure
  # script run as the programs will. They find the prefix from their own
  # place, so no build records its path through them. The linker is the
  # machine's GNU ld for the processor.
  mkdir -p "$prefix/bin"
  for lang in c c++; do
    driver=clang-16 name=$triple-clang extra=
    if [ "$lang" = c++ ]; then
      driver=clang++-16 name=$triple-clang++
      extra=' -stdlib=libc++ -nostdinc++ -isystem "$prefix/include/c++/v1"'
    fi
    {
      echo '#!/bin/sh'
      echo "# $driver for programs on the musl and LLVM runtimes of this prefix."
      echo 'prefix=$(cd "$(dirname "$0")/.." && pwd)'
      echo 'unset LIBRARY_PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH'
      echo "exec $driver --target=$triple --sysroot=\"\$prefix\" --gcc-toolchain=\"\$prefix\" --ld-path=$linker \\"
      echo "  -resource-dir=\"\$prefix/${resource_dir#"$prefix/"}\" \\"
      echo "  -static-pie -rtlib=compiler-rt -unwindlib=libunwind$extra -Wno-unused-command-line-argument \"\$@\""
    } >"$prefix/bin/$name"
    chmod 755 "$prefix/bin/$name"
  done
  export PATH="$prefix/bin:$PATH" CC=$triple-clang CXX=$triple-clang++
  # Programs for another processor are built as for another system: CMake
  # then runs none of what it builds, and configure scripts are told the host.
  cross_cmake=() host_args=()
  if [ "$arch" != "$(uname -m)" ]; then
    cross_cmake=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$arch")
    host_args=(--host="$triple" --build="$(uname -m)-linux-gnu")
  fi

  # compiler-rt's builtins (the functions clang calls for what the processor
  # has no instruction for: 128-bit division, conversions, __cpu_model, ...)
  # and the start files it links (clang_rt.crtbegin, crtend), for musl, with
  # the hardening flags, its few assembly files too. Nothing else of
  # compiler-rt. They come before anything linked through the compilers of
  # the prefix, which link them into every program: the configure probes of
  # OpenSSL and curl, GoogleTest's and the program's builds. musl links no
  # program (the compiler runtime its configure looks for is linked into
  # libc.so only, which --disable-shared leaves out), and the builtins
  # include its headers, so it is built before them; libunwind and the C++
  # runtime compile their probes without linking. The configuration looks
  # for no LLVM of the machine (the find root is the prefix): it would read
  # the CMake package of whatever LLVM is installed, which only compiler-rt's
  # tests use.
  log "compiler-rt's builtins and start files"
  compiler_rt_build() (
    cd llvm-toolchain-16 &&
    run cmake -G "Unix Makefiles" -S compiler-rt -B build-compiler-rt "${cross_cmake[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DCOMPILER_RT_INSTALL_PATH="$resource_dir" \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
        -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)" \
        -DCMAKE_C_FLAGS="$CFLAGS $source_map" -DCMAKE_CXX_FLAGS="$CXXFLAGS $source_map" \
        -DCMAKE_ASM_FLAGS="$CFLAGS $source_map" \
        -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_ASM_FLAGS_RELEASE=-DNDEBUG \
        -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
        -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON -DCMAKE_C_COMPILER_TARGET="$triple" \
        -DCOMPILER_RT_BUILD_BUILTINS=ON -DCOMPILER_RT_BUILD_CRT=ON \
        -DCOMPILER_RT_BUILD_SANITIZERS=OFF -DCOMPILER_RT_BUILD_XRAY=OFF \
        -DCOMPILER_RT_BUILD_LIBFUZZER=OFF -DCOMPILER_RT_BUILD_PROFILE=OFF \
        -DCOMPILER_RT_BUILD_MEMPROF=OFF -DCOMPILER_RT_BUILD_ORC=OFF \
        -DCOMPILER_RT_BUILD_GWP_ASAN=OFF -DCOMPILER_RT_INCLUDE_TESTS=OFF &&
    run cmake --build build-compiler-rt -j"$jobs" &&
    run cmake --install build-compiler-rt
  )
  timed "compiler-rt's builtins and start files" compiler_rt_build
  # The link of a program through the compilers of the prefix names these
  # three, as installed here, and none of the machine's.
  link=$("$CC" -### -x c /dev/null -o /dev/null 2>&1 | tail -n 1)
  for f in "libclang_rt.builtins-$arch.a" "clang_rt.crtbegin-$arch.o" "clang_rt.crtend-$arch.o"; do
    if [[ "$link" != *"\"$resource_dir/lib/linux/$f\""* ]] || [ ! -f "$resource_dir/lib/linux/$f" ]; then
      log "a link through $CC does not take $resource_dir/lib/linux/$f: $link"
      exit 1
    fi
  done

  # The C++ runtime: libunwind, libc++abi and libc++ from LLVM's runtimes
  # project, static, for musl, on compiler-rt. libunwind's assembly files
  # take the hardening flags as well, which mark them for the processor's
  # control-flow protection. libc++abi is merged into
  # libc++.a, so -lc++ is the whole runtime. libc++'s assertions are on by
  # default for every program built with these headers: the checks of
  # preconditions (bounds of operator[], front() of an empty container, ...)
  # that the missing fortification leaves to the C++ runtime. The probes of
  # the configuration compile without linking: there is no C++ runtime to
  # link with yet.
  log "libunwind, libc++abi, libc++"
  runtimes_build() (
    cd llvm-toolchain-16 &&
    run cmake -G "Unix Makefiles" -S runtimes -B build-static "${cross_cmake[@]}" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
        -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
        -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)" \
        -DCMAKE_C_FLAGS="$CFLAGS $source_map" -DCMAKE_CXX_FLAGS="$CXXFLAGS $source_map" \
        -DCMAKE_ASM_FLAGS="$CFLAGS $source_map" \
        -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG \
        -DCMAKE_ASM_FLAGS_RELEASE=-DNDEBUG \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
        -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
        -DLLVM_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_DOCS=OFF \
        -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_USE_COMPILER_RT=ON \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_HAS_MUSL_LIBC=ON -DLIBCXX_USE_COMPILER_RT=ON \
        -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
        -DLIBCXX_ENABLE_ASSERTIONS=ON \
        -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_INCLUDE_DOCS=OFF &&
    run cmake --build build-static -j"$jobs" &&
    run cmake --install build-static
  )
  timed "libunwind, libc++abi, libc++" runtimes_build

  # OpenSSL 3.0's arm64 assembly has no landing pads and no marking (its
  # perlasm gained them in 3.1), so on arm64 OpenSSL is built from its C
  # code alone, which the compiler protects; AES is then its constant-time
  # C implementation rather than the table-driven one.
  openssl_target=linux-$arch
  if [ "$arch" = aarch64 ]; then
    openssl_target="linux-aarch64 no-asm -DOPENSSL_AES_CONST_TIME"
  fi
  # Only the prefix is searched for libraries, headers and packages.
  cmake_target=("${cross_cmake[@]}" -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
                -DCMAKE_AR="$(command -v llvm-ar-16)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-16)"
                -DCMAKE_POSITION_INDEPENDENT_CODE=ON
                -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
                -DCMAKE_FIND_ROOT_PATH="$prefix"
                -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
                -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
                -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
                -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)
  # LLVM's archiver indexes the objects of either processor.
  openssl_tools=(AR=llvm-ar-16 RANLIB=llvm-ranlib-16)
  libidn2_tools=(AR=llvm-ar-16 RANLIB=llvm-ranlib-16)
else
  openssl_tools=() libidn2_tools=()
  hardening=()
  export CFLAGS=-O2 CXXFLAGS=-O2
  openssl_target="mingw64 --cross-compile-prefix=x86_64-w64-mingw32-"
  cmake_target=(-DCMAKE_SYSTEM_NAME=Windows
                -DCMAKE_C_COMPILER=$cc
                -DCMAKE_CXX_COMPILER=$cxx
                -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres
                -DCMAKE_FIND_ROOT_PATH="$prefix"
                -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
                -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
                -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
                -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY)
  host_args=(--host=x86_64-w64-mingw32)
fi
cmake_common=(-G "Unix Makefiles" "${cmake_target[@]}"
              -DCMAKE_BUILD_TYPE=Release
              -DCMAKE_INSTALL_PREFIX="$prefix"
              -DCMAKE_INSTALL_LIBDIR=lib
              -DBUILD_SHARED_LIBS=OFF)

# The allocator of the Linux programs: musl's own (mallocng) gives memory
# back to the kernel as soon as it can, so parsing a large JSON document
# (many small blocks, growing strings and arrays) maps and unmaps memory
# thousands of times, with a page fault for every page mapped again; that
# made `logs --json` 40 % slower than with glibc's allocator. mimalloc takes
# its place. It is one object file, lib/mimalloc.o,
# that defines malloc, free, calloc, realloc, the aligned variants and C++'s
# operator new and delete; linked into a program (cmake/SelfContained.cmake
# does, for every program of the build), its definitions come before the C
# library's, whose allocator then serves only musl's internal
# __libc_malloc. Built with the prefix's musl compiler and the same
# hardening flags as the rest; no shared or static library, no tests.
# mimalloc defines aligned_alloc only where glibc's __USE_ISOC11 is set;
# without it musl's aligned_alloc would be linked (libc++abi allocates
# exceptions with it) and its blocks handed to mimalloc's free, so the macro
# is set here (musl's headers do not read it). The program has no
# environment variable of its own, so mimalloc reads none (MI_NO_GETENV):
# MIMALLOC_VERBOSE, MIMALLOC_SHOW_STATS and the rest would otherwise print on
# standard error or change how memory is used.
if [ -n "$arch" ]; then
  log "mimalloc"
  mimalloc_build() (cd mimalloc &&
    export CFLAGS="$CFLAGS $source_map -D__USE_ISOC11=1 -DMI_NO_GETENV=1" &&
    run cmake -S . -B build-static "${cmake_common[@]}" \
        -DMI_BUILD_SHARED=OFF -DMI_BUILD_STATIC=OFF -DMI_BUILD_OBJECT=ON -DMI_BUILD_TESTS=OFF \
        -DMI_OVERRIDE=ON -DMI_INSTALL_TOPLEVEL=ON &&
    run cmake --build build-static -j"$jobs" &&
    run cmake --install build-static)
  timed mimalloc mimalloc_build
fi

# No configuration file is read at run time (no-autoload-config). The build
# time OpenSSL records is the date of its Debian changelog entry, not the
# clock's.
log "OpenSSL"
# shellcheck disable=SC2086  # openssl_target is several words
openssl_build() (cd openssl &&
  export SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -S Timestamp)" &&
  run ./Configure $openssl_target no-shared no-tests no-engine no-module no-legacy \
      no-autoload-config --prefix="$prefix" --libdir=lib "${hardening[@]}" &&
  run make -j"$jobs" build_libs "${openssl_dirs[@]}" "${openssl_tools[@]}" &&
  run make install_dev "${openssl_dirs[@]}" "${openssl_tools[@]}")
timed OpenSSL openssl_build

log "curl"
curl_build() (cd curl &&
  export CFLAGS="$CFLAGS $source_map" &&
  run cmake -S . -B build-static "${cmake_common[@]}" \
      -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON \
      -DHTTP_ONLY=ON -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF \
      -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
      -DCURL_USE_GSSAPI=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
      -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF &&
  run cmake --build build-static -j"$jobs" &&
  run cmake --install build-static)
timed curl curl_build

log "libidn2"
libidn2_build() (cd libidn2 &&
  export CFLAGS="$CFLAGS $source_map" &&
  run ./configure "${host_args[@]}" --prefix="$prefix" --libdir="$prefix/lib" \
      "${libidn2_tools[@]}" --disable-shared --enable-static --with-pic \
      --with-included-unistring --disable-nls --disable-doc --disable-gtk-doc \
      --disable-valgrind-tests --without-libiconv-prefix &&
  run make -j"$jobs" -C gl &&
  run make -j"$jobs" -C unistring &&
  run make -j"$jobs" -C lib &&
  run make -C lib install &&
  install -d "$prefix/lib/pkgconfig" &&
  install -m 644 libidn2.pc "$prefix/lib/pkgconfig/")
timed libidn2 libidn2_build

# The tests' GoogleTest, built for the same C library and C++ runtime as the
# program.
log "GoogleTest"
googletest_build() (cd googletest &&
  export CXXFLAGS="$CXXFLAGS $source_map" &&
  run cmake -S . -B build-static "${cmake_common[@]}" -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF &&
  run cmake --build build-static -j"$jobs" &&
  run cmake --install build-static)
timed GoogleTest googletest_build

# nlohmann json is header-only: the Debian package's headers and CMake
# package, placed in the prefix, the only place the builds for it search.
log "nlohmann json"
install -d "$prefix/include" "$prefix/share/cmake"
cp -r /usr/include/nlohmann "$prefix/include/"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

# --- What is inside ---------------------------------------------------------
# The licenses as the source packages state them: Debian's copyright file of
# each package, and the upstream license files it points to.
spdx_of() {
  case "$1" in
    openssl) echo "Apache-2.0" ;;
    curl) echo "curl" ;;
    libidn2) echo "GPL-2.0-or-later OR LGPL-3.0-or-later" ;;
    googletest) echo "BSD-3-Clause" ;;
    nlohmann-json3-dev) echo "MIT" ;;
    musl) echo "MIT" ;;
    llvm-toolchain-16) echo "Apache-2.0 WITH LLVM-exception" ;;
    mimalloc) echo "MIT" ;;
  esac
}
license_files_of() {
  case "$1" in
    openssl) echo "LICENSE.txt" ;;
    curl) echo "COPYING" ;;
    libidn2) echo "COPYING COPYINGv2 COPYING.LESSERv3 COPYING.unicode" ;;
    googletest) echo "LICENSE" ;;
    musl) echo "COPYRIGHT" ;;
    llvm-toolchain-16)
      echo "LICENSE.TXT libunwind/LICENSE.TXT libcxxabi/LICENSE.TXT libcxx/LICENSE.TXT compiler-rt/LICENSE.TXT" ;;
    mimalloc) echo "LICENSE" ;;
  esac
}
upstream_of() {
  local v=${1#*:}
  v=${v%-*}
  echo "${v%%[+~]*}"
}
printf 'package\tdebian_version\tupstream_version\tlicense\n' >"$prefix/manifest.tsv"
for pv in "${versions[@]}"; do
  p=${pv%%=*} v=${pv#*=}
  printf '%s\t%s\t%s\t%s\n' "$p" "$v" "$(upstream_of "$v")" "$(spdx_of "$p")" >>"$prefix/manifest.tsv"
  install -d "$prefix/licenses/$p"
  install -m 644 "$p/debian/copyright" "$prefix/licenses/$p/copyright"
  for f in $(license_files_of "$p"); do
    # A file of a subdirectory keeps its directory in its name:
    # libcxx/LICENSE.TXT becomes libcxx-LICENSE.TXT.
    if [ -f "$p/$f" ]; then install -m 644 "$p/$f" "$prefix/licenses/$p/${f//\//-}"; fi
  done
done
printf '%s\t%s\t%s\t%s\n' nlohmann-json3-dev "$json_version" "$(upstream_of "$json_version")" \
  "$(spdx_of nlohmann-json3-dev)" >>"$prefix/manifest.tsv"
install -d "$prefix/licenses/nlohmann-json3-dev"
install -m 644 /usr/share/doc/nlohmann-json3-dev/copyright "$prefix/licenses/nlohmann-json3-dev/copyright"

printf '%s\n' "${key_lines[@]}" "${timings[@]}" "jobs: $jobs" \
  "built in $(( $(date +%s) - started )) s" >"$prefix/.complete"
cd "$cache"
rm -rf "$prefix.src"
log "done in $(( $(date +%s) - started )) s"
echo "$prefix"
