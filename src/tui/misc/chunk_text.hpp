#pragma once
// The whole text of a value of a scanned chunk, as format_any_value gives it, read through the chunk's typed
// accessors: no Value is built for the common types, and a stored text without tabs is returned where it lies.

#include <cstddef>
#include <string_view>

#include "engine/frame.hpp"
#include "tui/misc/any_value_formatter.hpp"

namespace velmor {

// Valid until the next call on the formatter or the end of the chunk's visit. A null value gives the empty text.
std::string_view chunk_value_text(CellFormatter& formatter, const engine::ColumnChunk& chunk, std::size_t i);

}  // namespace velmor
