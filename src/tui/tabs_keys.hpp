#pragma once
// The keys of the tabs view once no popup and no schema view took them: the tab switcher, the selected tab (its
// modal, its row inspector, the grid navigation and the tab keys) and the start screen. Each answers false for a
// key it leaves to the global bindings (the command palette and quitting), true when it dealt with the key,
// even by doing nothing.

#include "tui/kit/input.hpp"
#include "tui/tabs.hpp"

namespace velmor {

bool handle_switcher_key(TabsState& state, const kit::KeyEvent& key);

// The selected tab must exist.
bool handle_selected_tab_key(TabsState& state, const kit::KeyEvent& key);

// No tab is selected.
bool handle_no_tab_key(TabsState& state, const kit::KeyEvent& key);

// The open inspector's own keys; false for every other key, which goes on to the navigation and the tab keys.
bool handle_inspector_key(Tab& tab, const kit::KeyEvent& key);

// The keys a tab modal gets: all of them; only a search bar passes what it does not use to the navigation.
void handle_modal_key(Tab& tab, const kit::KeyEvent& key);

}  // namespace velmor
