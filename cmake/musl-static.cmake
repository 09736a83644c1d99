# The self-contained Linux program's toolchain: clang-16 on the musl C
# library, libc++, libc++abi and libunwind of the prefix that
# `scripts/third-party.sh linux-<arch>` prints, through the prefix's own
# compiler drivers (bin/<arch>-linux-musl-clang and -clang++), which take the
# prefix as their only system root. CMakeLists.txt chooses this file when
# VASK_SELF_CONTAINED_PREFIX is set; cmake/SelfContained.cmake then links
# every program of the build as one static-pie executable. The processor is
# the prefix's: a prefix for another processor than the machine's makes a
# cross build, whose test programs run under qemu-user.
#
# Only the prefix is searched for libraries, headers and CMake packages:
# nothing built for the machine's glibc can reach the link.
if(NOT VASK_SELF_CONTAINED_PREFIX AND DEFINED ENV{VASK_SELF_CONTAINED_PREFIX})
  set(VASK_SELF_CONTAINED_PREFIX "$ENV{VASK_SELF_CONTAINED_PREFIX}")
endif()
if(NOT VASK_SELF_CONTAINED_PREFIX)
  message(FATAL_ERROR "Set VASK_SELF_CONTAINED_PREFIX to the prefix printed by scripts/third-party.sh linux-<arch>")
endif()
file(GLOB _vask_musl_cc "${VASK_SELF_CONTAINED_PREFIX}/bin/*-linux-musl-clang")
list(LENGTH _vask_musl_cc _vask_musl_cc_count)
if(NOT _vask_musl_cc_count EQUAL 1)
  message(FATAL_ERROR "${VASK_SELF_CONTAINED_PREFIX} holds no one bin/<arch>-linux-musl-clang: "
                      "not a prefix made by scripts/third-party.sh linux-<arch>")
endif()
get_filename_component(_vask_musl_triple "${_vask_musl_cc}" NAME)
string(REGEX REPLACE "-linux-musl-clang$" "" VASK_TARGET_ARCH "${_vask_musl_triple}")
if(NOT VASK_TARGET_ARCH STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
  set(CMAKE_SYSTEM_NAME Linux)
  set(CMAKE_SYSTEM_PROCESSOR ${VASK_TARGET_ARCH})
  # Test programs run under the processor's emulator (Debian's
  # qemu-user-static; named here, no binfmt registration needed).
  find_program(VASK_EMULATOR qemu-${VASK_TARGET_ARCH}-static)
  if(VASK_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VASK_EMULATOR})
  endif()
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
