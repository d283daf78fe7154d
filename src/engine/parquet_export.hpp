#pragma once
// Parquet files written by the engine's own writer into a ByteSink.

#include <cstddef>

#include "engine/byte_sink.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

enum class ParquetCompression { Uncompressed, Snappy, Zstd };

struct ParquetWriteOptions {
  ParquetCompression compression = ParquetCompression::Zstd;  // at the codec's default level
  std::size_t row_group_rows = 262144;
};

// Writes the whole frame as one Parquet file, columns encoded in parallel on the engine's threads, the bytes going
// to the sink piece by piece as they are made. Every column chunk carries its minimum, maximum and null count.
// Two column names are changed, as the engine cannot hold them: an empty name becomes "column_<n>" (n counted
// from 1) and a name equal to an earlier one but for case gets the suffix "_1" (then "_2"...). A frame without
// columns cannot be written.
Status write_parquet(const Frame& frame, ByteSink& sink, const ParquetWriteOptions& options = {});

}  // namespace velmor::engine
