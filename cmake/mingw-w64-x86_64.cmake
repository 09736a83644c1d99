# Cross-compiles for 64-bit Windows with Debian's mingw-w64 compilers (the
# posix threads variant, which C++ threads need).
#
# VASK_WINDOWS_DEPS names the prefix that holds the libraries built for
# Windows (`scripts/third-party.sh windows` prints it); only that prefix and the
# compiler's own sysroot are searched for libraries, headers and packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VASK_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VASK_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VASK_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VASK_CROSS_TRIPLE}-windres)

if(NOT VASK_WINDOWS_DEPS AND DEFINED ENV{VASK_WINDOWS_DEPS})
  set(VASK_WINDOWS_DEPS "$ENV{VASK_WINDOWS_DEPS}")
endif()
if(NOT VASK_WINDOWS_DEPS)
  message(FATAL_ERROR "Set VASK_WINDOWS_DEPS to the prefix printed by scripts/third-party.sh windows")
endif()
if(NOT EXISTS "${VASK_WINDOWS_DEPS}/manifest.tsv")
  message(FATAL_ERROR "${VASK_WINDOWS_DEPS} is not a prefix made by scripts/third-party.sh windows")
endif()
set(VASK_WINDOWS_DEPS "${VASK_WINDOWS_DEPS}" CACHE PATH "Prefix of the libraries built for Windows")
# Try-compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VASK_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${VASK_CROSS_TRIPLE} "${VASK_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's own .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${VASK_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(OPENSSL_USE_STATIC_LIBS ON)

# Test programs run under wine on the build machine.
find_program(VASK_WINE wine)
if(VASK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VASK_WINE})
endif()
