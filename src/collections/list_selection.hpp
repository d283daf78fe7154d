#pragma once
// Moves of a list's selected row with wrap-around. A selection may point past the end of the list (the last row
// is meant); the list is clamped when it is drawn.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace velmor::collections {

// Stored by a move that means "the last row" before the list's length is known.
inline constexpr std::size_t beyond_end = SIZE_MAX;

// From row 0 to the last row, from row i to i - 1, from no selection to beyond the end.
std::optional<std::size_t> select_previous(std::optional<std::size_t> selected, std::size_t count);
// From the last row (row 0 of an empty list) to row 0, from row i to i + 1, from no selection to row 0.
std::optional<std::size_t> select_next(std::optional<std::size_t> selected, std::size_t count);
// What the drawing shows: no selection in an empty list, the last row for one beyond the end.
std::optional<std::size_t> clamp_selection(std::optional<std::size_t> selected, std::size_t count);

}  // namespace velmor::collections
