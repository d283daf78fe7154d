#pragma once
// The reader interface and the twelve reader configuration records. Every record is a plain, immutable value
// with `read`; ReaderConfig holds any of them and can be copied to another thread for a background read.

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/frame.hpp"
#include "readers/source.hpp"
#include "util/error.hpp"

namespace velmor::readers {

using NamedFrames = std::vector<std::pair<std::string, engine::Frame>>;

// The one operation of every reader: read the input whole into named frames, or fail with nothing.
template <typename R>
concept ReadToDataFrames = requires(const R& reader, ReaderInput input) {
  { reader.read(std::move(input)) } -> std::same_as<Result<NamedFrames>>;
};

struct CsvToDataFrame {
  char32_t quote_char = U'"';      // 128 or above: no quoting
  char32_t separator_char = U',';  // must be ASCII
  bool no_header = false;
  bool ignore_errors = false;
  bool truncate_ragged_lines = false;
  std::optional<std::size_t> max_rows;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct ParquetToDataFrame {
  std::optional<std::size_t> max_rows;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct JsonToDataFrame {
  bool ignore_errors = false;
  std::optional<std::size_t> max_rows;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct JsonLineToDataFrame {
  bool ignore_errors = false;
  std::optional<std::size_t> max_rows;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct ArrowIpcToDataFrame {
  std::optional<std::size_t> max_rows;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct AvroToDataFrame {
  std::optional<std::size_t> max_rows;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct SqliteToDataFrames {
  std::optional<std::string> key;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct ExcelToDataFrames {
  Result<NamedFrames> read(ReaderInput input) const;
};

struct FwfToDataFrame {
  std::vector<std::size_t> widths;  // empty: detected from the text
  bool has_header = true;
  std::size_t separator_length = 1;
  bool flexible_width = true;
  Result<NamedFrames> read(ReaderInput input) const;
};

struct LogfmtToDataFrame {
  Result<NamedFrames> read(ReaderInput input) const;
};

struct HtmlToDataFrame {
  Result<NamedFrames> read(ReaderInput input) const;
};

struct MarkdownToDataFrame {
  Result<NamedFrames> read(ReaderInput input) const;
};

using ReaderConfig = std::variant<CsvToDataFrame, ParquetToDataFrame, JsonToDataFrame, JsonLineToDataFrame,
                                  ArrowIpcToDataFrame, AvroToDataFrame, SqliteToDataFrames, ExcelToDataFrames,
                                  FwfToDataFrame, LogfmtToDataFrame, HtmlToDataFrame, MarkdownToDataFrame>;

Result<NamedFrames> read(const ReaderConfig& reader, ReaderInput input);

}  // namespace velmor::readers
