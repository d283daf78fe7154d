#pragma once
// Readable failure messages for engine values and columns.

#include <ostream>

#include "engine/frame.hpp"
#include "engine/value_text.hpp"

namespace velmor::engine {

inline void PrintTo(const Value& v, std::ostream* os) { *os << value_text(v) << " (" << v.dtype().name() << ")"; }
inline void PrintTo(const Column& c, std::ostream* os) { *os << c.name << ": " << c.dtype.name(); }

}  // namespace velmor::engine
