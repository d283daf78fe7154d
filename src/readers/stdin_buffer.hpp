#pragma once
// STDIN_BYTES: all of standard input, read once on first use and shared read-only afterwards.

#include <string>
#include <string_view>

namespace velmor::readers {

// Reads standard input to its end (empty when it is a terminal); a read error is fatal.
std::string read_stdin_once();

// The shared buffer; the first call (from any thread) reads it, later ones wait for and see the same bytes.
std::string_view stdin_bytes();

}  // namespace velmor::readers
