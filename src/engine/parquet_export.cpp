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

constexpr const char* MICROS_PER_DAY = "86400000000";

bool holds_inexact_type(const DataType& t) {
  switch (t.id()) {
    case TypeId::Int128:
    case TypeId::UInt128:
    case TypeId::Duration: return true;
    case TypeId::List:
    case TypeId::Array: return holds_inexact_type(t.inner());
    case TypeId::Struct:
      for (const auto& f : t.fields())
        if (holds_inexact_type(f.dtype)) return true;
      return false;
    default: return false;
  }
}

// The test, over all of a column, that its values fit the Parquet type we write it as; empty when any would.
std::string exactness_test(const DataType& t, const std::string& column) {
  const std::string widest = "99999999999999999999999999999999999999";
  switch (t.id()) {
    case TypeId::Int128: return "bool_and(" + column + " BETWEEN -" + widest + " AND " + widest + ")";
    case TypeId::UInt128: return "bool_and(" + column + " <= " + widest + ")";
    case TypeId::Duration: return "bool_and(epoch_us(" + column + ") >= 0 AND epoch_us(" + column + ") % 1000 = 0)";
    default: return {};
  }
}

// What is written for a column: its text, a 128-bit integer as a decimal, a duration as whole days and the
// rest (DuckDB puts the microseconds of an interval in one unsigned 32-bit count of milliseconds), an enum as
// its strings.
std::string written_expression(const DataType& t, const std::string& column, bool as_text) {
  if (as_text) return "CAST(" + column + " AS VARCHAR)";
  switch (t.id()) {
    case TypeId::Int128:
    case TypeId::UInt128: return "CAST(" + column + " AS DECIMAL(38, 0))";
    case TypeId::Duration: {
      std::string us = "epoch_us(" + column + ")";
      return "(to_days(CAST(" + us + " // " + MICROS_PER_DAY + " AS INTEGER)) + to_microseconds(" + us + " % " +
             MICROS_PER_DAY + "))";
    }
    case TypeId::Enum: return "CAST(" + column + " AS VARCHAR)";
    default: return column;
  }
}

}  // namespace

Result<std::vector<bool>> parquet_inexact_columns(const Frame& frame) {
  std::vector<bool> inexact(frame.width(), false);
  if (frame.width() == 0) return inexact;
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  std::vector<std::size_t> tested;
  std::string tests;
  for (std::size_t i = 0; i < frame.width(); ++i) {
    const auto& t = d.columns[i].dtype;
    if (!holds_inexact_type(t)) continue;
    std::string test = exactness_test(t, detail::quote_identifier(d.stored[i]));
    if (test.empty()) {
      inexact[i] = true;  // nested: no cheap test, and its text is always exact
      continue;
    }
    tests += (tested.empty() ? "" : ", ") + test;
    tested.push_back(i);
  }
  if (tested.empty()) return inexact;
  auto result = detail::run("SELECT " + tests + " FROM " + d.table->qualified());
  if (!result.ok()) return std::move(result).error();
  try {
    for (std::size_t k = 0; k < tested.size(); ++k) {
      auto fits = (*result)->GetValue(k, 0);
      inexact[tested[k]] = !fits.IsNull() && !fits.GetValue<bool>();
    }
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return inexact;
}

Status write_parquet(const Frame& frame, ByteSink& sink, const ParquetWriteOptions& options) {
  if (frame.width() == 0) return Error("a table without columns cannot be written as Parquet");
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  const auto& d = **whole;
  duckdb::vector<std::string> expressions;
  duckdb::vector<std::string> aliases;
  if (!options.column_names.empty() && options.column_names.size() != frame.width())
    return Error::format("{} column names were given for {} columns", options.column_names.size(), frame.width());
  for (std::size_t i = 0; i < frame.width(); ++i) {
    // DuckDB writes 128-bit integers as doubles, which loses digits: as decimals they stay exact.
    bool as_text = i < options.as_text.size() && options.as_text[i];
    expressions.push_back(written_expression(d.columns[i].dtype, detail::quote_identifier(d.stored[i]), as_text));
    const auto& name = options.column_names.empty() ? d.columns[i].name : options.column_names[i];
    if (name.empty()) return Error::format("column {} has no name, which Parquet cannot hold", i + 1);
    aliases.push_back(name);
  }
  detail::SinkRegistration output(sink);
  duckdb::case_insensitive_map_t<duckdb::vector<duckdb::Value>> settings;
  settings["compression"] = {duckdb::Value(codec_name(options.compression))};
  settings["row_group_size"] = {duckdb::Value::UBIGINT(options.row_group_rows)};
  if (!options.key_value_metadata.empty()) {
    duckdb::child_list_t<duckdb::Value> entries;
    for (const auto& [key, value] : options.key_value_metadata) entries.emplace_back(key, duckdb::Value(value));
    settings["kv_metadata"] = {duckdb::Value::STRUCT(std::move(entries))};
  }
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
