include_guard(GLOBAL)

# DUCKDB_ROOT is the prefix that scripts/setup prints: a system prefix or the npm cache folder.
include(SetupPaths)
velmor_setup_path(DUCKDB_ROOT "Prefix holding include/duckdb.hpp and lib/libduckdb.so")
find_library(DUCKDB_LIBRARY NAMES duckdb PATHS "${DUCKDB_ROOT}/lib" "${DUCKDB_ROOT}/lib/x86_64-linux-gnu" NO_DEFAULT_PATH REQUIRED)
find_path(DUCKDB_INCLUDE_DIR duckdb.hpp PATHS "${DUCKDB_ROOT}/include" NO_DEFAULT_PATH REQUIRED)

add_library(DuckDB::duckdb SHARED IMPORTED GLOBAL)
set_target_properties(DuckDB::duckdb PROPERTIES
  IMPORTED_LOCATION "${DUCKDB_LIBRARY}" IMPORTED_SONAME "libduckdb.so"
  INTERFACE_INCLUDE_DIRECTORIES "${DUCKDB_INCLUDE_DIR}")  # imported: -isystem, its headers are not warning-clean

# The binaries look in $ORIGIN/../lib. A copy, not a link: the library may sit in a cache that only its owner can
# enter, and the built binaries must run for whoever may read them.
set(_duckdb_copy "${CMAKE_BINARY_DIR}/lib/libduckdb.so")
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
if(IS_SYMLINK "${_duckdb_copy}")
  file(REMOVE "${_duckdb_copy}")  # a link left by an older build would be copied through onto its own target
endif()
file(COPY_FILE "${DUCKDB_LIBRARY}" "${_duckdb_copy}" ONLY_IF_DIFFERENT)
file(CHMOD "${_duckdb_copy}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                         WORLD_READ WORLD_EXECUTE)
install(FILES "${DUCKDB_LIBRARY}" DESTINATION lib)
