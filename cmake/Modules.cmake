include_guard(GLOBAL)

# velmor_module(<name> [DEPS <targets>...] [SOURCES <files>...])
# One static library per source folder, named velmor_<name>; without SOURCES it takes every .cpp of the folder.
function(velmor_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  add_library(velmor_${name} STATIC ${M_SOURCES})
  target_include_directories(velmor_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(velmor_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  our_set_options(velmor_${name})
endfunction()

# velmor_test(<name> DEPS <targets>... [SOURCES <files>...])
# One GoogleTest binary per test folder; without SOURCES it takes every *_test.cpp of the folder.
function(velmor_test name)
  cmake_parse_arguments(T "" "" "DEPS;SOURCES" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  endif()
  add_executable(${name}_tests ${T_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name}_tests PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${name}_tests PRIVATE VELMOR_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
                                                   VELMOR_TEST_TOOLS="${VELMOR_TEST_TOOLS_DIR}")
  our_set_options(${name}_tests)
  # Test names carry the case's index, not its printed value: a value printed as bytes holds heap addresses, which
  # change from one build to the next.
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES LABELS unit)
endfunction()

# Adds every child folder that has a CMakeLists.txt, so a new module needs no edit of its parent;
# a folder that gains one later is picked up by the next build.
function(velmor_add_subdirectories)
  file(GLOB lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file ${lists})
    get_filename_component(child "${list_file}" DIRECTORY)
    add_subdirectory("${child}")
  endforeach()
endfunction()
