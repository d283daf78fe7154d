/*
 * Draws a text input and a list as one joined box. A single split of the popup area serves both
 * the drawing and input_list_part, so a caller asking for the list's place gets the rectangle that
 * is drawn.
 */
#include "tui/popups/inputs/input_list_box.hpp"

#include <algorithm>

#include "tui/kit/layout.hpp"
#include "tui/popups/inputs/popup_box.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

constexpr kit::BorderSet joined_list_borders{"├", "┤", "╰", "╯", "│", "│", "─", "─"};
// The top border and the text line. The input has no bottom border: the list's top border, with
// its ├ and ┤ corners, closes it.
constexpr std::uint16_t input_part_height = 2;

struct Parts {
  kit::Rect box, input, list;
};

Parts split(kit::Rect frame_area, std::size_t rows) {
  Parts p;
  p.box = popup_box(frame_area, input_list_box_height(rows));
  // A box lower than 2 rows goes wholly to the input, which keeps the subtraction for the list's
  // height from wrapping.
  std::uint16_t input_height = std::min(input_part_height, p.box.height);
  p.input = kit::Rect(p.box.x, p.box.y, p.box.width, input_height);
  p.list = kit::Rect(p.box.x, std::uint16_t(p.box.y + input_height), p.box.width,
                     std::uint16_t(p.box.height - input_height));
  return p;
}

}  // namespace

std::uint16_t input_list_box_height(std::size_t rows) {
  // 30 rows give 21 + 4 = 25, and an empty list still gives 4.
  return std::uint16_t(std::min(rows, input_list_visible_rows) + 4);
}

kit::Rect input_list_part(kit::Rect frame_area, std::size_t rows) { return split(frame_area, rows).list; }

void render_input_list_box(kit::Buffer& buf, kit::Rect frame_area, const std::optional<std::string>& title,
                           const TextInput& input, bool hide_cursor, std::vector<kit::ListItem> rows,
                           kit::ListState& state) {
  Parts parts = split(frame_area, rows.size());
  buf.clear(parts.box);

  kit::Block input_block = title ? titled_block(*title) : themed_block();
  input_block.borders = kit::Borders::TOP | kit::Borders::LEFT | kit::Borders::RIGHT;
  input_block.render(parts.input, buf);
  input.render(input_block.inner(parts.input), buf, hide_cursor);

  kit::Block list_block = themed_block();
  list_block.border_set = joined_list_borders;
  kit::List list = themed_list(std::move(rows));
  list.block = std::move(list_block);
  list.render(parts.list, buf, state);
}

}  // namespace velmor
