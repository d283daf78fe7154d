#pragma once
// The one fatal-error exit, reachable from every layer. The application installs a handler that restores the
// terminal first; the default writes "Error: <message>" to standard error, removes our temporary files and ends the
// process with status 1.

#include "util/error.hpp"

namespace velmor {

using FatalHandler = void (*)(const Error&);

// The handler must not return; if it does, the default runs after it.
void set_fatal_handler(FatalHandler handler);
[[noreturn]] void fatal_error(const Error& error);

}  // namespace velmor
