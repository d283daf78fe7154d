#pragma once
// The one fatal-error path of the viewer.

#include "util/error.hpp"

namespace velmor {

// Makes every fatal error of the process, in any layer, restore the terminal before it reports.
void install_fatal_exit();

// Restores the terminal, writes "Error: " with the error's message (not its causes) and a line break to standard
// error, and ends the process with status 1.
[[noreturn]] void fatal_exit(const Error& error);

}  // namespace velmor
