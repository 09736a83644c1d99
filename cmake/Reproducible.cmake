# The same sources and libraries give the same executable wherever the
# checkout and the build tree are: paths written into the objects (debug
# information, __FILE__) name the
# source tree as /usr/src/vask-ci and the build tree as
# /usr/src/vask-ci/build, whatever their real places. The build tree is
# mapped after the source tree, so a build tree inside the checkout takes its
# own name (GCC applies the last map that matches). The build-id is a hash of
# the content, and so is the same too. The third-party prefix, whose headers
# the debug information names, sits in a per-user cache; it is named
# /usr/src/vask-ci-libraries. Only the compilers take these options (the
# Windows resource compiler would refuse them).
set(_vask_prefix_maps
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/usr/src/vask-ci
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=/usr/src/vask-ci/build)
foreach(_vask_libraries IN ITEMS "${VASK_SELF_CONTAINED_PREFIX}" "${VASK_WINDOWS_DEPS}")
  if(_vask_libraries)
    list(APPEND _vask_prefix_maps -ffile-prefix-map=${_vask_libraries}=/usr/src/vask-ci-libraries)
  endif()
endforeach()
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${_vask_prefix_maps}>")
# The debug information would otherwise record the compiler's options in the
# order they reached it, and ccache passes them in another order than a
# direct call: a cached and an uncached build would differ there alone.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-gno-record-gcc-switches>)
