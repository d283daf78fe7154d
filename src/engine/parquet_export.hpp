#pragma once
// Parquet files written by the engine's own writer into a ByteSink.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/byte_sink.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

enum class ParquetCompression { Uncompressed, Snappy, Zstd };

struct ParquetWriteOptions {
  ParquetCompression compression = ParquetCompression::Zstd;  // at the codec's default level
  std::size_t row_group_rows = 262144;
  // The names written, one per column; none: the frame's own.
  std::vector<std::string> column_names;
  // Per column, whether it is written as its values' text instead of in its own type; none: no column.
  std::vector<bool> as_text;
  // Entries of the file's key-value metadata.
  std::vector<std::pair<std::string, std::string>> key_value_metadata;
};

// Per column, whether Parquet's counterpart of its type cannot hold all of its values exactly: 128-bit integers
// beyond the 38 digits of a decimal, durations that are negative or not whole milliseconds (Parquet's interval
// counts unsigned milliseconds), and nested columns holding either type. One pass over the table.
Result<std::vector<bool>> parquet_inexact_columns(const Frame& frame);

// Writes the whole frame as one Parquet file, columns encoded in parallel on the engine's threads, the bytes going
// to the sink piece by piece as they are made. Every column chunk carries its minimum, maximum and null count.
// The engine holds no empty column name, and a name equal to an earlier one but for case gets a numbered suffix
// ("_1"). 128-bit integers are written as DECIMAL(38, 0) and durations as intervals of days and milliseconds, so
// columns where parquet_inexact_columns() says that loses values must go as text. Enum columns are written as
// their strings, whose dictionary then counts the values that occur, not every category. A frame without columns
// cannot be written.
Status write_parquet(const Frame& frame, ByteSink& sink, const ParquetWriteOptions& options = {});

}  // namespace velmor::engine
