/*
 * Holds the query, the labels and the highlighted row of a search picker, and draws them. With an
 * empty query the rows are the items in their own order; otherwise they are the cached matches.
 * The selection is therefore a row of the shown list, and selected_item() translates it into an
 * item index. Editing the query leaves the row number alone, and a row beyond a shortened list
 * gives no item.
 */
#include "tui/popups/pickers/search_picker.hpp"

#include <algorithm>

#include "collections/list_selection.hpp"
#include "config/settings.hpp"
#include "tui/popups/inputs/input_list_box.hpp"
#include "tui/popups/pickers/highlighted_line.hpp"

namespace velmor {

SearchPickerList::SearchPickerList(std::vector<std::string> items_, std::optional<std::string> title_,
                                   std::optional<std::size_t> selected)
    : items(std::move(items_)), title(std::move(title_)) {
  list_state.selected = selected;
}

const std::vector<pickers::PickerMatch>& SearchPickerList::picker_filter() {
  // The function returns a reference, so the empty result needs an object that outlives the call.
  static const std::vector<pickers::PickerMatch> none;
  if (query_input.value().empty()) return none;
  return matches_.filter(items, query_input.value());
}

std::size_t SearchPickerList::row_count() {
  return query_input.value().empty() ? items.size() : picker_filter().size();
}

std::optional<std::size_t> SearchPickerList::selected_item() {
  if (!list_state.selected) return std::nullopt;
  std::size_t row = *list_state.selected;
  if (query_input.value().empty()) return row < items.size() ? std::optional(row) : std::nullopt;
  const auto& matches = picker_filter();
  // With the items "Sort", "Quit" and "Query" and the query "q", row 0 is "Quit", so the result is
  // 1.
  return row < matches.size() ? std::optional(matches[row].index) : std::nullopt;
}

bool SearchPickerList::navigate(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  constexpr auto ctrl = kit::KeyModifiers::CONTROL;
  if (key.kind == kit::KeyEventKind::Release) return false;
  // Plain letters are left out, unlike in list_picker_move, because here they belong to the query.
  if (key.is(K::Up) || key.is_char('p', ctrl)) {
    list_state.selected = collections::select_previous(list_state.selected, row_count());
    return true;
  }
  if (key.is(K::Down) || key.is_char('n', ctrl)) {
    list_state.selected = collections::select_next(list_state.selected, row_count());
    return true;
  }
  return false;
}

void SearchPickerList::render(kit::Rect, kit::Frame& frame, bool inactive) {
  std::vector<kit::ListItem> rows;
  kit::Style text = current_theme().text();
  if (query_input.value().empty()) {
    rows.reserve(items.size());
    for (const std::string& item : items) rows.emplace_back(kit::Text(kit::Line(kit::Span(item, text))));
  } else {
    kit::Style lit = current_theme().text_highlighted();
    for (const pickers::PickerMatch& m : picker_filter())
      rows.emplace_back(kit::Text(highlighted_line(items[m.index], m.positions, text, lit)), text);
  }
  std::size_t n = rows.size();
  std::size_t list_height = input_list_part(frame.area(), n).height;
  // Keeps the last page full when the list gets shorter: 30 rows with 10 visible allow an offset
  // of at most 20. The comparison stops the unsigned subtraction from wrapping.
  list_state.offset = std::min(list_state.offset, n > list_height ? n - list_height : 0);
  // A picker built without a selection gets its first row once there is one to draw.
  if (n > 0 && !list_state.selected) list_state.selected = 0;
  render_input_list_box(frame.buffer(), frame.area(), title, query_input, inactive, std::move(rows), list_state);
}

bool picker_navigate(SearchPickerList& picker, const kit::KeyEvent& key) {
  return picker.query_input.handle(key) || picker.navigate(key);
}

}  // namespace velmor
