#pragma once
// Engine-internal: the aggregates a column's statistics are made of, whether an aggregate query or the load that
// stored the column gathered them.

#include <cstdint>
#include <optional>

#include "engine/duck.hpp"

namespace velmor::engine::detail {

struct ColumnTotals {
  std::uint64_t present = 0;            // values that are not null
  duckdb::Value min, max;               // the column's own type; null without a value (and for types without an order)
  std::uint64_t length = 0;             // texts and binaries: their bytes; lists and arrays: their elements
  std::optional<TextShape> text_shape;  // texts, when measured
};

ColumnStatistics statistics_of(const ColumnTotals& totals, const DataType& type, std::uint64_t height);

// The frame with these statistics known for its columns (one entry per column).
Frame with_known_statistics(const Frame& frame, KnownStatistics statistics);
// For a copy whose column changes: what was known of it no longer holds.
void forget_statistics(FrameData& data, std::size_t column);

}  // namespace velmor::engine::detail
