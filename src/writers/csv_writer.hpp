#pragma once
// Delimited text (CSV, and TSV as CSV with a tab separator): an optional header row of the column names, then one
// line per row, every line ended by a line feed. A null is an empty field; a field holding the separator, the
// quote, a line feed or a carriage return is quoted with the quote inside doubled, and an empty text is two
// quotes, so that it differs from a null. Numbers, dates and times take the forms of engine/value_text.hpp:
// floats as the shortest text that reads back the same, dates 2024-01-31, datetimes 2024-01-31T12:34:56 with 9, 6
// or 3 decimals by their unit, times 12:34:56.123456789.

#include <functional>
#include <string_view>

#include "engine/frame.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers {

struct CsvExportOptions {
  char32_t separator = U',';   // at most U+00FF, written as that byte
  char32_t quote_char = U'"';  // ASCII, unlike the separator
  bool has_header = true;
};

// Fails before anything is created or copied when the options or a column type cannot be written: a character
// above U+00FF ("unicode code point out of range"), a line break as the separator or the quote, the two equal,
// a quote above U+007F ("quote char results in invalid utf-8"), a nested column ("CSV format does not support
// nested data") or a binary one. Rows are formatted in parallel, a batch at a time, and written in row order.
Status write_csv(const CsvExportOptions& options, ExportTarget target, const engine::Frame& frame);

// Receives the text piece by piece, in order; an error stops the writing.
using TextSink = std::function<Status(std::string_view)>;

// The same text into a sink of the caller's (the external-editor round trip writes a private temporary file).
Status write_csv(const engine::Frame& frame, const CsvExportOptions& options, const TextSink& sink);

}  // namespace velmor::writers
