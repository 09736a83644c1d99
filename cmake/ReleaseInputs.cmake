# What the release scripts need to know of a build tree, written once at
# configure time to <build>/release-inputs.env, so that no script reads the
# CMake cache or the project() line itself. One KEY='value' line each, the
# value quoted for the shell: bash reads it with `.` (scripts/release-input.sh)
# and Python with shlex.split.
#
#   VASK_VERSION                the project's version
#   VASK_SERVICE_HOST           the forge the program talks to
#   VASK_API_BASE_URL           the CI API under it
#   VASK_ROOT_CERTS             the PEM file embedded as the trusted roots
#   VASK_SYSTEM_ROOT_CERTS      the machine's own bundle, the default of the above
#   VASK_TARGET_SYSTEM          Linux or Windows
#   VASK_LIBRARY_PREFIX         the prefix of scripts/third-party.sh the program
#                               links, empty for a build on the machine's libraries
#   VASK_CXX_COMPILER           the C++ compiler, which links the C++ runtime
function(_vask_shell_quoted out value)
  string(REPLACE "'" "'\\''" value "${value}")
  set(${out} "'${value}'" PARENT_SCOPE)
endfunction()

if(WIN32)
  set(_vask_library_prefix "${VASK_WINDOWS_DEPS}")
else()
  set(_vask_library_prefix "${VASK_SELF_CONTAINED_PREFIX}")
endif()
set(_vask_release_inputs "")
foreach(_vask_input IN ITEMS
        "VASK_VERSION=${PROJECT_VERSION}"
        "VASK_SERVICE_HOST=${VASK_SERVICE_HOST}"
        "VASK_API_BASE_URL=${VASK_API_BASE_URL}"
        "VASK_ROOT_CERTS=${VASK_ROOT_CERTS}"
        "VASK_SYSTEM_ROOT_CERTS=${VASK_SYSTEM_ROOT_CERTS}"
        "VASK_TARGET_SYSTEM=${CMAKE_SYSTEM_NAME}"
        "VASK_LIBRARY_PREFIX=${_vask_library_prefix}"
        "VASK_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
  string(FIND "${_vask_input}" "=" _vask_equals)
  string(SUBSTRING "${_vask_input}" 0 ${_vask_equals} _vask_key)
  math(EXPR _vask_equals "${_vask_equals} + 1")
  string(SUBSTRING "${_vask_input}" ${_vask_equals} -1 _vask_value)
  _vask_shell_quoted(_vask_value "${_vask_value}")
  string(APPEND _vask_release_inputs "${_vask_key}=${_vask_value}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/release-inputs.env "${_vask_release_inputs}")
