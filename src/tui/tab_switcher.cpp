// Drawing of the tab switcher.

#include <string>

#include "config/settings.hpp"
#include "tui/kit/clear.hpp"
#include "tui/tabs_view.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

constexpr const char* kCloseIcon = "\xEF\x87\xB8 ";  // U+F1F8 and its space

// Zero counts as one digit, so an empty switcher still gets a valid width.
std::size_t decimal_digits(std::size_t n) {
  std::size_t digits = 1;
  for (; n >= 10; n /= 10) ++digits;
  return digits;
}

std::vector<kit::ListItem> switcher_items(const TabSwitcher& switcher) {
  // The highest position sets the width for every item: with 12 tabs the third one reads " 3. ",
  // its dot under that of "12. ".
  std::size_t digits = decimal_digits(switcher.titles.size());
  auto subtext = current_theme().subtext();
  auto text = current_theme().text();
  std::vector<kit::ListItem> items;
  items.reserve(switcher.titles.size());
  for (std::size_t i = 0; i < switcher.titles.size(); ++i) {
    std::string position = std::to_string(i + 1);
    // No position exceeds the number of titles, so the difference cannot wrap below zero.
    position.insert(0, digits - position.size(), ' ');
    kit::Line line({kit::Span(position + ". ", subtext), kit::Span(switcher.titles[i], text)});
    items.emplace_back(kit::Text(std::move(line)));
  }
  return items;
}

}  // namespace

// The area is cleared first, so that nothing drawn there earlier in the frame shows between the
// items.
void render_tab_switcher(const TabSwitcher& switcher, kit::Rect area, kit::Frame& frame) {
  kit::Clear{}.render(area, frame.buffer());
  kit::List list = themed_list(switcher_items(switcher));
  list.block = titled_block(switcher.title);
  // Without Nerd Font icons the glyph might have no shape in the terminal's font, so a word takes
  // its place.
  std::string close = use_nerd_font() ? kCloseIcon : "Close";
  list.block->add_title(hint_line({{close, "Backspace"}}), kit::TitlePosition::Bottom);
  // The list scrolls from the top on every frame, just far enough to show the highlight.
  kit::ListState state;
  state.selected = switcher.highlight.selected;
  frame.render_stateful_widget(list, area, state);
}

}  // namespace velmor
