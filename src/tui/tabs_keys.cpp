/*
 * Turns key events of the tabs view into changes of the tabs state, some made at once and others
 * posted as actions. For a selected tab the key passes through a fixed chain: an open modal takes
 * it outright, then the open inspector, the grid navigation and the tab keys each get what the one
 * before declined. The first handler that answers true ends the chain, so a key bound twice
 * belongs to the earlier one. The switcher and the screen without a selected tab have handlers of
 * their own.
 */
#include "tui/tabs_keys.hpp"

#include <algorithm>

#include "actions/action_queue.hpp"
#include "tui/inspector/row_json.hpp"
#include "tui/inspector/row_text.hpp"
#include "tui/table_navigation.hpp"
#include "writers/clipboard.hpp"

namespace velmor {
namespace {

using Kind = kit::KeyCode::Kind;
using kit::KeyModifiers;
constexpr std::uint8_t NONE = KeyModifiers::NONE, SHIFT = KeyModifiers::SHIFT, CTRL = KeyModifiers::CONTROL;

// The same character can arrive with or without the Shift bit, depending on the terminal, so both
// forms count.
bool plain_or_shift_char(const kit::KeyEvent& key, char32_t c) { return key.is_char(c) || key.is_char(c, SHIFT); }

bool row_up(const kit::KeyEvent& k) { return k.is(Kind::Up) || k.is_char(U'k') || k.is_char(U'p', CTRL); }
bool row_down(const kit::KeyEvent& k) { return k.is(Kind::Down) || k.is_char(U'j') || k.is_char(U'n', CTRL); }
bool first_row(const kit::KeyEvent& k) { return k.is(Kind::Home) || k.is_char(U'g'); }
bool last_row(const kit::KeyEvent& k) { return k.is(Kind::End) || k.is_char(U'G', SHIFT); }

bool previous_tab(const kit::KeyEvent& k) { return k.is(Kind::Left, SHIFT) || k.is_char(U'H', SHIFT); }
bool next_tab(const kit::KeyEvent& k) { return k.is(Kind::Right, SHIFT) || k.is_char(U'L', SHIFT); }

// Shift+Left/Right and Shift+H/L, with or without tabs.
bool move_between_tabs(TabsState& state, const kit::KeyEvent& key) {
  // Stops at either end instead of wrapping, and still answers true, so the key goes no further.
  // With three tabs and index 2, the next tab is min(2, 3) = 2.
  if (previous_tab(key)) {
    state.selected_tab = state.selected_tab > 0 ? state.selected_tab - 1 : 0;
    return true;
  }
  if (next_tab(key)) {
    std::size_t last = state.tabs.empty() ? 0 : state.tabs.size() - 1;
    state.selected_tab = std::min(last, state.selected_tab + 1);
    return true;
  }
  return false;
}

// The text the copy puts on the clipboard: the row in the inspector's format; none when there is no row value.
Result<std::optional<std::string>> inspector_row_text(const RowInspector& inspector) {
  if (inspector.state != RowInspector::State::OpenOnRow || !inspector.frame) return std::optional<std::string>();
  auto row = row_value(*inspector.frame, inspector.row);
  if (!row) return std::optional<std::string>();
  auto text = row_text(*row, inspector.format);
  if (!text.ok()) return std::move(text).error();
  return std::optional<std::string>(std::move(*text));
}

void copy_inspected_row(const RowInspector& inspector) {
  if (inspector.state != RowInspector::State::OpenOnRow) return;
  auto text = inspector_row_text(inspector);
  if (!text.ok()) {
    post_action(AppAction::show_error(text.error().message()));
    return;
  }
  if (!*text) return;
  writers::copy_to_clipboard(**text);
  // Rows count from 0 inside and from 1 for the user, so row 0 is reported as #1.
  post_action(AppAction::show_status("Row #" + std::to_string(inspector.row + 1) + " copied to clipboard"));
}

// The tab keys, after the navigation declined the key.
bool handle_tab_key(TabsState& state, Tab& tab, const kit::KeyEvent& key) {
  if (key.is(Kind::Enter)) {
    open_inspector(tab);
  } else if (move_between_tabs(state, key)) {
  } else if (key.is_char(U'/')) {
    open_fuzzy_search(tab);
  } else if (plain_or_shift_char(key, U'?')) {
    open_search(tab);
  } else if (key.code.kind == Kind::Char && key.modifiers.bits == NONE && key.code.ch >= U'1' && key.code.ch <= U'9') {
    // Digits 1 to 9 open go-to-line with that digit already entered, '5' - '0' = 5; a 0 is left
    // unhandled.
    open_go_to_line(tab, int(key.code.ch - U'0'));
  } else if (key.is_char(U'e')) {
    toggle_layout(current_view(tab));
  } else if (key.is_char(U'i')) {
    open_info(tab);
  } else if (key.is_char(U'q')) {
    // Views pushed on the tab are popped one per key press before the tab itself is closed.
    if (!tab.pushed.empty())
      pop_view(tab);
    else
      close_selected_tab(state);
  } else if (key.is_char(U't')) {
    open_switcher(state);
  } else if (key.is_char(U'R', SHIFT)) {
    select_random_row(tab);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The switcher must be open: state.tab_switcher is dereferenced at once.
bool handle_switcher_key(TabsState& state, const kit::KeyEvent& key) {
  auto& switcher = *state.tab_switcher;
  std::size_t n = switcher.titles.size();
  std::size_t last = n > 0 ? n - 1 : 0;
  std::size_t h = switcher.highlight.selected.value_or(0);
  auto move_to = [&](std::size_t index) {
    // The highlight moves at once while the tab change is queued, so the selected tab follows the
    // highlight when the action is handled.
    switcher.highlight.select(index);
    post_action(AppAction::select_tab(index));
  };
  if (row_up(key))
    move_to(h > 0 ? h - 1 : 0);
  else if (row_down(key))
    move_to(std::min(last, h + 1));
  else if (first_row(key))
    move_to(0);
  else if (last_row(key))
    move_to(last);
  else if (key.is(Kind::Enter))
    post_action(AppAction::plain(ActionId::CloseTabSwitcher));
  else if (key.is(Kind::Backspace))
    post_action(AppAction::plain(ActionId::CloseCurrentTab));
  else if (key.is(Kind::Delete)) {
    // Unlike Backspace, which posts an action, this erases the tab here. Right after erasing the
    // last of three tabs the index is still 2 with two tabs left; render_tabs_view clamps such an
    // index to 1.
    if (!state.tabs.empty()) {
      if (state.selected_tab < state.tabs.size())
        state.tabs.erase(state.tabs.begin() + std::ptrdiff_t(state.selected_tab));
      refresh_switcher(state);
    }
  } else if (key.is_char(U'q') || key.is_char(U't') || key.is(Kind::Esc)) {
    // Leaving without Enter returns to the tab the switcher was opened on, undoing the moves made
    // in it.
    post_action(AppAction::plain(ActionId::CloseTabSwitcher));
    post_action(AppAction::select_tab(switcher.opened_on));
  } else {
    return false;
  }
  return true;
}

bool handle_selected_tab_key(TabsState& state, const kit::KeyEvent& key) {
  Tab& tab = *selected_tab(state);
  if (tab.modal) {
    handle_modal_key(tab, key);
    return true;
  }
  // An open inspector that declines the key does not block it, so the navigation and the tab keys
  // still work beneath it.
  if (tab.inspector.is_open() && handle_inspector_key(tab, key)) return true;
  if (navigate(current_view(tab), key)) return true;
  return handle_tab_key(state, tab, key);
}

bool handle_no_tab_key(TabsState& state, const kit::KeyEvent& key) {
  if (move_between_tabs(state, key)) return true;
  if (key.is_char(U'q')) {
    if (state.tabs.empty())
      post_action(AppAction::plain(ActionId::QuitApp));
    else
      close_selected_tab(state);
    return true;
  }
  if (key.is_char(U't')) {
    open_switcher(state);
    return true;
  }
  return false;
}

bool handle_inspector_key(Tab& tab, const kit::KeyEvent& key) {
  RowInspector& inspector = tab.inspector;
  if (key.is(Kind::Up, SHIFT) || plain_or_shift_char(key, U'K')) {
    inspector.scroll = inspector.scroll > 0 ? inspector.scroll - 1 : 0;
  } else if (key.is(Kind::Down, SHIFT) || plain_or_shift_char(key, U'J')) {
    inspector.scroll = std::min(inspector.max_scroll, inspector.scroll + 1);
  } else if (key.is_char(U'c')) {
    copy_inspected_row(inspector);
  } else if (key.is_char(U'f')) {
    inspector.format = inspector.format == InspectorFormat::Json ? InspectorFormat::Yaml : InspectorFormat::Json;
    // The other format may have a different number of lines, so the old offset and limit no longer
    // apply. With the limit at 0, scrolling down stays at 0 until a new one is set.
    inspector.scroll = 0;
    inspector.max_scroll = 0;
  } else if (key.is_char(U'q') || key.is(Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseRowInspector));
  } else {
    return false;
  }
  return true;
}

void handle_modal_key(Tab& tab, const kit::KeyEvent& key) {
  const TabModal& modal = *tab.modal;
  switch (modal.kind()) {
    case TabModalKind::SearchBar:
      if (!modal.component().handle(key)) navigate(current_view(tab), key);
      return;
    case TabModalKind::ScatterPlot:
      // The plot has no keys of its own.
      if (key.is_char(U'q') || key.is(Kind::Esc)) post_action(AppAction::plain(ActionId::CloseTabModal));
      return;
    // The answer of handle is ignored: a modal keeps even the keys it does not use from reaching
    // the tab.
    default: modal.component().handle(key); return;
  }
}

}  // namespace velmor
