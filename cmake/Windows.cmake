# What the Windows executables carry in their PE file beside the code.
#
# Every program is linked for address-space layout randomisation with 64-bit
# entropy (DYNAMIC_BASE, HIGH_ENTROPY_VA) and non-executable data (NX_COMPAT),
# which this linker does by default, said here so that no other default can
# take them away; and with a header time stamp of zero, so the same sources
# link to the same bytes. The shipped program also carries a VERSIONINFO
# resource made from the project's version.
#
# The programs export nothing: no library linked in marks a function for
# export (dllexport), and a program, unlike a DLL, exports nothing by itself.
# No linker flag would hold that (--exclude-all-symbols leaves dllexport
# alone); tests/executable/check_pe.py fails if an export table appears.
if(NOT WIN32)
  return()
endif()

target_link_options(vask_core INTERFACE
  LINKER:--dynamicbase LINKER:--high-entropy-va LINKER:--nxcompat LINKER:--no-insert-timestamp)

enable_language(RC)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vask-ci.rc.in ${CMAKE_BINARY_DIR}/generated/vask-ci/vask-ci.rc @ONLY)
target_sources(vask-ci PRIVATE ${CMAKE_BINARY_DIR}/generated/vask-ci/vask-ci.rc)
