#pragma once
// The box of the search pickers and the SQL inputs: a titled input line on top, and under it a bordered list whose
// top border joins the input's side borders like a separator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tui/kit/buffer.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/rect.hpp"
#include "tui/popups/inputs/text_input.hpp"

namespace velmor {

// At most this many rows of the list are visible at once.
inline constexpr std::size_t input_list_visible_rows = 21;

// The height of the box for a list of `rows` rows: the visible rows, two rows of input and two borders.
std::uint16_t input_list_box_height(std::size_t rows);

// The list part of the box, as tall as the box less the 2 rows of the input part.
kit::Rect input_list_part(kit::Rect frame_area, std::size_t rows);

// Clears the box placed with popup_box, draws the input (its cursor hidden with `hide_cursor`) and the list rows
// with `state` (the list settles the state: selection pulled into the list, scrolled into view).
void render_input_list_box(kit::Buffer& buf, kit::Rect frame_area, const std::optional<std::string>& title,
                           const TextInput& input, bool hide_cursor, std::vector<kit::ListItem> rows,
                           kit::ListState& state);

}  // namespace velmor
