#pragma once
// Row-wise passes over a whole frame: its rows in batches, every column side by side, formatted in parallel on
// the engine's thread pool and consumed strictly in row order. The text writers (CSV, JSON, Markdown, Avro) are
// built on it, so a table is never held whole as text.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// Consecutive rows of a frame, all its columns; valid only during the call it is passed to.
class RowBatch {
public:
  RowBatch(std::size_t offset, std::size_t size, std::vector<ColumnChunk> columns)
      : offset_(offset), size_(size), columns_(std::move(columns)) {}

  std::size_t offset() const { return offset_; }  // frame row of the first row
  std::size_t size() const { return size_; }
  std::size_t width() const { return columns_.size(); }
  const ColumnChunk& column(std::size_t i) const { return columns_[i]; }

private:
  std::size_t offset_;
  std::size_t size_;
  std::vector<ColumnChunk> columns_;
};

// Rows per batch at most (the engine's vector size); every batch but the last is full.
std::size_t row_batch_capacity();

// What a formatter made of one batch, handed on to the consumer.
struct FormattedBatch {
  std::size_t offset = 0;  // frame row of its first row
  std::size_t rows = 0;
  std::string text;
};

// Runs concurrently on pool threads: must be thread-safe. Appends the batch's output to `out`.
using BatchFormatter = std::function<Status(const RowBatch& batch, std::string& out)>;
// Runs on one thread at a time, batch after batch in row order.
using BatchConsumer = std::function<Status(FormattedBatch& batch)>;

// Formats every batch of the frame and consumes the results in row order, with a few batches per pool thread
// in flight at most. A frame without columns still yields its rows (as batches of no columns). The first
// failure of the scan, a formatter or the consumer stops the pass and is returned; nothing is consumed after it.
Status format_row_batches(const Frame& frame, const BatchFormatter& format, const BatchConsumer& consume);

}  // namespace velmor::engine
