#pragma once
// What a Parquet file's footer says of its columns that the engine's reader does not keep: the unit of a
// timestamp (it reads them all in microseconds, but naive nanoseconds), and the null type (it reads integers).
// The footer is the file's Thrift-encoded metadata, read here with bounds on every length.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "engine/byte_source.hpp"
#include "engine/data_type.hpp"

namespace velmor::readers {

struct ParquetColumnType {
  std::optional<engine::TimeUnit> unit;  // a timestamp
  bool utc = false;                      // a timestamp of an instant (adjusted to UTC)
  bool null_type = false;
};

struct ParquetFooter {
  std::vector<ParquetColumnType> columns;  // the top-level columns, in order
  // The flag "adjusted to UTC" of each nanosecond timestamp, as the byte at that offset reads when false: the
  // engine reads those in microseconds, and the naive ones in nanoseconds.
  std::vector<std::pair<std::size_t, char>> utc_nanosecond_flags;
  // A column chunk is compressed with the first LZ4 codec of the format, which the engine does not read.
  bool old_lz4 = false;
};

// Nothing when the input has no footer we can read (the engine then says what is wrong with it).
std::optional<ParquetFooter> read_parquet_footer(const engine::ByteSource& source);

}  // namespace velmor::readers
