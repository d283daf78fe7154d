#pragma once
// A short list of labelled values without a query (Yes/No, File/Stdin/Url, File/Clipboard), in a popup box, moved
// with the keyboard. Owners take the value at the selected row; without one they apply their own default.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tui/component/component.hpp"
#include "tui/kit/list.hpp"

namespace velmor {

// At most this many rows are visible at once.
inline constexpr std::size_t list_picker_visible_rows = 23;

// The moves of a list picker over `count` rows, with wrap-around; a key that is none of them gives nothing.
// Up, k, Ctrl+P: previous; Down, j, Ctrl+N: next; Home, g: first; End, Shift+G: last.
std::optional<std::optional<std::size_t>> list_picker_move(const kit::KeyEvent& key,
                                                           std::optional<std::size_t> selected, std::size_t count);

// Draws the box of a list picker: popup_box of min(rows, 23) + 2 rows, cleared, titled when there is a title, the
// labels as a themed list with `state`.
void render_list_picker(kit::Frame& frame, const std::vector<std::string>& labels,
                        const std::optional<std::string>& title, kit::ListState& state);

template <typename T>
class ListPicker : public Component {
public:
  ListPicker() = default;
  ListPicker(std::vector<T> values_, std::vector<std::string> labels_, std::optional<std::string> title_ = std::nullopt,
             std::optional<std::size_t> selected = 0)
      : values(std::move(values_)), labels(std::move(labels_)), title(std::move(title_)) {
    list_state.selected = selected;
  }

  // Ignores the area and `inactive`: the box goes on the whole frame and the highlight is always drawn.
  void render(kit::Rect, kit::Frame& frame, bool) override { render_list_picker(frame, labels, title, list_state); }

  bool handle(const kit::KeyEvent& key) override {
    auto moved = list_picker_move(key, list_state.selected, labels.size());
    if (!moved) return false;
    list_state.selected = *moved;
    return true;
  }

  // The value at the selected row; none when nothing is selected or the row is beyond the list.
  const T* selected_value() const {
    if (!list_state.selected || *list_state.selected >= values.size()) return nullptr;
    return &values[*list_state.selected];
  }

  kit::ListState list_state;
  std::vector<T> values;
  std::vector<std::string> labels;  // one per value, in the same order
  std::optional<std::string> title;
};

}  // namespace velmor
