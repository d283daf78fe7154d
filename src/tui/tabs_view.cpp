/*
 * Draws the main view for one frame: it clamps the selection, cuts the switcher's column off the
 * left when open, then fills the rest with the selected tab or the start screen.
 */
#include "tui/tabs_view.hpp"

#include <algorithm>

#include "tui/kit/layout.hpp"
#include "tui/table.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

void render_tabs_view(TabsState& state, kit::Rect area, kit::Frame& frame, bool inactive) {
  state.selected_tab = state.tabs.empty() ? 0 : std::min(state.selected_tab, state.tabs.size() - 1);
  if (state.tab_switcher) {
    auto parts = kit::Layout::horizontal({kit::Constraint::length(34), kit::Constraint::fill()}).split(area);
    render_tab_switcher(*state.tab_switcher, parts[0], frame);
    area = parts[1];
    // Beside an open switcher the tab is drawn inactive, whatever the caller passed.
    inactive = true;
  }
  if (Tab* tab = selected_tab(state)) {
    render_tab(*tab, area, frame, inactive);
    return;
  }
  render_start_screen(area, frame);
}

}  // namespace velmor
