#pragma once
// Per-column statistics computed in one pass over a frame: min, max, null count and an estimate of the bytes
// the column's buffers take (values, offsets and validity, as a columnar layout would hold them).

#include <cstdint>
#include <vector>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

struct ColumnStatistics {
  Value min;  // null for types without an order (nested, Null) and for columns without a non-null value
  Value max;
  std::uint64_t null_count = 0;
  std::uint64_t est_size = 0;
};

Result<std::vector<ColumnStatistics>> column_statistics(const Frame& frame);

}  // namespace velmor::engine
