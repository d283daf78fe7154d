#pragma once
// The popup that picks the decimals of floating-point cells: Unset and 0 to 9.
// The highlighted entry is the setting from the frame after it is highlighted;
// Enter keeps it and saves the configuration, Esc puts back the setting from
// the opening.

#include <cstdint>
#include <optional>

#include "tui/component/component.hpp"
#include "tui/popups/pickers/list_picker.hpp"

namespace velmor {

using PrecisionChoice = std::optional<std::uint8_t>;

// "Unset", "0" ... "9" titled "Floating Point Precision"; the row of `setting`
// selected (negative: Unset), none for a setting above 9.
ListPicker<PrecisionChoice> precision_selector_items(std::int8_t setting);

class PrecisionSelector : public Component {
public:
  // Keeps the current setting for Esc.
  PrecisionSelector();

  // Draws the list, then stores the selected entry in the setting.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  ListPicker<PrecisionChoice>& picker() { return picker_; }
  std::int8_t opening_setting() const { return opening_; }

private:
  std::int8_t opening_;
  ListPicker<PrecisionChoice> picker_;
};

}  // namespace velmor
