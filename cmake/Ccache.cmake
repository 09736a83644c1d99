# Compilations are cached with ccache when it is installed, so a build tree
# made again at the same place (removed, or a new clone at the same path)
# compiles only what changed. The cache is keyed by the build directory too
# (the debug information names it), so another path starts cold, and a fresh
# machine compiles everything. VASK_CCACHE=OFF turns it off.
option(VASK_CCACHE "Cache compilations with ccache when it is installed" ON)
find_program(VASK_CCACHE_PROGRAM ccache)
if(VASK_CCACHE AND VASK_CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VASK_CCACHE_PROGRAM})
endif()
