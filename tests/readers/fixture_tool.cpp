// Test tool: writes fixtures for the end-to-end tests.
//   velmor_fixture_tool sql "<SQL for a DuckDB database of its own>"
//   velmor_fixture_tool arrow "<SELECT>" OUT [lz4|zstd|stream]

#include <cstdio>
#include <string>

#include "fixture_writing.hpp"

int main(int argc, char** argv) {
  using namespace velmor::readers::testing;
  std::string what = argc > 1 ? argv[1] : "";
  velmor::Status status = velmor::Error("usage: velmor_fixture_tool sql SQL | arrow SELECT OUT [lz4|zstd|stream]");
  if (what == "sql" && argc == 3) status = run_duckdb_sql(argv[2]);
  if (what == "arrow" && (argc == 4 || argc == 5)) {
    std::string option = argc == 5 ? argv[4] : "";
    status = write_arrow(argv[2], argv[3], option == "stream" ? "" : option, option == "stream");
  }
  if (status.ok()) return 0;
  std::fprintf(stderr, "%s\n", status.error().message().c_str());
  return 1;
}
