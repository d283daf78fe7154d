#pragma once
// Delimited text of a frame: a header row of the column names, then one line per row; every value as the
// engine's own text of it, nulls as empty fields.

#include <functional>
#include <string>
#include <string_view>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::writers {

struct CsvExportOptions {
  char separator = ',';
  char quote_char = '"';
  bool header = true;
};

// Receives the text piece by piece; an error stops the writing.
using TextSink = std::function<Status(std::string_view)>;

Status write_csv(const engine::Frame& frame, const CsvExportOptions& options, const TextSink& sink);

// The field as written: quoted (inner quotes doubled) when it holds the separator, the quote, a line break or
// blanks at either end, and when it is empty (an empty field means null).
void append_csv_field(std::string& out, std::string_view field, const CsvExportOptions& options);

}  // namespace velmor::writers
