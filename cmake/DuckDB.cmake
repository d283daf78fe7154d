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

# The binaries look in $ORIGIN/../lib.
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/lib")
file(CREATE_LINK "${DUCKDB_LIBRARY}" "${CMAKE_BINARY_DIR}/lib/libduckdb.so" SYMBOLIC)
install(FILES "${DUCKDB_LIBRARY}" DESTINATION lib)
