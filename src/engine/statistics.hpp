#pragma once
// Per-column statistics computed in one pass over a frame: min, max, null count and an estimate of the bytes
// the column's buffers take (values, offsets and validity, as a columnar layout would hold them).

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// The longest text of a String column in bytes, and whether every text is one line of ASCII (so that its bytes are
// its display width).
struct TextShape {
  std::uint64_t longest = 0;
  bool one_ascii_line = true;
  bool operator==(const TextShape&) const = default;
};

struct ColumnStatistics {
  Value min;  // null for types without an order (nested, Null) and for columns without a non-null value
  Value max;
  std::uint64_t null_count = 0;
  std::uint64_t est_size = 0;
  std::optional<TextShape> text_shape;  // String columns whose load measured it
};

// The statistics of every column: those its load gathered as it stored the column, the others from one aggregate
// query (a group of columns at a time).
Result<std::vector<ColumnStatistics>> column_statistics(const Frame& frame);

// The statistics of a column when they are known without a query.
std::optional<ColumnStatistics> known_statistics(const Frame& frame, std::size_t column);

}  // namespace velmor::engine
