#pragma once
// Bulk, column-wise construction of a frame: readers fill a batch of rows column by column with typed setters
// (no per-value dispatch through Value), then append the whole batch at once. One builder, one thread.

#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

class FrameBuilder {
public:
  static Result<FrameBuilder> create(Schema schema);
  FrameBuilder(FrameBuilder&&) noexcept;
  FrameBuilder& operator=(FrameBuilder&&) noexcept;
  ~FrameBuilder();

  // Rows per batch; every row of a batch must be set (or left null: a fresh batch is all null).
  static std::size_t batch_capacity();

  void set_null(std::size_t column, std::size_t row);
  void set_string(std::size_t column, std::size_t row, std::string_view text);  // String, Binary
  void set_int64(std::size_t column, std::size_t row, std::int64_t v);          // Int*, Date, Datetime, Time (ns)
  void set_uint64(std::size_t column, std::size_t row, std::uint64_t v);
  void set_double(std::size_t column, std::size_t row, double v);
  void set_bool(std::size_t column, std::size_t row, bool v);
  void set_value(std::size_t column, std::size_t row, const Value& v);  // any type; the slow path

  // Appends the first `rows` rows of the batch and starts a fresh (all-null) one.
  Status append_batch(std::size_t rows);
  Result<Frame> finish();

private:
  struct Impl;
  explicit FrameBuilder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmor::engine
