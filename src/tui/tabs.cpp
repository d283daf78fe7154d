/*
 * Keeps a tab's stack of views, its row inspector and its modal in step, and maintains the list of
 * tabs with its switcher. Views and steps are pushed and popped in pairs, and the base pair is
 * never removed. Functions here that move the selection or pop a view finish with sync_inspector,
 * so an open inspector shows the row now selected. The last functions read tables from the SQL
 * catalogue under its lock.
 */
#include "tui/tabs.hpp"

#include <algorithm>
#include <random>

#include "config/settings.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/misc/width_calculators.hpp"
#include "tui/modal_kinds.hpp"

namespace velmor {
namespace {

constexpr const char* kSwitcherTitle = "Tabs";
constexpr const char* kSwitcherIcon = "\xF3\xB0\x93\xA9 ";  // U+F04E9 and its space

std::mt19937_64& main_thread_random() {
  // Seeded once per thread, on first use; later draws continue the same sequence.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

std::string switcher_title() {
  return use_nerd_font() ? std::string(kSwitcherIcon) + " " + kSwitcherTitle : std::string(kSwitcherTitle);
}

std::vector<std::string> tab_titles(const TabsState& state) {
  std::vector<std::string> titles;
  titles.reserve(state.tabs.size());
  // Titles come from the base step, so pushing views does not rename a tab.
  for (const auto& tab : state.tabs) titles.push_back(tab.base_step.text);
  return titles;
}

}  // namespace

Tab new_tab(engine::Frame frame, StepDescription step) {
  Tab tab{new_tab_view(std::move(frame)), std::move(step), {}, {}, {}, std::nullopt};
  return tab;
}

// The reference may point into the pushed vector, so do not use it after a push or pop.
TableView& current_view(Tab& tab) { return tab.pushed.empty() ? tab.base : tab.pushed.back(); }
const TableView& current_view(const Tab& tab) { return tab.pushed.empty() ? tab.base : tab.pushed.back(); }
StepDescription& current_step(Tab& tab) { return tab.pushed_steps.empty() ? tab.base_step : tab.pushed_steps.back(); }
const StepDescription& current_step(const Tab& tab) {
  return tab.pushed_steps.empty() ? tab.base_step : tab.pushed_steps.back();
}

void push_view(Tab& tab, engine::Frame frame, StepDescription step) {
  // Derived before the push, while the reference to the current view is still valid.
  TableView view = derive_table_view(current_view(tab), std::move(frame));
  tab.pushed.push_back(std::move(view));
  tab.pushed_steps.push_back(std::move(step));
}

void pop_view(Tab& tab) {
  if (!tab.pushed.empty()) tab.pushed.pop_back();
  if (!tab.pushed_steps.empty()) tab.pushed_steps.pop_back();
  // Must follow the pops, so that the inspector lets go of the popped frame and takes the one
  // underneath.
  sync_inspector(tab);
}

namespace {
// Leaves the inspector open whatever its state was, so sync_inspector checks is_open first. Scroll
// and format are not touched and carry over from row to row. Without a selection, row keeps its
// old value and must not be read.
void point_inspector_at_view(RowInspector& inspector, const TableView& view) {
  inspector.frame = view.frame;
  if (view.selected_row) {
    inspector.state = RowInspector::State::OpenOnRow;
    inspector.row = *view.selected_row;
  } else {
    inspector.state = RowInspector::State::OpenWithoutRow;
  }
}
}  // namespace

void open_inspector(Tab& tab) {
  // Opening again must not reset the scroll position and format in use.
  if (tab.inspector.is_open()) return;
  point_inspector_at_view(tab.inspector, current_view(tab));
  tab.inspector.scroll = 0;
  tab.inspector.max_scroll = 0;
  tab.inspector.format = InspectorFormat::Json;
}

void sync_inspector(Tab& tab) {
  if (tab.inspector.is_open()) point_inspector_at_view(tab.inspector, current_view(tab));
}

void close_inspector(Tab& tab) {
  tab.inspector.state = RowInspector::State::Closed;
  tab.inspector.frame.reset();
}

void select_row(Tab& tab, std::size_t index) {
  TableView& view = current_view(tab);
  if (std::size_t rows = view.frame.height(); rows > 0) view.selected_row = std::min(rows - 1, index);
  sync_inspector(tab);
}

void open_search_with(Tab& tab, std::unique_ptr<SearchBarComponent> bar) {
  // Copied to a local first, as the source may be an element of the vector about to grow. Popping
  // the copy later brings back the view as it was before the search.
  TableView copy = current_view(tab);
  tab.pushed.push_back(std::move(copy));
  tab.pushed_steps.push_back(StepDescription{StepKind::Search, ""});
  tab.modal.emplace(TabModal::search(std::move(bar)));
}

namespace {
void open_search_bar(Tab& tab, bool fuzzy) { open_search_with(tab, new_search_bar(current_view(tab), fuzzy)); }
}  // namespace

void open_go_to_line(Tab& tab, int digit) {
  TableView& view = current_view(tab);
  if (!view.selected_row) return;
  // The input receives the row selected so far, so it has to be built before the next line changes
  // the selection.
  tab.modal = new_go_to_line(digit, *view.selected_row);
  // Digits count rows from 1: digit 5 selects index 4, or index 2 in a view of 3 rows.
  if (std::size_t rows = view.frame.height(); rows > 0) view.selected_row = std::min<std::size_t>(rows - 1, digit - 1);
  sync_inspector(tab);
}

void open_search(Tab& tab) { open_search_bar(tab, false); }
void open_fuzzy_search(Tab& tab) { open_search_bar(tab, true); }

void open_info(Tab& tab) {
  // When no panel is made, a modal already open stays.
  if (auto panel = new_info_panel(tab)) tab.modal = std::move(panel);
}

void select_random_row(Tab& tab) {
  std::size_t rows = current_view(tab).frame.height();
  if (rows == 0) return;
  // Both bounds are inclusive; the check above keeps rows - 1 from wrapping on an empty view.
  std::uniform_int_distribution<std::size_t> pick(0, rows - 1);
  current_view(tab).selected_row = pick(main_thread_random());
  sync_inspector(tab);
}

Tab* selected_tab(TabsState& state) {
  return state.selected_tab < state.tabs.size() ? &state.tabs[state.selected_tab] : nullptr;
}
const Tab* selected_tab(const TabsState& state) {
  return state.selected_tab < state.tabs.size() ? &state.tabs[state.selected_tab] : nullptr;
}

void close_selected_tab(TabsState& state) {
  // The index now names the tab that followed, or none: closing the last of 3 tabs leaves index 2
  // with 2 tabs, and selected_tab returns null until the index is clamped.
  if (state.selected_tab < state.tabs.size()) state.tabs.erase(state.tabs.begin() + std::ptrdiff_t(state.selected_tab));
  refresh_switcher(state);
}

void open_switcher(TabsState& state) {
  TabSwitcher switcher;
  switcher.title = switcher_title();
  switcher.titles = tab_titles(state);
  switcher.highlight.select(state.selected_tab);
  switcher.highlight.offset = 0;
  switcher.opened_on = state.selected_tab;
  state.tab_switcher = std::move(switcher);
}

void refresh_switcher(TabsState& state) {
  if (!state.tab_switcher) return;
  state.tab_switcher->titles = tab_titles(state);
  std::size_t last = state.tabs.empty() ? 0 : state.tabs.size() - 1;
  // Only the highlight is clamped; selected_tab itself is unchanged.
  state.tab_switcher->highlight.select(std::min(state.selected_tab, last));
}

std::string select_all_statement(std::string_view table_name) {
  std::string sql = "SELECT * FROM \"";
  for (char c : table_name) {
    // Doubling keeps a quote inside the identifier: a"b becomes "a""b".
    if (c == '"') sql += '"';
    sql += c;
  }
  sql += '"';
  return sql;
}

std::optional<std::string> catalogue_name_at(std::size_t index) {
  auto catalogue = sql::lock_catalogue();
  const auto& tables = catalogue->tables();
  if (index >= tables.size()) return std::nullopt;
  // The name is copied out while the lock is held. The lock ends with this function, so the table
  // may be gone by the time open_table_query asks for it.
  return tables.at_position(index).first;
}

std::optional<std::pair<std::string, engine::Frame>> open_table_query(const std::string& name) {
  auto catalogue = sql::lock_catalogue();
  auto frame = catalogue->run_query(select_all_statement(name));
  if (!frame.ok()) return std::nullopt;
  return std::make_pair(name, std::move(*frame));
}

}  // namespace velmor
