#pragma once
// Where every popup box goes: a column 80 cells wide (the frame's width when narrower) centred horizontally, and,
// inside a margin of 3 rows at the top and the bottom of the frame, the requested height from the top of what
// remains. A frame lower than 6 rows leaves no room: the box is empty.

#include <cstdint>

#include "tui/kit/rect.hpp"

namespace velmor {

inline constexpr std::uint16_t popup_width = 80;
inline constexpr std::uint16_t popup_margin = 3;

// When the spare width is odd, the extra column is on the right.
kit::Rect popup_box(kit::Rect frame_area, std::uint16_t height);

}  // namespace velmor
