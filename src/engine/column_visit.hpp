#pragma once
// Folds over whole columns where their values lie: the chunks are views of the stored values (nothing is copied out
// of the table), visited concurrently on the engine's own threads in no defined order. Much faster than a scan that
// hands chunks out (scan_column), which must copy texts into its results.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// The visitor must be thread-safe and must not run queries. ColumnChunk::offset() reads 0 there: chunks come in no
// order. Returning false skips the work on the chunks that follow (the scan still runs to its end).
// Blocks until every chunk was visited.
Status visit_column(const Frame& frame, std::size_t column, const ChunkVisitor& visitor);

// The same for several columns at once: the visitor is told which of `columns` (its index in the list) a chunk
// belongs to, and false skips the rest of that column only. With `rows`, only the first that many rows are visited.
// The columns are read in one scan (many columns in a few scans side by side).
using ColumnsVisitor = std::function<bool(std::size_t index, const ColumnChunk&)>;
Status visit_columns(const Frame& frame, std::span<const std::size_t> columns, const ColumnsVisitor& visitor,
                     std::optional<std::size_t> rows = std::nullopt);

}  // namespace velmor::engine
