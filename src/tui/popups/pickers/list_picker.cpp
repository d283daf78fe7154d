/*
 * The part of the list picker that does not depend on the value type: one function turns a key
 * into a new row, the other draws the labels.
 */
#include "tui/popups/pickers/list_picker.hpp"

#include <algorithm>

#include "tui/popups/inputs/popup_box.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

// The outer optional tells whether the key was a move, the inner one is the new selection; the
// caller has to store it.
std::optional<std::optional<std::size_t>> list_picker_move(const kit::KeyEvent& key,
                                                           std::optional<std::size_t> selected, std::size_t count) {
  using K = kit::KeyCode::Kind;
  constexpr auto ctrl = kit::KeyModifiers::CONTROL;
  // An empty list gives 0 here, so a move on it selects row 0, for which
  // ListPicker::selected_value() returns null.
  const std::size_t last = count == 0 ? 0 : count - 1;
  if (key.kind == kit::KeyEventKind::Release) return std::nullopt;
  if (key.is(K::Up) || key.is_char('k') || key.is_char('p', ctrl)) {
    if (!selected || *selected == 0) return last;
    return *selected - 1;
  }
  if (key.is(K::Down) || key.is_char('j') || key.is_char('n', ctrl)) {
    if (!selected) return 0;
    // The >= also brings a row beyond the end back to 0.
    return *selected >= last ? 0 : *selected + 1;
  }
  if (key.is(K::Home) || key.is_char('g')) return std::optional<std::size_t>(0);
  if (key.is(K::End) || key.is_char('G', kit::KeyModifiers::SHIFT)) return last;
  return std::nullopt;
}

void render_list_picker(kit::Frame& frame, const std::vector<std::string>& labels,
                        const std::optional<std::string>& title, kit::ListState& state) {
  // 3 labels make a box 5 rows high, 40 make one of 25. Taking the minimum before the cast keeps
  // the height within 16 bits.
  auto height = std::uint16_t(std::min(labels.size(), list_picker_visible_rows) + 2);
  kit::Rect box = popup_box(frame.area(), height);
  kit::Buffer& buf = frame.buffer();
  buf.clear(box);
  std::vector<kit::ListItem> rows;
  rows.reserve(labels.size());
  for (const std::string& label : labels) rows.emplace_back(kit::Text(kit::Line(kit::Span(label))));
  kit::List list = themed_list(std::move(rows));
  list.block = title ? titled_block(*title) : themed_block();
  list.render(box, buf, state);
}

}  // namespace velmor
