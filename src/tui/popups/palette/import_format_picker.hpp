#pragma once
// The choice of an input format for an import: a search picker titled "Format" over the 13 formats; Enter closes
// it and posts the format's import action, which opens that format's wizard.

#include <cstddef>
#include <string>

#include "actions/app_action.hpp"
#include "tui/popups/pickers/choice_picker.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

inline constexpr std::size_t import_format_count = 13;

// The picker label of the format at `position` (0 to 12, in the picker's order): the name alone, or with Nerd Font
// icons on a space, the format's icon text, a space and the name. An out-of-range position gives "".
std::string import_format_label(std::size_t position);

// Every format's import action in order, Csv selected, an empty query, the title "Format" (with its icon when icons
// are on).
SearchPicker<ActionId> import_format_items();

// The popup: the items above, closed by ClosePopup.
ChoicePicker import_format_picker();

}  // namespace velmor
