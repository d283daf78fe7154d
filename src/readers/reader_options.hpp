#pragma once
// What a command line chooses of reading: the input format with the settings of the readers that take them, and
// the kinds of type inference, with the names the command line gives them. The records are plain data; the
// application fills them from its own command-line record.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace velmor::readers {

// Order is the order of the possible values in help and error texts.
enum class InputFormat { Dsv, Csv, Tsv, Parquet, Jsonl, Json, Arrow, Fwf, Sqlite, Excel, Logfmt, Avro, Html, Markdown };

enum class InferType { All, Int, Float, Boolean, Date, Datetime };

struct ReaderOptions {
  std::optional<InputFormat> format;
  std::optional<std::string> sqlite_key;
  bool no_header = false;
  bool ignore_errors = false;
  char32_t separator = U',';
  char32_t quote_char = U'"';
  std::string widths;
  std::size_t separator_length = 1;
  bool no_flexible_width = false;
  bool truncate_ragged_lines = false;
  std::optional<std::size_t> max_rows;
};

struct InferenceOptions {
  std::vector<InferType> infer_types{InferType::Int, InferType::Float};
  bool no_type_inference = false;
};

// The accepted names of the input formats, in the order of InputFormat.
std::span<const std::string_view> input_format_names();
std::string_view input_format_name(InputFormat format);
std::optional<InputFormat> input_format_from_name(std::string_view name);

std::string_view infer_type_name(InferType type);
// Splits at every single space; each piece is trimmed and compared without case. Repeats are kept.
Result<std::vector<InferType>> parse_infer_types(std::string_view text);
// The names joined by one space: the form that parse_infer_types reads back.
std::string infer_types_text(const std::vector<InferType>& types);

}  // namespace velmor::readers
