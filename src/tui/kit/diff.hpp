#pragma once
// The ANSI output that turns one frame on screen into the next: only changed cells, with the shortest cursor
// moves and only the attribute changes needed between neighbouring cells.

#include <string>

#include "tui/kit/buffer.hpp"

namespace velmor::kit {

// Appends to `out` the bytes that make a screen showing `prev` show `next` (both of the same area). With `full`
// every cell is written. Nothing is appended when the frames are equal; otherwise the output ends with the
// attributes reset, so that whatever is written next starts plain.
void write_diff(const Buffer& prev, const Buffer& next, std::string& out, bool full = false);

// The SGR parameters of a colour as foreground (`base` 30), background (40) or underline colour (50).
void append_color_sgr(std::string& out, const Color& c, int base);

}  // namespace velmor::kit
