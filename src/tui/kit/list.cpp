/*
 * Draws the part of a list that fits its area, starting at the scroll offset. Rendering draws the
 * frame, measures the items, lets settle() correct the caller's state against the inner height,
 * and then paints items downwards until the rows run out. The corrected state goes back to the
 * caller, so the next frame scrolls on from it.
 */
#include "tui/kit/list.hpp"

#include <algorithm>

#include "tui/kit/buffer.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor::kit {

void ScrollState::settle(const std::vector<std::size_t>& heights, std::size_t rows) {
  if (heights.empty()) {
    selected.reset();
    offset = 0;
    return;
  }
  offset = std::min(offset, heights.size() - 1);
  if (!selected) return;
  std::size_t sel = *selected = std::min(*selected, heights.size() - 1);
  if (sel < offset) {
    offset = sel;
    return;
  }
  // Walk back from the selection while the items up to it still fit.
  std::size_t first = sel, used = heights[sel];
  while (first > offset && used + heights[first - 1] <= rows) used += heights[--first];
  // With one-row items, 3 rows, offset 0 and item 5 selected, the walk stops at 3 and items 3 to 5
  // show. An item taller than the window becomes the first one shown.
  offset = std::max(first, offset);
}

void List::render(Rect area, Buffer& buf) const {
  ListState state;
  render(area, buf, state);
}

void List::render(Rect area, Buffer& buf, ListState& state) const {
  Rect inner = render_block_frame(area, buf, style, block);
  std::vector<std::size_t> heights;
  heights.reserve(items.size());
  for (const auto& it : items) heights.push_back(it.height());
  // This comes before the early return, so the state is corrected even when nothing can be drawn.
  state.settle(heights, inner.height);
  if (inner.is_empty() || items.empty()) return;

  bool reserve = highlight_spacing == HighlightSpacing::Always ||
                 (highlight_spacing == HighlightSpacing::WhenSelected && state.selected.has_value());
  // Capped at the inner width so that the content width below cannot wrap around.
  std::uint16_t sym_w = reserve ? std::min(saturate_u16(display_width(highlight_symbol)), inner.width) : 0;
  std::uint16_t y = inner.y;
  for (std::size_t i = state.offset; i < items.size() && y < inner.bottom(); ++i) {
    const ListItem& item = items[i];
    std::uint16_t h = std::min<std::uint16_t>(saturate_u16(item.height()), std::uint16_t(inner.bottom() - y));
    Rect row_area(inner.x, y, inner.width, h);
    buf.set_style(row_area, item.style);
    bool selected = state.selected == i;
    if (selected && sym_w > 0) buf.set_stringn(inner.x, y, highlight_symbol, sym_w, item.style);
    Rect content(std::uint16_t(inner.x + sym_w), y, std::uint16_t(inner.width - sym_w), h);
    item.content.render(content, buf);
    // Applied after the content so that the highlight lies over the item's own styles.
    if (selected) buf.set_style(row_area, highlight_style);
    y = std::uint16_t(y + h);
  }
}

}  // namespace velmor::kit
