#pragma once
// The viewer's parsed command line. Plain data: the parser that fills it lives in the app layer.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ctl/command.hpp"

namespace velmor {

// Order is the order of the possible values in help and error texts.
enum class InputFormat { Dsv, Csv, Tsv, Parquet, Jsonl, Json, Arrow, Fwf, Sqlite, Excel, Logfmt, Avro, Html, Markdown };

enum class InferType { All, Int, Float, Boolean, Date, Datetime };

struct Args {
  std::optional<ctl::CtlCommand> ctl;
  std::vector<std::string> sources;
  std::vector<std::string> multiparts;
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
  std::vector<InferType> infer_types{InferType::Int, InferType::Float};
  bool no_type_inference = false;
  std::optional<std::size_t> max_rows;
};

}  // namespace velmor
