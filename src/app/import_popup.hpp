#pragma once
// The popup of an import wizard, of the kind of its format.

#include <optional>

#include "actions/app_action.hpp"
#include "tui/component/modal_slots.hpp"

namespace velmor {

// The wizard of ImportArrow ... ImportTsv at its source step; none for any other action.
std::optional<Popup> import_wizard_popup(ActionId action);

}  // namespace velmor
