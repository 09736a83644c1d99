# The self-contained Linux program's toolchain: clang-16 on the musl C
# library, libc++, libc++abi and libunwind of the prefix that
# `scripts/third-party.sh linux` prints, through the prefix's own compiler
# drivers (bin/x86_64-linux-musl-clang and -clang++), which take the prefix as
# their only system root. CMakeLists.txt chooses this file when
# VASK_SELF_CONTAINED_PREFIX is set; cmake/SelfContained.cmake then links
# every program of the build as one static-pie executable.
#
# Only the prefix is searched for libraries, headers and CMake packages:
# nothing built for the machine's glibc can reach the link.
if(NOT VASK_SELF_CONTAINED_PREFIX AND DEFINED ENV{VASK_SELF_CONTAINED_PREFIX})
  set(VASK_SELF_CONTAINED_PREFIX "$ENV{VASK_SELF_CONTAINED_PREFIX}")
endif()
if(NOT VASK_SELF_CONTAINED_PREFIX)
  message(FATAL_ERROR "Set VASK_SELF_CONTAINED_PREFIX to the prefix printed by scripts/third-party.sh linux")
endif()
set(_vask_musl_cc "${VASK_SELF_CONTAINED_PREFIX}/bin/x86_64-linux-musl-clang")
if(NOT EXISTS "${_vask_musl_cc}")
  message(FATAL_ERROR "${VASK_SELF_CONTAINED_PREFIX} holds no ${_vask_musl_cc}: not a prefix made by scripts/third-party.sh linux")
endif()
# Try-compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VASK_SELF_CONTAINED_PREFIX)

set(CMAKE_C_COMPILER "${_vask_musl_cc}")
set(CMAKE_CXX_COMPILER "${_vask_musl_cc}++")

set(CMAKE_FIND_ROOT_PATH "${VASK_SELF_CONTAINED_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
