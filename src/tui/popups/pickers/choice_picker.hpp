#pragma once
// A search picker whose every entry opens something else (the import and export format pickers): Enter posts the
// picker's `close` and then the chosen entry's action, only `close` when none is chosen; Esc posts CloseTabModal
// and ClosePopup. Enter and Esc with modifiers are not used. The pickers differ only in their entries, so each is
// this one component over its own list.

#include "actions/app_action.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

class ChoicePicker : public Component {
public:
  // `entries` holds the action of each item.
  ChoicePicker(SearchPicker<ActionId> entries, ActionId close) : picker_(std::move(entries)), close_(close) {}

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override { picker_.render(area, frame, inactive); }
  bool handle(const kit::KeyEvent& key) override;

  SearchPicker<ActionId>& picker() { return picker_; }

private:
  SearchPicker<ActionId> picker_;
  ActionId close_;
};

}  // namespace velmor
