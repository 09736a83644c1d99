# Compilations are cached with ccache when it is installed, so a build tree
# made again at the same place (removed, or a new clone at the same path)
# compiles only what changed. The cache is keyed by the build directory too
# (the debug information names it), so another path starts cold, and a fresh
# machine compiles everything. VASK_CCACHE=OFF turns it off.
option(VASK_CCACHE "Cache compilations with ccache when it is installed" ON)
find_program(VASK_CCACHE_PROGRAM ccache)
if(VASK_CCACHE AND VASK_CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The precompiled header takes part in the cache: GCC is told to mark where
  # it is used, so ccache hashes the header's text instead of refusing the
  # compilation; the sloppiness lets a header built a moment ago with the
  # same text count as the same.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      ${VASK_CCACHE_PROGRAM})
  add_compile_options(-fpch-preprocess)
endif()
