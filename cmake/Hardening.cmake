# The protections every Linux build of the program gets: position-independent
# code, stack protector and stack clash protection, fortified C library calls
# (on glibc; see below for musl), control-flow protection, and read-only
# relocations bound at start.
# Sanitizer and fuzz builds keep their own instrumentation instead.
if(WIN32 OR VASK_SANITIZE OR VASK_FUZZ)
  return()
endif()

# One code model for the libraries and the executables alike. The
# control-flow protection is the processor's: CET on x86-64; on arm64 signed
# return addresses and branch target identification. clang-16 probes large
# stack frames on x86-64 only (on arm64 the flag would be accepted and do
# nothing).
add_compile_options(-fPIE -fstack-protector-strong)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  add_compile_options(-mbranch-protection=standard)
  # Code in segments of its own, not executable read-only data beside it:
  # GNU ld's default on x86-64, not on arm64.
  add_link_options(LINKER:-z,separate-code)
else()
  add_compile_options(-fstack-clash-protection -fcf-protection)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now LINKER:-z,noexecstack)
if(VASK_SELF_CONTAINED_PREFIX)
  # musl has no fortified functions. Automatic variables start zeroed
  # instead, as in the prefix's libraries, and libc++'s assertions (on by
  # default in the prefix's headers) check the preconditions of the standard
  # library's calls. cmake/SelfContained.cmake links static-pie.
  add_compile_options(-ftrivial-auto-var-init=zero)
else()
  # Fortification needs the optimiser; a Debug build would only warn about it.
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-pie)
endif()
