#pragma once
// How often each distinct value of a column occurs.

#include <cstddef>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

// A frame of two columns: the distinct values of `column` (its name and type; null is one value) and, named
// "count", how many rows hold each (UInt64). Most frequent first; equal counts in the order of the values, null
// last.
Result<Frame> value_counts(const Frame& frame, std::size_t column);

}  // namespace velmor::engine
