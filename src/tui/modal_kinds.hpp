#pragma once
// The one place that knows every modal kind: the application's popups and the tabs' modals. Actions and keys name
// what they open, the module of each kind builds its component knowing nothing of the others, and only here is a
// kind joined to its component and to the state it is opened on.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "actions/app_action.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/tabs.hpp"
#include "util/error.hpp"

namespace velmor {

// The popup an application-level action opens: ShowAbout, ShowCommandPalette, ShowThemeSelector,
// ShowPrecisionSelector, ShowImportPicker, ImportArrow ... ImportTsv, ShowQuery (over the selected tab's current
// view); none for any other action.
std::optional<Popup> popup_for_action(const TabsState& state, const AppAction& action);

// The wizard of ImportArrow ... ImportTsv at its source step; none for any other action.
std::optional<Popup> import_wizard_popup(ActionId action);

// The error popup holding `text`.
Popup error_popup(std::string text);

// A search bar over `view`, plain or fuzzy, with an empty query.
std::unique_ptr<SearchBarComponent> new_search_bar(const TableView& view, bool fuzzy);

// The go-to-line input holding `digit`, remembering `return_row` for Esc.
TabModal new_go_to_line(int digit, std::size_t return_row);

// The info panel of the tab's current view (none when its Table step names no registered table).
std::optional<TabModal> new_info_panel(const Tab& tab);

// The modal that a tab-level action opens over the tab's current view (export picker and wizards, clause inputs,
// plots and their setups, register, caster): none for any other action, an error to show instead (the tab's modal
// stays as it was), or the modal that replaces the tab's.
std::optional<Result<TabModal>> tab_modal_for_action(const Tab& tab, const AppAction& action);

// The export modals: the format picker on ShowExportPicker, and each format's wizard on its action, holding the
// frame of the tab's current view at that moment; none for any other action.
std::optional<TabModal> export_modal_for_action(const Tab& tab, const AppAction& action);

}  // namespace velmor
