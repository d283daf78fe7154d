/*
 * Builds the shared blocks, hint lines, texts and lists as plain values for the caller to adjust
 * and draw. Each call asks for the current theme again, so a value built before a theme change
 * keeps the old colours until it is rebuilt.
 */
#include "tui/widgets/themed.hpp"

#include "config/settings.hpp"

namespace velmor {

kit::Block themed_block() {
  kit::Block b;
  b.borders = kit::Borders::ALL;
  b.border_set = kit::BorderSet::rounded();
  b.style = current_theme().block();
  return b;
}

kit::Block titled_block(std::string title) {
  kit::Block b = themed_block();
  b.add_title(kit::Line(kit::Span(" " + std::move(title) + " ", current_theme().block())));
  return b;
}

kit::Line hint_line(const std::vector<Hint>& hints) {
  kit::Line line;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    // The gap goes before every hint but the first, so no stray space at either end shifts the
    // centring.
    if (i) line.push(kit::Span(" "));
    line.push(kit::Span(" " + hints[i].label + " ", current_theme().block_tag()));
    line.push(kit::Span(" " + hints[i].key + " ", current_theme().block_tag().add(kit::Modifier::REVERSED)));
  }
  return std::move(line).align(kit::Alignment::Center);
}

kit::Text styled_spans(std::vector<std::vector<kit::Span>> lines) {
  kit::Text text;
  text.lines.reserve(lines.size());
  // The spans are moved out, which is why the lines are taken by value.
  for (auto& spans : lines) text.lines.emplace_back(std::move(spans));
  return text;
}

kit::List themed_list(std::vector<kit::ListItem> items) {
  kit::List list(std::move(items));
  list.style = current_theme().text();
  list.highlight_style = current_theme().row_highlight();
  return list;
}

}  // namespace velmor
