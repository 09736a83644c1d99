# The protections every Linux build of the program gets: position-independent
# code, stack protector and stack clash protection, fortified C library calls
# (on glibc; see below for musl), control-flow protection, and read-only
# relocations bound at start.
# Sanitizer and fuzz builds keep their own instrumentation instead.
if(WIN32 OR VASK_SANITIZE OR VASK_FUZZ)
  return()
endif()

# The flags are those of cmake/hardening-flags.txt, which the libraries'
# build reads too. The control-flow protection is the processor's.
function(vask_hardening_flags set out)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/hardening-flags.txt lines REGEX "^${set} ")
  string(REGEX REPLACE "^${set} " "" flags "${lines}")
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(_vask_arch aarch64)
  # Code in segments of its own, not executable read-only data beside it:
  # GNU ld's default on x86-64, not on arm64.
  add_link_options(LINKER:-z,separate-code)
else()
  set(_vask_arch x86_64)
endif()
vask_hardening_flags(linux _vask_linux_flags)
vask_hardening_flags(${_vask_arch} _vask_arch_flags)
# One code model for the libraries and the executables alike.
add_compile_options(-fPIE ${_vask_linux_flags} ${_vask_arch_flags})
add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
if(VASK_SELF_CONTAINED_PREFIX)
  # musl has no fortified functions. Automatic variables start zeroed
  # instead, as in the prefix's libraries, and libc++'s assertions (on by
  # default in the prefix's headers) check the preconditions of the standard
  # library's calls. cmake/SelfContained.cmake links static-pie.
  vask_hardening_flags(musl _vask_musl_flags)
  add_compile_options(${_vask_musl_flags})
else()
  # Fortification needs the optimiser; a Debug build would only warn about it.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-pie)
endif()
