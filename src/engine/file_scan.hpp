#pragma once
// DuckDB's Parquet and JSON readers over a ByteSource. Column names and types are the reader's own; the row
// limit goes into the scan, so a small limit stops a Parquet read early. Errors name the input by `label`.

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/byte_source.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

Result<Frame> scan_parquet(const ByteSource& source, std::string_view label, std::optional<std::size_t> max_rows);

enum class JsonLayout {
  Array,  // one JSON array of objects
  Value,  // one JSON object
  Lines,  // one JSON object per line
};

struct JsonScanOptions {
  JsonLayout layout = JsonLayout::Array;
  bool ignore_errors = false;  // Lines only: lines that do not parse are skipped
  std::optional<std::size_t> max_rows;
};

// Types are inferred from every record. A value that is not an object fails with
// "can only deserialize json objects".
Result<Frame> scan_json(const ByteSource& source, std::string_view label, const JsonScanOptions& options);

}  // namespace velmor::engine
