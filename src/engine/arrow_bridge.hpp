#pragma once
// Frames to and from the Arrow C stream interface (record batches as struct arrays), for the Arrow IPC reader
// and writer and the series of control messages. The C structs are the standard ABI (see arrow/c_data.hpp);
// only their names are needed here.

#include <cstddef>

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

}  // namespace velmor::engine
