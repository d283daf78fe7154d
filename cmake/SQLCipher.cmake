include_guard(GLOBAL)

# SQLCipher 4 from the amalgamation that scripts/setup fetches, pinned by its npm integrity, compiled into our
# binaries: no SQLite of the system or of another library takes part.
include(SetupPaths)
velmor_setup_path(SQLCIPHER_AMALGAMATION_DIR "Folder holding SQLCipher's sqlite3.c and sqlite3.h" --sqlcipher-dir)
if(NOT EXISTS "${SQLCIPHER_AMALGAMATION_DIR}/sqlite3.c" OR NOT EXISTS "${SQLCIPHER_AMALGAMATION_DIR}/sqlite3.h")
  message(FATAL_ERROR "no SQLCipher amalgamation in ${SQLCIPHER_AMALGAMATION_DIR}; run scripts/setup")
endif()

find_package(OpenSSL REQUIRED COMPONENTS Crypto)

# Third-party code with its own flags: none of our warnings or sanitizers (the sanitizers still see its memory
# through their allocator), every symbol hidden so that nothing outside the binary binds to it or it to them.
add_library(velmor_sqlcipher STATIC "${SQLCIPHER_AMALGAMATION_DIR}/sqlite3.c")
target_include_directories(velmor_sqlcipher SYSTEM INTERFACE "${SQLCIPHER_AMALGAMATION_DIR}")
target_compile_definitions(velmor_sqlcipher
  PUBLIC SQLITE_HAS_CODEC
  PRIVATE SQLCIPHER_CRYPTO_OPENSSL SQLITE_TEMP_STORE=2 HAVE_STDINT_H=1 HAVE_USLEEP=1
          SQLITE_EXTRA_INIT=sqlcipher_extra_init SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
          # its log goes to standard error, which is the viewer's terminal
          SQLCIPHER_OMIT_LOG
          # tables and generated columns that the sqlite3 shell reads: full text, R-trees, math functions
          SQLITE_ENABLE_FTS3 SQLITE_ENABLE_FTS3_PARENTHESIS SQLITE_ENABLE_FTS5 SQLITE_ENABLE_RTREE
          SQLITE_ENABLE_MATH_FUNCTIONS)
target_compile_options(velmor_sqlcipher PRIVATE -w)
set_target_properties(velmor_sqlcipher PROPERTIES C_VISIBILITY_PRESET hidden)
target_link_libraries(velmor_sqlcipher PRIVATE OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
add_library(SQLCipher::sqlcipher ALIAS velmor_sqlcipher)
