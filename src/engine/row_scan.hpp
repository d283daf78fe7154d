#pragma once
// Several columns read together over all rows: the rows are cut into ranges scanned in parallel, each range in row
// order, so a caller that keeps one result per range gets the whole column in row order at the cost of a parallel
// scan. What a plot needs of millions of rows, without a copy of the table.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

struct ScanColumn {
  std::size_t column = 0;
  // Read through the engine's non-strict cast to this type (a value that cannot be converted reads as null).
  std::optional<DataType> cast;
};

// A column read as 64-bit floats: how the plots read numbers.
inline ScanColumn as_float64(std::size_t column) { return {column, DataType(TypeId::Float64)}; }

// Called with the range's index and one chunk per scan column, all over the same rows (offset() is the row index of
// their first row in the frame). Ranges run concurrently, so the visitor must be thread-safe; within a range the
// chunks come in row order. Returning false stops the whole scan soon after.
using RowsVisitor = std::function<bool(std::size_t range, std::span<const ColumnChunk> chunks)>;

// Rows per range: range r holds the rows from r * scan_range_rows() on.
std::size_t scan_range_rows();
std::size_t scan_range_count(const Frame& frame);

// Blocks until every range was visited; the first failure of any range is the result.
Status scan_rows_parallel(const Frame& frame, std::span<const ScanColumn> columns, const RowsVisitor& visitor);

}  // namespace velmor::engine
