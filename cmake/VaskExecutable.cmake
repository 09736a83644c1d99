# vask_add_executable(NAME HOST host BASE_URL url ROOT_CERTS pem)
# Builds the program from vask_core with its own compiled-in settings, so a
# test build and the shipped build share every line of code but these values.
function(vask_add_executable name)
  cmake_parse_arguments(ARG "" "HOST;BASE_URL;ROOT_CERTS" "" ${ARGN})
  set(gen ${CMAKE_BINARY_DIR}/generated/${name})
  set(settings_cc ${gen}/build_settings.cc)
  add_custom_command(
    OUTPUT ${settings_cc}
    COMMAND ${CMAKE_COMMAND}
            -DOUTPUT=${settings_cc}
            -DHOST=${ARG_HOST}
            -DBASE_URL=${ARG_BASE_URL}
            -DROOT_CERTS=${ARG_ROOT_CERTS}
            -P ${CMAKE_SOURCE_DIR}/cmake/GenerateBuildSettings.cmake
    DEPENDS ${ARG_ROOT_CERTS} ${CMAKE_SOURCE_DIR}/cmake/GenerateBuildSettings.cmake
    COMMENT "Embedding build settings for ${name}"
    VERBATIM)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/main/main.cc ${settings_cc})
  target_link_libraries(${name} PRIVATE vask_core)
endfunction()
