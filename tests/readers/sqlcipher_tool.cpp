// Test tool: runs an SQL script from standard input on a database, like the sqlcipher shell, through the
// SQLCipher 4 the binaries are built with; tests write SQLCipher 4 databases with it.
//   velmor_sqlcipher_tool DATABASE < SCRIPT

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmor_sqlcipher_tool DATABASE < SCRIPT\n");
    return 2;
  }
  std::string script{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* message = nullptr;
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) std::fprintf(stderr, "Error: %s\n", message ? message : sqlite3_errmsg(db));
  sqlite3_free(message);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}
