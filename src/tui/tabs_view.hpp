#pragma once
// The main view whenever the schema view is hidden: the selected tab, the tab switcher beside it when open, or
// the start screen when no tab is open.

#include "tui/kit/rect.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/tabs.hpp"

namespace velmor {

// Clamps the selected index to the last tab (0 without tabs) first: the one change a frame makes.
void render_tabs_view(TabsState& state, kit::Rect area, kit::Frame& frame, bool inactive);

// The switcher's list, 34 columns wide at the left of `area`.
void render_tab_switcher(const TabSwitcher& switcher, kit::Rect area, kit::Frame& frame);

// The logo and the two lines on opening a file, centred in a bordered box.
void render_start_screen(kit::Rect area, kit::Frame& frame);

// The start screen's two lines, with this process's id in the second.
std::string start_screen_text();

}  // namespace velmor
