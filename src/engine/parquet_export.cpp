// Parquet through DuckDB's writer (COPY ... TO), into our sink file system. The relation API carries the column
// names unparsed, so any name DuckDB can hold reaches the file as it is.

#include "engine/parquet_export.hpp"

#include "engine/duck.hpp"
#include "engine/source_fs.hpp"

namespace velmor::engine {

namespace {

const char* codec_name(ParquetCompression c) {
  switch (c) {
    case ParquetCompression::Uncompressed: return "uncompressed";
    case ParquetCompression::Snappy: return "snappy";
    case ParquetCompression::Zstd: return "zstd";
  }
  return "zstd";
}

}  // namespace

Status write_parquet(const Frame& frame, ByteSink& sink, const ParquetWriteOptions& options) {
  if (frame.width() == 0) return Error("a table without columns cannot be written as Parquet");
  const auto& d = detail::FrameAccess::data(frame);
  duckdb::vector<std::string> expressions;
  duckdb::vector<std::string> aliases;
  if (!options.column_names.empty() && options.column_names.size() != frame.width())
    return Error::format("{} column names were given for {} columns", options.column_names.size(), frame.width());
  for (std::size_t i = 0; i < frame.width(); ++i) {
    // DuckDB writes 128-bit integers as doubles, which loses digits: as decimals they stay exact (and a value of
    // 39 digits fails the export instead of changing).
    auto id = d.columns[i].dtype.id();
    bool wide = id == TypeId::Int128 || id == TypeId::UInt128;
    auto column = detail::quote_identifier(d.stored[i]);
    expressions.push_back(wide ? "CAST(" + column + " AS DECIMAL(38, 0))" : column);
    const auto& name = options.column_names.empty() ? d.columns[i].name : options.column_names[i];
    if (name.empty()) return Error::format("column {} has no name, which Parquet cannot hold", i + 1);
    aliases.push_back(name);
  }
  detail::SinkRegistration output(sink);
  duckdb::case_insensitive_map_t<duckdb::vector<duckdb::Value>> settings;
  settings["compression"] = {duckdb::Value(codec_name(options.compression))};
  settings["row_group_size"] = {duckdb::Value::UBIGINT(options.row_group_rows)};
  try {
    auto& con = detail::connection();
    auto relation = con.Table(detail::FRAME_SCHEMA, d.table->name)->Project(expressions, aliases);
    auto result = relation->WriteParquetRel(output.path(), std::move(settings))->Execute();
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

}  // namespace velmor::engine
