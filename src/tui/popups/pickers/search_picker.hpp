#pragma once
// A titled query line above a list of labelled entries. While the query is empty every entry is listed in its
// order; otherwise the entries whose label holds the query's characters in order (ASCII letters without case),
// shortest label first, ties in list order, matched characters highlighted. The picker filters, orders, draws and
// moves the selection; what Enter and Esc do belongs to its owner.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tui/kit/input.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/popups/inputs/text_input.hpp"
#include "tui/popups/pickers/matching.hpp"

namespace velmor {

// Everything of a search picker but its values.
class SearchPickerList {
public:
  SearchPickerList() = default;
  SearchPickerList(std::vector<std::string> items, std::optional<std::string> title,
                   std::optional<std::size_t> selected);

  // The matches of the current query (computed again only when the query changed). Empty for an empty query.
  const std::vector<pickers::PickerMatch>& picker_filter();

  // Rows shown: every item while the query is empty, else the matches.
  std::size_t row_count();
  // The item index behind the selected row; none when nothing is selected or the row is beyond the rows.
  std::optional<std::size_t> selected_item();

  // Up or Ctrl+P, Down or Ctrl+N, with wrap-around over the rows; true when the key was one of them.
  bool navigate(const kit::KeyEvent& key);

  // Draws the picker as a popup box on the whole frame; `inactive` hides the query's cursor.
  void render(kit::Rect area, kit::Frame& frame, bool inactive);

  TextInput query_input;
  kit::ListState list_state;
  std::vector<std::string> items;  // the labels
  std::optional<std::string> title;

private:
  pickers::PickerMatchCache matches_;
};

template <typename T>
class SearchPicker : public SearchPickerList {
public:
  SearchPicker() = default;
  SearchPicker(std::vector<T> values_, std::vector<std::string> items_,
               std::optional<std::string> title_ = std::nullopt, std::optional<std::size_t> selected = 0)
      : SearchPickerList(std::move(items_), std::move(title_), selected), values(std::move(values_)) {}

  // The value of the entry at the selected row, or null.
  const T* selected_value() {
    std::optional<std::size_t> item = selected_item();
    return item && *item < values.size() ? &values[*item] : nullptr;
  }

  std::vector<T> values;  // one per item
};

// The key to the query line first, then the moves of the list; true when either used it.
bool picker_navigate(SearchPickerList& picker, const kit::KeyEvent& key);

}  // namespace velmor
