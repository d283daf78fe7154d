#pragma once
// The export modals of a tab: the format picker on ShowExportPicker, and each format's wizard on its action,
// holding the frame of the tab's current view at that moment.

#include <optional>

#include "actions/app_action.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/tabs.hpp"

namespace velmor {

// None for any other action.
std::optional<TabModal> export_modal_for_action(const Tab& tab, const AppAction& action);

}  // namespace velmor
