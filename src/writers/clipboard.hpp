#pragma once
// The terminal's clipboard: a copy becomes one OSC 52 escape sequence that waits in the process-wide pending
// terminal output until the run loop writes it out between two frames (never inside one).

#include <string>
#include <string_view>

namespace velmor::writers {

// Standard alphabet, "=" padding.
std::string base64_encode(std::string_view bytes);

// ESC "]52;c;", the base64 of the text, BEL.
std::string clipboard_sequence(std::string_view text);

// Replaces whatever copy is pending with this one: at most one sequence waits at any time.
void copy_to_clipboard(std::string_view text);

// Empties the pending terminal output and returns what it held (nothing when no copy happened).
std::string take_pending_terminal_output();

}  // namespace velmor::writers
