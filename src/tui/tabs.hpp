#pragma once
// An open tab: a base view and the views that later steps pushed above it, each with the step that made it;
// the row inspector and the tab's modal. The top of the stack is the current view: what the grid shows, what the
// keys move and what the tab-level actions work on.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/step.hpp"
#include "engine/frame.hpp"
#include "tui/component/modal_slots.hpp"
#include "tui/inspector/row_text.hpp"
#include "tui/kit/list.hpp"
#include "tui/misc/table_view.hpp"

namespace velmor {

// The tab's row inspector: it follows the current view's selection while open.
struct RowInspector {
  enum class State { Closed, OpenWithoutRow, OpenOnRow };
  State state = State::Closed;
  std::size_t row = 0;                 // in OpenOnRow
  std::optional<engine::Frame> frame;  // the current view's frame while open
  std::size_t scroll = 0;              // first text line shown
  std::size_t max_scroll = 0;          // written by the drawing
  InspectorFormat format = InspectorFormat::Json;

  bool is_open() const { return state != State::Closed; }
};

struct Tab {
  TableView base;
  StepDescription base_step;
  std::vector<TableView> pushed;              // bottom first
  std::vector<StepDescription> pushed_steps;  // as long as `pushed`
  RowInspector inspector;
  std::optional<TabModal> modal;
};

// A tab on a frame: its base view as a new tab shows it, nothing pushed, inspector closed, no modal.
Tab new_tab(engine::Frame frame, StepDescription step);

TableView& current_view(Tab& tab);
const TableView& current_view(const Tab& tab);
const StepDescription& current_step(const Tab& tab);
StepDescription& current_step(Tab& tab);

// A view derived from the current one on `frame`, pushed with its step; the modal and the inspector stay.
void push_view(Tab& tab, engine::Frame frame, StepDescription step);
// The top pushed view and step go (nothing when none is pushed); the inspector follows either way.
void pop_view(Tab& tab);

// The row inspector: opened on the current view's selection (nothing when already open); refreshed from the
// current view while open; closed, releasing its frame.
void open_inspector(Tab& tab);
void sync_inspector(Tab& tab);
void close_inspector(Tab& tab);

// Selects row `index` of the current view (clamped to the last row; nothing on a view without rows), then
// refreshes the inspector.
void select_row(Tab& tab, std::size_t index);

// The search: a copy of the current view is pushed with the step (Search, "") and `bar` becomes the modal.
void open_search_with(Tab& tab, std::unique_ptr<SearchBarComponent> bar);

// Plain and fuzzy search: a copy of the current view with a search bar over it.
void open_search(Tab& tab);
void open_fuzzy_search(Tab& tab);
// Digit keys: the go-to-line input holding the digit, and that row selected at once; only with a selection.
void open_go_to_line(Tab& tab, int digit);
// The info panel of the current view.
void open_info(Tab& tab);

// A uniformly drawn row of the current view (nothing without rows), then the inspector follows.
void select_random_row(Tab& tab);

// The tab switcher: the list of open tabs beside the current tab; moving its highlight switches tabs at once.
struct TabSwitcher {
  kit::ListState highlight;
  std::string title;
  std::vector<std::string> titles;  // the base steps' texts, in tab order
  std::size_t opened_on = 0;        // the selected tab when it opened
};

// The tabs part of the application state. The selected index may run past the end between frames; every
// reader checks it, and the tabs view clamps it at the start of every frame.
struct TabsState {
  std::vector<Tab> tabs;
  std::size_t selected_tab = 0;
  std::optional<TabSwitcher> tab_switcher;
};

// The selected tab, or none when the index is out of range.
Tab* selected_tab(TabsState& state);
const Tab* selected_tab(const TabsState& state);

// Removes the selected tab when the index is in range (the index stays); then refreshes the switcher.
void close_selected_tab(TabsState& state);

// Opens the switcher (rebuilds it when open): titles of the current tabs, highlight and opened_on the selected tab.
void open_switcher(TabsState& state);
// When open: titles rebuilt, highlight the smaller of the selected index and the last index (0 without tabs).
void refresh_switcher(TabsState& state);

// "SELECT * FROM " and the name as a double-quoted identifier (inner double quotes doubled).
std::string select_all_statement(std::string_view table_name);

// The name of the catalogue's table at `index` (catalogue order), read under the catalogue lock.
std::optional<std::string> catalogue_name_at(std::size_t index);

// The whole registered table by name, queried under the catalogue lock without binding `_`; none on failure,
// which is dropped without a word.
std::optional<std::pair<std::string, engine::Frame>> open_table_query(const std::string& name);

}  // namespace velmor
