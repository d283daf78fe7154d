#pragma once
// Frames to and from the Arrow C stream interface (record batches as struct arrays), for the Arrow IPC reader
// and writer and the series of control messages. The C structs are the standard ABI (see arrow/c_data.hpp);
// only their names are needed here.

#include <cstddef>
#include <vector>

#include "engine/frame.hpp"
#include "util/error.hpp"

struct ArrowArrayStream;

namespace velmor::engine {

// Fills `out` with a stream over the frame's rows in order, about `batch_rows` per batch, columns under their
// own names. The stream runs on a connection of its own and may be read on any one thread; release it when
// done. Null-typed columns go out as all-null Int32 columns.
Status export_arrow_stream(const Frame& frame, ArrowArrayStream* out, std::size_t batch_rows = 122880);

// Reads the whole stream into a new frame, taking it over (it is released on every path). Column names are
// the schema's own (empty and case-duplicate names included).
Result<Frame> import_arrow_stream(ArrowArrayStream* stream);

// The values of one column with their type, outside any frame: the elements of a list value or the categories
// of an enum type, as control messages carry them.
struct Series {
  DataType dtype;
  std::vector<Value> values;
  bool operator==(const Series&) const = default;
};

// Fills `out` with a stream of one column (named "") holding the values, each converted to the series' type;
// fails when one does not fit it. Made on this thread's connection, without a table; read it on this thread.
Status export_series_stream(const Series& series, ArrowArrayStream* out);

// Reads a stream of exactly one column into a series, taking the stream over (released on every path).
Result<Series> import_series_stream(ArrowArrayStream* stream);

}  // namespace velmor::engine
