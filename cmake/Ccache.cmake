# Compilations are cached with ccache when it is installed, so the several
# builds of one checkout (normal, sanitizers, Windows) and a second run of
# them on the same machine compile only what changed. A fresh machine still
# compiles everything. VASK_CCACHE=OFF turns it off.
option(VASK_CCACHE "Cache compilations with ccache when it is installed" ON)
find_program(VASK_CCACHE_PROGRAM ccache)
if(VASK_CCACHE AND VASK_CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # The precompiled header takes part in the cache: GCC is told to mark where
  # it is used, so ccache hashes the header's text instead of refusing the
  # compilation; the sloppiness lets a header built a moment ago (or in
  # another build tree with the same text) count as the same. Paths under
  # the checkout are hashed relative to it, so another clone hits too.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env
      "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
      "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}"
      ${VASK_CCACHE_PROGRAM})
  add_compile_options(-fpch-preprocess)
endif()
