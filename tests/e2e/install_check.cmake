# Installs the build tree BUILD twice into SCRATCH, once with --prefix and
# once staged under DESTDIR as a package build does, and checks that each
# holds exactly the shipped program at bin/vask-ci, and that it runs.
# Usage: cmake -DBUILD=<build dir> -DSCRATCH=<scratch dir> -P install_check.cmake
file(REMOVE_RECURSE "${SCRATCH}")

function(check_installed root program)
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "not installed: ${program}")
  endif()
  file(GLOB_RECURSE installed LIST_DIRECTORIES false "${root}/*")
  if(NOT installed STREQUAL program)
    message(FATAL_ERROR "expected only ${program}, found: ${installed}")
  endif()
  execute_process(COMMAND "${program}" --help RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "^CIの状態・ログ・成果物・対応環境を取得します\n")
    message(FATAL_ERROR "${program} --help: status ${status}\n${out}${err}")
  endif()
endfunction()

execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${SCRATCH}/prefix"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install --prefix failed")
endif()
check_installed("${SCRATCH}/prefix" "${SCRATCH}/prefix/bin/vask-ci")

execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${SCRATCH}/destdir"
                        "${CMAKE_COMMAND}" --install "${BUILD}" --prefix /usr
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install with DESTDIR failed")
endif()
check_installed("${SCRATCH}/destdir" "${SCRATCH}/destdir/usr/bin/vask-ci")
file(REMOVE_RECURSE "${SCRATCH}")
