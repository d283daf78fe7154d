include_guard(GLOBAL)

# velmor_setup_path(<variable> <description> [<scripts/setup arguments>...])
# A cached folder that scripts/setup installs and prints; asked for only when it was not given.
function(velmor_setup_path variable description)
  set(${variable} "" CACHE PATH "${description}")
  if(${variable})
    return()
  endif()
  execute_process(COMMAND "${CMAKE_SOURCE_DIR}/scripts/setup" ${ARGN} OUTPUT_VARIABLE _path
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "scripts/setup ${ARGN} failed; run it by hand to see why")
  endif()
  set(${variable} "${_path}" CACHE PATH "${description}" FORCE)
endfunction()
