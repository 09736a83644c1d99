# The self-contained Linux program: with VASK_SELF_CONTAINED_PREFIX set to the
# prefix that `scripts/third-party.sh linux-<arch>` prints, everything the program
# links comes from that prefix as static libraries, built from Debian's source
# packages: the musl C library with mimalloc as its allocator, LLVM's
# libc++, libc++abi and libunwind, OpenSSL, curl and libidn2 (and GoogleTest
# for the tests). The compilers are the prefix's clang-16 drivers (cmake/musl-static.cmake), and every program
# of the build is one static-pie executable: no loader, no shared library,
# nothing of the machine but the kernel and the files it reads on purpose.
# Unused sections are dropped at link time.
set(VASK_SELF_CONTAINED_PREFIX "" CACHE PATH
    "Prefix of the static libraries made by scripts/third-party.sh linux-<arch> (empty: Debian's shared libraries)")
if(NOT VASK_SELF_CONTAINED_PREFIX)
  return()
endif()
if(WIN32)
  message(FATAL_ERROR "VASK_SELF_CONTAINED_PREFIX is for the Linux build")
endif()
if(NOT EXISTS "${VASK_SELF_CONTAINED_PREFIX}/manifest.tsv")
  message(FATAL_ERROR "${VASK_SELF_CONTAINED_PREFIX} is not a prefix made by scripts/third-party.sh linux-<arch>")
endif()

list(PREPEND CMAKE_PREFIX_PATH "${VASK_SELF_CONTAINED_PREFIX}")
set(CURL_DIR "${VASK_SELF_CONTAINED_PREFIX}/lib/cmake/CURL")
set(OPENSSL_ROOT_DIR "${VASK_SELF_CONTAINED_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS ON)
# pkg-config reads only the prefix's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${VASK_SELF_CONTAINED_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

if(NOT CMAKE_CXX_COMPILER MATCHES "^${VASK_SELF_CONTAINED_PREFIX}/bin/[a-z0-9_]+-linux-musl-clang\\+\\+$"
   OR NOT EXISTS "${CMAKE_CXX_COMPILER}")
  message(FATAL_ERROR "The self-contained program is built with the compilers of its prefix "
                      "(cmake/musl-static.cmake), not ${CMAKE_CXX_COMPILER}: configure a new build tree")
endif()

# The allocator: mimalloc's object file from the prefix, in every program of
# the build, tests included, so that its malloc, free and operator new take
# the place of musl's (see scripts/third-party.sh for why).
set(_vask_allocator "${VASK_SELF_CONTAINED_PREFIX}/lib/mimalloc.o")
if(NOT EXISTS "${_vask_allocator}")
  message(FATAL_ERROR "${VASK_SELF_CONTAINED_PREFIX} holds no lib/mimalloc.o: it was made by an older "
                      "scripts/third-party.sh; run scripts/third-party.sh linux-<arch> and use the prefix it prints")
endif()
add_link_options("${_vask_allocator}")

add_compile_options(-ffunction-sections -fdata-sections)
# Position-independent code and a static-pie link: the program relocates
# itself at start, so its address stays randomised without a loader.
add_compile_options(-fPIE)
add_link_options(-static-pie LINKER:--gc-sections)
