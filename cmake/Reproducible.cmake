# The same sources and libraries give the same executable wherever the
# checkout and the build tree are: paths written into the objects (debug
# information, __FILE__, the precompiled header's dependencies) name the
# source tree as /usr/src/vask-ci and the build tree as
# /usr/src/vask-ci/build, whatever their real places. The build tree is
# mapped after the source tree, so a build tree inside the checkout takes its
# own name (GCC applies the last map that matches). The build-id is a hash of
# the content, and so is the same too.
add_compile_options(
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/usr/src/vask-ci
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=/usr/src/vask-ci/build)
# The debug information would otherwise record the compiler's options in the
# order they reached it, and ccache passes them in another order than a
# direct call: a cached and an uncached build would differ there alone.
add_compile_options(-gno-record-gcc-switches)

# A PE header carries a link time unless told otherwise.
if(WIN32)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
