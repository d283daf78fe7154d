/*
 * Turns a grid's selection and size into labelled items and lays them out at the right end of a
 * line. An item's width() reserves the cells that its line() then fills, so the two must agree.
 * The part left of the items is handed back to the caller for other content.
 */
#include "tui/widgets/status_bar.hpp"

#include "config/settings.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor {

namespace {

std::string right_aligned(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::uint16_t StatusItem::width() const {
  // The 4 is the space on each side of the label and of the value.
  return kit::saturate_u16(kit::display_width(label) + kit::display_width(value) + 4);
}

kit::Line StatusItem::line() const {
  kit::Style style = current_theme().table_tags(tag);
  kit::Style value_style = current_theme().table_tags(tag).add(kit::Modifier::REVERSED);
  return kit::Line(
      std::vector<kit::Span>{kit::Span(" " + label + " ", style), kit::Span(" " + value + " ", value_style)});
}

std::vector<StatusItem> grid_status_items(std::optional<std::size_t> selected, std::size_t rows, std::size_t columns,
                                          bool with_row_item, bool nerd_font) {
  std::vector<StatusItem> items;
  if (with_row_item) {
    std::size_t digits = std::to_string(rows).size();
    // With 1200 rows and index 6 selected this gives "   7", so the item keeps its width as the
    // selection moves. No selection reads as row 1.
    std::string row = right_aligned(std::to_string(selected.value_or(0) + 1), digits);
    items.push_back({nerd_font ? "\uf0cb " : "Row", std::move(row), 2});
  }
  items.push_back({nerd_font ? "\uf00a " : "Shape", std::to_string(rows) + " x " + std::to_string(columns), 3});
  return items;
}

kit::Rect render_status_items(const std::vector<StatusItem>& items, kit::Rect line, kit::Buffer& buf) {
  std::vector<kit::Constraint> constraints{kit::Constraint::fill(1)};
  for (const auto& item : items) constraints.push_back(kit::Constraint::length(item.width()));
  auto parts = kit::Layout::horizontal(std::move(constraints)).with_spacing(1).split(line);
  // Part 0 is the flexible one, hence the shift by one.
  for (std::size_t i = 0; i < items.size(); ++i) items[i].line().render(parts[i + 1], buf);
  return parts[0];
}

}  // namespace velmor
