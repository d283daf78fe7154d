#include "engine/csv_scan.hpp"

#include <fmt/format.h>

#include <optional>

#include "engine/csv_quoting.hpp"
#include "engine/duck.hpp"
#include "engine/engine_errors.hpp"
#include "engine/source_fs.hpp"

namespace velmor::engine {

namespace {

std::string byte_literal(std::optional<char> c) {
  if (!c) return "''";
  auto u = static_cast<unsigned char>(*c);
  if (u < 32 || u == 127) return fmt::format("chr({})", u);
  return detail::quote_literal(std::string(1, *c));
}

// DuckDB takes the line end as written in C: \r\n as four characters.
std::string line_end_literal(const std::string& line_end) {
  std::string out;
  for (char c : line_end) out += c == '\r' ? "\\r" : "\\n";
  return detail::quote_literal(out);
}

std::string scan_statement(const std::string& table, const std::string& path, const std::string& types,
                           const CsvScanOptions& options, bool parallel) {
  // Strict mode is DuckDB's default; named as well, it makes DuckDB 1.4.4 read no row of CR LF lines at all.
  std::string sql = fmt::format(
      "CREATE TABLE {}.{} AS SELECT * FROM read_csv('{}', columns = {}, header = {}, auto_detect = false, "
      "delim = {}, quote = {}, escape = {}, new_line = {}, null_padding = true, parallel = {},{} ignore_errors = {}, "
      "compression = 'none', allow_quoted_nulls = false)",
      detail::FRAME_SCHEMA, table, path, types, options.skip_header ? "true" : "false",
      byte_literal(options.separator), byte_literal(options.quote), byte_literal(options.quote),
      line_end_literal(options.line_end), parallel ? "true" : "false",
      options.truncate_ragged_lines ? " strict_mode = false," : "", options.ignore_errors ? "true" : "false");
  if (options.max_rows) sql += fmt::format(" LIMIT {}", *options.max_rows);
  return sql;
}

// DuckDB's parallel load holds about twice the input at its peak, for a text table of about 1.55 times it:
// a budget of 1.5 times the input writes the excess to the temporary folder instead, so that the load stays
// well under twice the input (type inference then converts the table in place under a budget of its own).
// Smaller inputs run free.
Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run_scan(const std::string& sql, std::size_t input_size) {
  constexpr std::size_t BUDGETED = std::size_t{256} << 20;
  return input_size >= BUDGETED ? detail::run_within_budget(sql, input_size / 2 * 3) : detail::run(sql);
}

// The failures of DuckDB's parallel scan that its single-threaded scan does not have.
bool parallel_only_failure(const Error& error) {
  return error.message().find("could not be read in parallel") != std::string::npos;
}

}  // namespace

Result<Frame> scan_csv(const ByteSource& source, const CsvScanOptions& options, std::vector<std::string> column_names) {
  release_dropped_tables();
  Schema columns;
  std::vector<std::string> stored;
  std::string types = "{";
  for (std::size_t i = 0; i < column_names.size(); ++i) {
    columns.push_back({std::move(column_names[i]), TypeId::String});
    stored.push_back(detail::stored_name(i));
    types += (i ? ", '" : "'") + stored.back() + "': 'VARCHAR'";
  }
  types += "}";
  if (columns.empty()) return Frame();
  // DuckDB's lenient mode reads past the end of an input that ends in an open quote after a lone carriage
  // return; a final line end, which adds no row, keeps it inside.
  ByteSource read = source.ending_in(options.line_end);
  CsvQuoting quoting;
  if (options.quote) quoting = csv_quoting(read, options.separator, *options.quote);
  // Which DuckDB's strict single-threaded scan would drop with what follows the quote, without a word.
  if (quoting.ends_inside_quotes && !options.ignore_errors && !options.truncate_ragged_lines)
    return Error(
        "Value with unterminated quote found: a quoted field runs to the end of the input.\n\nPossible fixes:\n"
        "* --ignore-errors skips the rows from that field on\n* --quote-char sets another quote character");
  bool parallel = !quoting.quoted_line_break;
  detail::SourceRegistration registration(read);
  std::string table = detail::new_table_name();
  auto result = run_scan(scan_statement(table, registration.path(), types, options, parallel), source.size());
  if (!result.ok() && parallel && parallel_only_failure(result.error()))
    result = run_scan(scan_statement(table, registration.path(), types, options, false), source.size());
  if (!result.ok()) return Error(csv_error_in_our_words(result.error().message()));
  auto height = static_cast<std::size_t>((*result)->GetValue(0, 0).GetValue<std::int64_t>());
  return detail::adopt_table(std::move(table), std::move(columns), std::move(stored), height);
}

}  // namespace velmor::engine
