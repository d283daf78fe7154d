#pragma once
// Reading and type inference in one step: what a start-up load does with each source.

#include "readers/reader.hpp"
#include "readers/type_inference.hpp"

namespace velmor::readers {

// The frames of `reader` with their types inferred by `options`, as read then infer_frame_types give them: a CSV
// input is typed as it loads, any other is read, then inferred.
Result<NamedFrames> read_inferred(const ReaderConfig& reader, ReaderInput input, const TypeInference& options);
// The same when `options` is given, else the plain read.
Result<NamedFrames> read_maybe_inferred(const ReaderConfig& reader, ReaderInput input, const TypeInference* options);

}  // namespace velmor::readers
