/*
 * Offers the decimals setting as a list of Unset and the digits, and previews the highlighted row
 * live. The constructor reads the setting once; that value picks the starting row and is what Esc
 * writes back. Keys only move the selection, and the next render stores it.
 */
#include "tui/popups/selectors/precision_selector.hpp"

#include <string>

#include "config/settings.hpp"
#include "tui/popups/inputs/icons.hpp"
#include "tui/popups/selectors/selector_close.hpp"

namespace velmor {

ListPicker<PrecisionChoice> precision_selector_items(std::int8_t setting) {
  std::vector<PrecisionChoice> values{std::nullopt};
  std::vector<std::string> labels{"Unset"};
  for (std::uint8_t digits = 0; digits <= 9; ++digits) {
    values.emplace_back(digits);
    labels.push_back(std::to_string(digits));
  }
  std::optional<std::size_t> selected;
  // Row 0 is Unset, so a digit sits one row below its value: setting 3 selects row 4.
  if (setting < 0)
    selected = 0;
  else if (setting <= 9)
    selected = static_cast<std::size_t>(setting) + 1;
  return ListPicker<PrecisionChoice>(std::move(values), std::move(labels),
                                     icon_title(0xF1EC, "Floating Point Precision"), selected);
}

PrecisionSelector::PrecisionSelector() : opening_(fp_precision()), picker_(precision_selector_items(opening_)) {}

void PrecisionSelector::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  picker_.render(area, frame, inactive);
  // An empty choice is the Unset row, stored as -1.
  if (const PrecisionChoice* choice = picker_.selected_value())
    set_fp_precision(*choice ? static_cast<std::int8_t>(**choice) : std::int8_t(-1));
}

bool PrecisionSelector::handle(const kit::KeyEvent& key) {
  if (handle_selector_close(key, [&] { set_fp_precision(opening_); })) return true;
  return picker_.handle(key);
}

}  // namespace velmor
