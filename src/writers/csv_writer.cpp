#include "writers/csv_writer.hpp"

#include <algorithm>

#include "engine/sql_context.hpp"

namespace velmor::writers {
namespace {

constexpr std::size_t kRowsPerPiece = 4096;

bool needs_quotes(std::string_view field, const CsvExportOptions& options) {
  if (field.empty()) return true;
  if (field.front() == ' ' || field.back() == ' ' || field.front() == '\t' || field.back() == '\t') return true;
  return std::any_of(field.begin(), field.end(), [&](char c) {
    return c == options.separator || c == options.quote_char || c == '\n' || c == '\r';
  });
}

// Every column as the engine's text of its values, in a private context so that no name of the catalogue moves.
Result<engine::Frame> as_text(const engine::Frame& frame) {
  engine::SqlContext context;
  context.register_frame("t", frame);
  return context.query("SELECT CAST(COLUMNS(*) AS VARCHAR) FROM t");
}

}  // namespace

void append_csv_field(std::string& out, std::string_view field, const CsvExportOptions& options) {
  if (!needs_quotes(field, options)) {
    out.append(field);
    return;
  }
  out += options.quote_char;
  for (char c : field) {
    if (c == options.quote_char) out += options.quote_char;
    out += c;
  }
  out += options.quote_char;
}

Status write_csv(const engine::Frame& frame, const CsvExportOptions& options, const TextSink& sink) {
  std::string out;
  if (options.header) {
    const auto& schema = frame.schema();
    for (std::size_t c = 0; c < schema.size(); ++c) {
      if (c) out += options.separator;
      append_csv_field(out, schema[c].name, options);
    }
    out += '\n';
  }
  if (frame.width() == 0 || frame.height() == 0) return sink(out);
  auto text = as_text(frame);
  if (!text.ok()) return std::move(text).error();
  for (std::size_t offset = 0; offset < text->height(); offset += kRowsPerPiece) {
    auto rows = text->row_window(offset, kRowsPerPiece);
    if (!rows.ok()) return std::move(rows).error();
    for (const auto& row : *rows) {
      for (std::size_t c = 0; c < row.size(); ++c) {
        if (c) out += options.separator;
        if (!row[c].is_null()) append_csv_field(out, row[c].as_string(), options);
      }
      out += '\n';
    }
    VELMOR_TRY(sink(out));
    out.clear();
  }
  return ok_status();
}

}  // namespace velmor::writers
