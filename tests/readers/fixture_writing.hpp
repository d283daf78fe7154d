#pragma once
// Writers of test fixtures that are not our readers: SQL in a DuckDB database of its own (DuckDB's C
// interface), and Arrow IPC files from a query through our engine's export and our IPC writer.

#include <string>

#include "util/error.hpp"

namespace velmor::readers::testing {

Status run_duckdb_sql(const std::string& sql);

// compression: "", "lz4" or "zstd"; stream: the stream format instead of the file format.
Status write_arrow(const std::string& select_sql, const std::string& out_path, const std::string& compression = "",
                   bool stream = false);

}  // namespace velmor::readers::testing
