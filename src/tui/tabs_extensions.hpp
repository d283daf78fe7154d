#pragma once
// Where the tabs reach components that are built elsewhere: the grid drawing, the logo, the search bar,
// go-to-line, the info panel, the modals the tab-level actions open and the row text of the inspector. Each answers "nothing" until its component exists; its own module then fills the
// body in, and the tab keys and actions that use it work unchanged.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actions/app_action.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/tabs.hpp"
#include "util/error.hpp"

namespace velmor {

// A search bar over `view`, plain or fuzzy, with an empty query.
std::unique_ptr<SearchBarComponent> new_search_bar(const TableView& view, bool fuzzy);

// The go-to-line input holding `digit`, remembering `return_row` for Esc.
std::optional<TabModal> new_go_to_line(const TableView& view, int digit, std::size_t return_row);

// The info panel of the tab's current view (none when its Table step names no registered table).
std::optional<TabModal> new_info_panel(const Tab& tab);

// The modal that a tab-level action opens over the tab's current view (export picker and wizards, clause inputs,
// plots and their setups, register, caster): none while its component is not built, an error to show instead
// (the tab's modal stays as it was), or the modal that replaces the tab's.
std::optional<Result<TabModal>> tab_modal_for_action(const Tab& tab, const AppAction& action);

// Draws the tab into `area`: its grid, breadcrumb, status items, inspector and modal (the grid drawing).
void draw_tab(Tab& tab, kit::Rect area, kit::Frame& frame, bool inactive);

// The start screen's logo: the lines of the variant that fits `area` (none when nothing fits), and its drawing
// centred in `area`.
std::optional<std::vector<std::string>> start_screen_logo(kit::Rect area);
void draw_start_screen_logo(kit::Rect area, kit::Frame& frame);

// The text the inspector's copy puts on the clipboard: its row in its format; none when there is no row value.
Result<std::optional<std::string>> inspector_row_text(const RowInspector& inspector);

}  // namespace velmor
