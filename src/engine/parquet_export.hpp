#pragma once
// Parquet files written by the engine's own writer into a ByteSink.

#include <cstddef>
#include <string>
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
};

// Writes the whole frame as one Parquet file, columns encoded in parallel on the engine's threads, the bytes going
// to the sink piece by piece as they are made. Every column chunk carries its minimum, maximum and null count.
// The engine holds no empty column name, and a name equal to an earlier one but for case gets a numbered suffix
// ("_1"). 128-bit integers are written as DECIMAL(38, 0), so a value of 39 digits fails the write. A frame
// without columns cannot be written.
Status write_parquet(const Frame& frame, ByteSink& sink, const ParquetWriteOptions& options = {});

}  // namespace velmor::engine
