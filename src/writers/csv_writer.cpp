/*
 * Writes a frame as delimited text, either to an export target or to a sink supplied by the
 * caller. Both entry points first run the same preparation, which checks the options and column
 * types and builds a format object, so a refusal comes before any output. The shared writing step
 * then sends the optional header and the formatted batches through the sink. The format object
 * holds the bytes to use, a lookup table of characters that force quoting, and one cell kind per
 * column.
 */
#include "writers/csv_writer.hpp"

#include <array>

#include "engine/row_batches.hpp"
#include "writers/cell_text.hpp"

namespace velmor::writers {

namespace {

struct CsvBytes {
  char separator;
  char quote;
};

Result<CsvBytes> checked_bytes(const CsvExportOptions& options) {
  // The range check has to precede the casts below, which keep a single byte: U+0141 would
  // otherwise be cut to 0x41, the letter A.
  if (options.separator > 0xFF || options.quote_char > 0xFF) return Error("unicode code point out of range");
  auto is_line_break = [](char32_t c) { return c == U'\n' || c == U'\r'; };
  if (is_line_break(options.separator)) return Error("the separator cannot be a line break");
  if (is_line_break(options.quote_char)) return Error("the quote character cannot be a line break");
  if (options.separator == options.quote_char) return Error("the separator and the quote character must differ");
  // A quote byte above 0x7F would stand alone in the output, which is not valid UTF-8.
  if (options.quote_char > 0x7F) return Error("quote char results in invalid utf-8");
  return CsvBytes{static_cast<char>(options.separator), static_cast<char>(options.quote_char)};
}

Status check_columns(const engine::Frame& frame) {
  for (const auto& column : frame.schema()) {
    auto kind = cell_kind(column.dtype);
    if (kind == CellKind::Nested) return Error("CSV format does not support nested data");
    if (kind == CellKind::Binary)
      return Error::format("datatype {} cannot be written to CSV\n\nConsider using JSON or a binary format.",
                           column.dtype.name());
  }
  return ok_status();
}

class CsvFormat {
public:
  CsvFormat(CsvBytes bytes, const engine::Frame& frame) : bytes_(bytes) {
    // The table is indexed by byte value, so the test for quoting costs one lookup per character
    // whatever the separator is.
    special_[static_cast<unsigned char>(bytes.separator)] = true;
    special_[static_cast<unsigned char>(bytes.quote)] = true;
    special_['\n'] = true;
    special_['\r'] = true;
    for (const auto& column : frame.schema()) kinds_.push_back(cell_kind(column.dtype));
  }

  void append_header(std::string& out, const engine::Frame& frame) const {
    const auto& schema = frame.schema();
    for (std::size_t c = 0; c < schema.size(); ++c) {
      if (c) out.push_back(bytes_.separator);
      append_field(out, schema[c].name);
    }
    out.push_back('\n');
  }

  // Changes no member, which matters because batches are formatted in parallel with one shared
  // format object.
  void append_rows(std::string& out, const engine::RowBatch& batch) const {
    for (std::size_t r = 0; r < batch.size(); ++r) {
      for (std::size_t c = 0; c < batch.width(); ++c) {
        if (c) out.push_back(bytes_.separator);
        const auto& column = batch.column(c);
        // The separator is already out, so skipping the cell leaves the empty field that stands
        // for a null.
        if (!column.is_valid(r)) continue;
        if (kinds_[c] == CellKind::Text) {
          append_field(out, column.string_at(r));
          continue;
        }
        // A number or a date holds the separator only when the user chose a digit, a point or the like.
        std::size_t start = out.size();
        append_cell_text(out, column, r, kinds_[c], FloatForm::Shortest);
        // The text goes straight into the buffer and is copied out just when it needs quotes. With
        // "." as the separator, 1.5 is cut off again and written as "1.5" in quotes.
        if (needs_quotes(std::string_view(out).substr(start))) {
          std::string field = out.substr(start);
          out.resize(start);
          append_quoted(out, field);
        }
      }
      out.push_back('\n');
    }
  }

private:
  bool needs_quotes(std::string_view field) const {
    for (char ch : field)
      if (special_[static_cast<unsigned char>(ch)]) return true;
    return false;
  }

  void append_field(std::string& out, std::string_view field) const {
    // An empty text has no special character, so it needs its own test to reach the quoted form
    // and stay distinct from a null.
    if (!field.empty() && !needs_quotes(field)) {
      out.append(field);
      return;
    }
    append_quoted(out, field);
  }

  void append_quoted(std::string& out, std::string_view field) const {
    out.push_back(bytes_.quote);
    for (std::size_t at = 0;;) {
      auto next = field.find(bytes_.quote, at);
      if (next == std::string_view::npos) {
        out.append(field.substr(at));
        break;
      }
      // Copies up to and including the quote found, then adds a second one: a"b comes out as
      // "a""b". The search resumes after the original quote, so the added one is not seen again.
      out.append(field.substr(at, next + 1 - at));
      out.push_back(bytes_.quote);
      at = next + 1;
    }
    out.push_back(bytes_.quote);
  }

  CsvBytes bytes_;
  std::array<bool, 256> special_{};
  std::vector<CellKind> kinds_;
};

Status write_text(const CsvFormat& format, bool has_header, const engine::Frame& frame, const TextSink& sink) {
  // The header is sent on its own, ahead of the batches, so a frame without rows still gets it.
  if (has_header) {
    std::string header;
    format.append_header(header, frame);
    VELMOR_TRY(sink(header));
  }
  return engine::format_row_batches(
      frame,
      [&](const engine::RowBatch& batch, std::string& out) {
        format.append_rows(out, batch);
        return ok_status();
      },
      [&](engine::FormattedBatch& batch) { return sink(batch.text); });
}

Result<CsvFormat> prepare(const CsvExportOptions& options, const engine::Frame& frame) {
  auto bytes = checked_bytes(options);
  if (!bytes.ok()) return std::move(bytes).error();
  VELMOR_TRY(check_columns(frame));
  return CsvFormat(*bytes, frame);
}

}  // namespace

Status write_csv(const CsvExportOptions& options, ExportTarget target, const engine::Frame& frame) {
  // Must stay ahead of the export call, so that refused options or columns leave the target
  // untouched.
  auto format = prepare(options, frame);
  if (!format.ok()) return std::move(format).error();
  return export_to(std::move(target), [&](engine::ByteSink& out) -> Status {
    return write_text(*format, options.has_header, frame, [&](std::string_view text) { return out.write(text); });
  });
}

Status write_csv(const engine::Frame& frame, const CsvExportOptions& options, const TextSink& sink) {
  auto format = prepare(options, frame);
  if (!format.ok()) return std::move(format).error();
  return write_text(*format, options.has_header, frame, sink);
}

}  // namespace velmor::writers
