# The self-contained Linux program: with VASK_SELF_CONTAINED_PREFIX set to the
# prefix that `scripts/third-party.sh linux` prints, OpenSSL, curl and
# libidn2 come from that prefix as static libraries, and libstdc++ and libgcc
# are linked statically too, so the program needs nothing but the C library.
# Unused sections are dropped at link time; besides a smaller file this keeps
# references to newer C library functions out of the program when nothing
# reaches them, which lowers the oldest glibc it runs on.
set(VASK_SELF_CONTAINED_PREFIX "" CACHE PATH
    "Prefix of the static libraries made by scripts/third-party.sh linux (empty: Debian's shared libraries)")
if(NOT VASK_SELF_CONTAINED_PREFIX)
  return()
endif()
if(WIN32)
  message(FATAL_ERROR "VASK_SELF_CONTAINED_PREFIX is for the Linux build")
endif()
if(NOT EXISTS "${VASK_SELF_CONTAINED_PREFIX}/manifest.tsv")
  message(FATAL_ERROR "${VASK_SELF_CONTAINED_PREFIX} is not a prefix made by scripts/third-party.sh linux")
endif()

list(PREPEND CMAKE_PREFIX_PATH "${VASK_SELF_CONTAINED_PREFIX}")
set(CURL_DIR "${VASK_SELF_CONTAINED_PREFIX}/lib/cmake/CURL")
set(OPENSSL_ROOT_DIR "${VASK_SELF_CONTAINED_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS ON)
# pkg-config reads only the prefix's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${VASK_SELF_CONTAINED_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static-libstdc++ -static-libgcc LINKER:--gc-sections)
