#!/usr/bin/env bash
# Installs the Debian packages the project needs to build and test, on Linux
# and for Windows. As root it runs apt-get itself; otherwise it prints the
# command and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# tmux runs the terminal end-to-end tests (the progress line seen on a real
# screen); ccache keeps compilations between the several builds.
packages=(cmake g++ make pkg-config libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
          libidn2-dev libgtest-dev ca-certificates git python3 openssl tmux
          clang-14 libclang-rt-14-dev ccache)
# The URL tests compare with Node's URL class; any node on the PATH will do.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
# The Windows build: the cross compiler, the source packages' tools, and wine
# to run its tests.
packages+=(perl dpkg-dev g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
           binutils-mingw-w64-x86-64 mingw-w64-tools wine wine64)
# The self-contained Linux program: clang-16 builds musl, LLVM's C++ runtime,
# compiler-rt's builtins and everything linked with them
# (scripts/third-party.sh), with LLVM's archiver; hardening-check reads its
# protections; bubblewrap runs it in an empty root.
packages+=(clang-16 llvm-16 devscripts bubblewrap)
packages+=(lintian)  # the Debian package: lintian checks it
# The arm64 program: the linker and binary tools for arm64, the kernel's
# interface headers for arm64, and qemu-user to run its tests.
packages+=(binutils-aarch64-linux-gnu linux-libc-dev-arm64-cross qemu-user-static)

"$root/scripts/install-packages.sh" "the build and the tests" "${packages[@]}"
