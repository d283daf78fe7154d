#pragma once
// Folds over a whole column where its values lie: the chunks are views of the stored values (nothing is copied out
// of the table), visited concurrently on the engine's own threads in no defined order. Much faster than a scan that
// hands chunks out (scan_column), which must copy texts into its results.

#include <cstddef>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// The visitor must be thread-safe and must not run queries. ColumnChunk::offset() reads 0 there: chunks come in no
// order. Returning false skips the work on the chunks that follow (the scan still runs to its end).
// Blocks until every chunk was visited.
Status visit_column(const Frame& frame, std::size_t column, const ChunkVisitor& visitor);

}  // namespace velmor::engine
