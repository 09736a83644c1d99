# What the Windows executables carry in their PE file beside the code.
#
# Every program is linked for address-space layout randomisation with 64-bit
# entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA) and non-executable data (NX_COMPAT),
# exports nothing (the static libraries mark their functions for export from a
# DLL, which would otherwise put an export table into the program), and has a
# header time stamp of zero, so the same sources link to the same bytes.
# The shipped program also carries a VERSIONINFO resource made from the
# project's version.
if(NOT WIN32)
  return()
endif()

target_link_options(vask_core INTERFACE
  LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat
  LINKER:--exclude-all-symbols LINKER:--no-insert-timestamp)

enable_language(RC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vask-ci.rc.in ${CMAKE_BINARY_DIR}/generated/vask-ci/vask-ci.rc @ONLY)
target_sources(vask-ci PRIVATE ${CMAKE_BINARY_DIR}/generated/vask-ci/vask-ci.rc)
