#pragma once
// The status items at the right end of a grid's bottom border: each a label and a value in one coloured tag.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tui/kit/buffer.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/text.hpp"

namespace velmor {

struct StatusItem {
  std::string label;
  std::string value;
  std::uint64_t tag = 0;  // the theme's table_tags index

  // Label and value, each padded with a space on both sides.
  std::uint16_t width() const;
  // " label " in the tag style, then " value " in it reversed.
  kit::Line line() const;
};

// The grid's items: Row (the selection + 1, right-aligned to the digits of the row count; only without a row-number
// gutter), then Shape ("rows x columns"). Labels are icons with Nerd Font icons on.
std::vector<StatusItem> grid_status_items(std::optional<std::size_t> selected, std::size_t rows, std::size_t columns,
                                          bool with_row_item, bool nerd_font);

// Splits `line` into a flexible part followed by one part per item (one cell apart), draws the items, and returns
// the flexible part.
kit::Rect render_status_items(const std::vector<StatusItem>& items, kit::Rect line, kit::Buffer& buf);

}  // namespace velmor
