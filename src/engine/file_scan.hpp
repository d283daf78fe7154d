#pragma once
// DuckDB's Parquet and JSON readers over a ByteSource. Column names and types are the reader's own; the row
// limit goes into the scan, so a small limit stops a Parquet read early. Errors name the input by `label`.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/byte_source.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// `kept`: per top-level column, the type it was written with where the engine reads it otherwise (a timestamp's
// unit, the null type); such a column is stored in that unit and shown with that type.
Result<Frame> scan_parquet(const ByteSource& source, std::string_view label, std::optional<std::size_t> max_rows,
                           const std::vector<std::optional<DataType>>& kept = {});

enum class JsonLayout {
  Array,  // one JSON array of objects
  Value,  // one JSON object
  Lines,  // one JSON object per line
};

struct JsonScanOptions {
  JsonLayout layout = JsonLayout::Array;
  bool ignore_errors = false;  // Lines only: lines that do not parse are skipped
  std::optional<std::size_t> max_rows;
  // The records the types are detected from: the first ones, or every record.
  std::optional<std::size_t> sample_records;
  // The bytes of the largest record, when known: the engine's buffers are sized for it rather than for the input.
  std::optional<std::size_t> largest_record;
  // Records in the same layout to detect the types from in place of the input's first ones; they are read before
  // the input and left out of the frame.
  std::optional<std::string_view> detect_from;
  std::size_t detect_from_records = 0;
};

struct JsonScan {
  Frame frame;
  // Whether a column has a type the engine found in texts (a date, a time, a timestamp, a uuid).
  bool typed_from_texts = false;
};

// A value that is not an object fails with "can only deserialize json objects".
Result<JsonScan> scan_json(const ByteSource& source, std::string_view label, const JsonScanOptions& options);

}  // namespace velmor::engine
