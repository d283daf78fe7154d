/*
 * Centres a popup horizontally and fits its height between the margins.
 */
#include "tui/popups/inputs/popup_box.hpp"

#include <algorithm>

namespace velmor {

kit::Rect popup_box(kit::Rect frame_area, std::uint16_t height) {
  std::uint16_t width = std::min(popup_width, frame_area.width);
  auto x = std::uint16_t(frame_area.x + (frame_area.width - width) / 2);
  auto y = std::uint16_t(frame_area.y + std::min(popup_margin, frame_area.height));
  // A frame of 10 rows leaves 10 - 6 = 4; the saturating subtraction gives 0 below 6.
  std::uint16_t room = kit::sub_sat(frame_area.height, 2 * popup_margin);
  return kit::Rect(x, y, width, std::min(height, room));
}

}  // namespace velmor
