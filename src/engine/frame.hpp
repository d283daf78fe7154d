#pragma once
// Frames: immutable, shared handles to a table held by the engine (or to chosen rows of one), plus the user-visible
// column names and types.
// Copying a Frame copies a reference; nothing here copies column data unless the call says it builds a new table.
// Every call may run on any thread (oneTBB workers included); tables released off the main thread are dropped
// by the main thread's next engine call (or release_dropped_tables()).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_type.hpp"
#include "engine/value.hpp"
#include "util/error.hpp"

namespace velmor::engine {

struct Column {
  std::string name;
  DataType dtype;
  bool operator==(const Column&) const = default;
};

using Schema = std::vector<Column>;

struct RowRange {
  std::size_t offset = 0;
  std::size_t count = std::numeric_limits<std::size_t>::max();
};

// One contiguous slice of one column, handed to a scan callback and valid only during the call.
// Typed reads are cheap (no allocation); value_at builds an owned Value (any type, slower).
class ColumnChunk {
public:
  std::size_t offset() const { return offset_; }  // row index of the first value in the frame
  std::size_t size() const { return size_; }
  const DataType& dtype() const { return *dtype_; }

  bool is_valid(std::size_t i) const;
  // Whether every value of the chunk is valid, so that a loop over them need not ask each.
  bool all_valid() const;
  std::string_view string_at(std::size_t i) const;  // String, Binary, Categorical
  std::int64_t int64_at(std::size_t i) const;       // signed integers up to 64 bits, Date, Datetime, Time
  std::uint64_t uint64_at(std::size_t i) const;     // unsigned integers up to 64 bits
  double double_at(std::size_t i) const;            // floats and any number type up to 64 bits
  bool bool_at(std::size_t i) const;
  Wide wide_at(std::size_t i) const;  // Int128, UInt128, and the unscaled value of a Decimal
  Value value_at(std::size_t i) const;

  // Internal: built by the engine's scans.
  ColumnChunk(const void* vector, std::size_t offset, std::size_t size, const DataType* dtype)
      : vector_(vector), offset_(offset), size_(size), dtype_(dtype) {}

private:
  const void* vector_;
  std::size_t offset_;
  std::size_t size_;
  const DataType* dtype_;
};

// Returns false to stop the scan early.
using ChunkVisitor = std::function<bool(const ColumnChunk&)>;
// One stretch of rows of every column of a frame, chunk i for column i; returns false to stop.
using StretchVisitor = std::function<bool(std::span<const ColumnChunk>)>;

namespace detail {
struct FrameData;
struct FrameAccess;
}  // namespace detail

class Frame {
public:
  Frame();  // no columns, no rows

  std::size_t height() const;
  std::size_t width() const;
  const Schema& schema() const;
  std::vector<std::string> column_names() const;
  // First column of that name, compared byte for byte.
  std::optional<std::size_t> column_index(std::string_view name) const;

  // Rows [offset, offset + count) clipped to the height, as rows of values; `columns` empty = all columns.
  Result<std::vector<std::vector<Value>>> row_window(std::size_t offset, std::size_t count,
                                                     std::span<const std::size_t> columns = {}) const;
  Result<Value> value(std::size_t row, std::size_t column) const;

  // Calls the visitor for consecutive chunks of one column within the range, in row order, on this thread.
  // The visitor may use the engine itself (the scan has a connection of its own).
  Status scan_column(std::size_t column, const ChunkVisitor& visitor, RowRange range = {}) const;
  // Reads the rows of the range straight from the table's storage on this thread, every column at once (no query is
  // planned): stretches in row order, texts pointing into storage. Cheap enough for many small ranges on pool
  // threads. The visitor must not use the engine.
  Status scan_rows(RowRange range, const StretchVisitor& visitor) const;
  // Splits the column into row ranges scanned in parallel on the oneTBB pool; the visitor runs concurrently
  // (it must be thread-safe) and chunk order across ranges is not defined. A visitor returning false stops
  // the whole scan soon after. Blocks until all are done.
  Status scan_column_parallel(std::size_t column, const ChunkVisitor& visitor) const;

  // Shares the table: only the metadata changes.
  Result<Frame> select_columns(std::span<const std::size_t> columns) const;
  Result<Frame> rename_column(std::size_t column, std::string name) const;
  // Builds a new table, in one parallel pass, with the column converted to `target` by the engine's lenient
  // cast (a value it cannot convert becomes null), keeping its name and place; the other columns are copied.
  Result<Frame> try_cast_column(std::size_t column, const DataType& target) const;
  // The nulls of a column.
  Result<std::size_t> null_count(std::size_t column) const;
  // A frame of the rows at `rows` (indices into this frame, in the order given, repeats allowed) and nothing else,
  // in a new table: a few rows are read from storage in parallel on the oneTBB pool, many are gathered by the
  // engine in one parallel statement. All rows in order give this frame itself. An index at or beyond the height
  // is an error. While `keep_going` is given, its turning false ends the work early with the error "stopped".
  Result<Frame> take_rows(std::span<const std::uint64_t> rows, const std::atomic<bool>* keep_going = nullptr) const;
  // Builds a new table holding the rows of every frame in order; all schemas must be equal.
  static Result<Frame> vstack(std::span<const Frame> frames);

  // Whether both handles share one table (a query shortcut returns the registered frame itself).
  bool shares_table_with(const Frame& other) const;
  // Whether the frame is chosen rows of another frame's table, not a table of its own: what a filter of a wide frame
  // gives, since a stored copy would cost the engine a fixed price for every column.
  bool reads_chosen_rows() const;

  // Engine internals only.
  explicit Frame(std::shared_ptr<const detail::FrameData> data) : data_(std::move(data)) {}

private:
  friend struct detail::FrameAccess;
  std::shared_ptr<const detail::FrameData> data_;
};

// Drops the tables whose last frame was released on another thread; the main thread calls it now and then.
void release_dropped_tables();
// How many released tables wait for that.
std::size_t pending_table_drops();

}  // namespace velmor::engine
