/*
 * Prepares test fixtures in two independent ways. SQL runs in one in-memory DuckDB database that
 * the whole process shares, so tables made by one call are there for the next. The Arrow path runs
 * a query in a fresh engine context, exports the result as a C stream, gathers its batches and
 * hands them to the IPC writer through a file descriptor.
 */
#include "fixture_writing.hpp"

#include <duckdb.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "arrow/ipc.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/sql_context.hpp"

namespace velmor::readers::testing {

Status run_duckdb_sql(const std::string& sql) {
  static duckdb_database db = [] {
    duckdb_database d = nullptr;
    duckdb_open(nullptr, &d);
    return d;
  }();
  if (!db) return Error("cannot open a DuckDB database");
  duckdb_connection con;
  if (duckdb_connect(db, &con) != DuckDBSuccess) return Error("cannot connect to DuckDB");
  duckdb_result result;
  Status status = ok_status();
  // The message belongs to the result, so it is read before the result is destroyed. A failed
  // query still fills a result that has to be destroyed.
  if (duckdb_query(con, sql.c_str(), &result) == DuckDBError) status = Error(duckdb_result_error(&result));
  duckdb_destroy_result(&result);
  duckdb_disconnect(&con);
  return status;
}

Status write_arrow(const std::string& select_sql, const std::string& out_path, const std::string& compression,
                   bool stream) {
  engine::SqlContext context;
  auto frame = context.query(select_sql);
  if (!frame.ok()) return std::move(frame).error();
  ArrowArrayStream source;
  VELMOR_TRY(engine::export_arrow_stream(*frame, &source, 3));
  arrow::OwnedStream owned(&source);
  ArrowSchema schema;
  if (owned->get_schema(owned.get(), &schema) != 0) return Error("the exported stream has no schema");
  arrow::OwnedSchema owned_schema(&schema);
  std::vector<arrow::OwnedArray> batches;
  for (;;) {
    ArrowArray array;
    if (owned->get_next(owned.get(), &array) != 0) return Error("the exported stream failed");
    // An array without a release callback marks the end of the stream, not an error.
    if (!array.release) break;
    batches.emplace_back(&array);
  }
  std::vector<const ArrowArray*> pointers;
  for (auto& b : batches) pointers.push_back(b.get());
  arrow::WriteOptions options;
  options.format = stream ? arrow::IpcFormat::Stream : arrow::IpcFormat::File;
  if (compression == "lz4") options.compression = arrow::Compression::Lz4Frame;
  if (compression == "zstd") options.compression = arrow::Compression::Zstd;
  // The file is opened after the query and the export have succeeded, so a failed query leaves an
  // existing file untouched.
  int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error("cannot create " + out_path);
  arrow::FdSink sink(fd);
  auto written = arrow::write_ipc(sink, *owned_schema.get(), pointers, options);
  ::close(fd);
  return written;
}

}  // namespace velmor::readers::testing
