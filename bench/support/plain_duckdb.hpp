#pragma once
// A DuckDB database of the benchmark's own, through DuckDB's C interface: the engine alone, with none of our code
// between a statement and its result, for the reference side of a ratio.

#include <duckdb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmor::bench {

class PlainDuckDB {
public:
  PlainDuckDB() {
    if (duckdb_open(nullptr, &db_) != DuckDBSuccess || duckdb_connect(db_, &con_) != DuckDBSuccess) {
      std::fprintf(stderr, "cannot open a plain DuckDB database\n");
      std::exit(1);
    }
  }
  ~PlainDuckDB() {
    duckdb_disconnect(&con_);
    duckdb_close(&db_);
  }
  PlainDuckDB(const PlainDuckDB&) = delete;
  PlainDuckDB& operator=(const PlainDuckDB&) = delete;

  // Runs the statement; a failure ends the benchmark.
  void run(const std::string& sql) {
    duckdb_result result;
    if (duckdb_query(con_, sql.c_str(), &result) == DuckDBError) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), duckdb_result_error(&result));
      std::exit(1);
    }
    duckdb_destroy_result(&result);
  }

private:
  duckdb_database db_ = nullptr;
  duckdb_connection con_ = nullptr;
};

}  // namespace velmor::bench
