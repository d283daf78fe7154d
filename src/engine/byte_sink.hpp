#pragma once
// Where the engine's file writers put their bytes: an open file or a buffer owned by the caller, so that no path
// is ever handed to the engine to open, rewrite or glob.

#include <string_view>

#include "util/error.hpp"

namespace velmor::engine {

class ByteSink {
public:
  virtual ~ByteSink() = default;
  // Called with consecutive pieces of the output in order, from one thread at a time (not always the caller's).
  virtual Status write(std::string_view bytes) = 0;
};

}  // namespace velmor::engine
