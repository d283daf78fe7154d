/*
 * Sends each key to a single handler, chosen by what is in front: a popup, the schema view, the
 * tab switcher, the selected tab or the empty screen. Except for the popup, a handler returns
 * whether it used the key, and an unused one falls through to the global keys. In the schema view,
 * moving the highlight acts at once, while opening a table or leaving is posted as an action.
 */
#include "actions/action_queue.hpp"
#include "app/run_loop.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/modal_kinds.hpp"
#include "tui/schema/scroll_keys.hpp"
#include "tui/tabs_keys.hpp"

namespace velmor {
namespace {

using Kind = kit::KeyCode::Kind;
using kit::KeyModifiers;
constexpr std::uint8_t SHIFT = KeyModifiers::SHIFT, CTRL = KeyModifiers::CONTROL;

// Terminals differ in whether they report Shift along with a shifted character, so both forms
// count.
bool plain_or_shift_char(const kit::KeyEvent& key, char32_t c) { return key.is_char(c) || key.is_char(c, SHIFT); }
bool char_with_any_modifiers(const kit::KeyEvent& key, char32_t c) {
  return key.code.kind == Kind::Char && key.code.ch == c;
}

// The lock lasts for this one expression, and the size is read afresh because the catalogue can
// change between keys.
std::size_t catalogue_size() { return sql::lock_catalogue()->tables().size(); }

void unload_highlighted(const SchemaView& view) {
  if (!view.tables.selected) return;
  auto name = catalogue_name_at(*view.tables.selected);
  if (!name) return;
  sql::lock_catalogue()->unregister_table(*name);
}

void open_highlighted(const SchemaView& view) {
  if (!view.tables.selected) return;
  auto name = catalogue_name_at(*view.tables.selected);
  if (!name) return;
  auto opened = open_table_query(*name);
  if (!opened) return;
  // The tab is queued ahead of the hiding. When no query could be made, neither is posted and the
  // schema view stays open.
  post_action(AppAction::open_table_tab(std::move(opened->first), std::move(opened->second)));
  post_action(AppAction::plain(ActionId::HideSchema));
}

}  // namespace

// Needs `app.schema_view` to be set. The list's keys are tested before the details' scroll keys,
// so a key wanted by both moves the list.
bool handle_schema_key(App& app, const kit::KeyEvent& key) {
  SchemaView& view = *app.schema_view;
  auto& list = view.tables;
  auto select_last = [&] {
    // In an empty catalogue `n - 1` would wrap to a huge index, so the selection is left alone.
    if (std::size_t n = catalogue_size(); n > 0) list.select(n - 1);
  };
  if (key.is(Kind::Backspace)) {
    unload_highlighted(view);
  } else if (key.is(Kind::Up) || key.is_char(U'k') || key.is_char(U'p', CTRL)) {
    if (!list.selected)
      select_last();
    else
      list.select(*list.selected > 0 ? *list.selected - 1 : 0);
  } else if (key.is(Kind::Down) || key.is_char(U'j') || key.is_char(U'n', CTRL)) {
    std::size_t n = catalogue_size();
    if (!list.selected)
      list.select(0);
    else if (n > 0)
      list.select(std::min(n - 1, *list.selected + 1));
  } else if (key.is(Kind::Home) || key.is_char(U'g')) {
    list.select(0);
  } else if (key.is(Kind::End) || key.is_char(U'G', SHIFT)) {
    select_last();
  } else if (key.is(Kind::Enter)) {
    open_highlighted(view);
  } else if (key.is(Kind::Esc) || key.is_char(U'q')) {
    post_action(AppAction::plain(ActionId::HideSchema));
  } else if (view.info && scroll_table_info(view.info->scroll, key)) {
  } else if (key.is(Kind::Up, SHIFT) || char_with_any_modifiers(key, U'K') || key.is(Kind::Down, SHIFT) ||
             char_with_any_modifiers(key, U'J')) {
    // The details' scroll keys do nothing until details are shown.
  } else {
    return false;
  }
  return true;
}

void handle_global_key(App& app, const kit::KeyEvent& key) {
  if (plain_or_shift_char(key, U':')) {
    // When no palette is made, the popup stays as it was.
    if (auto palette = popup_for_action(app, AppAction::plain(ActionId::ShowCommandPalette)))
      app.popup = std::move(palette);
  } else if (plain_or_shift_char(key, U'Q')) {
    app.running = false;
  }
}

void dispatch_key(App& app, const kit::KeyEvent& key) {
  // Otherwise terminals that report releases would make one keystroke act twice.
  if (key.kind == kit::KeyEventKind::Release) return;
  if (app.popup) {
    app.popup->component().handle(key);  // a popup swallows every key, used or not
    return;
  }
  bool handled = false;
  if (app.schema_view)
    handled = handle_schema_key(app, key);
  else if (app.tab_switcher)
    handled = handle_switcher_key(app, key);
  else if (selected_tab(app))
    handled = handle_selected_tab_key(app, key);
  else
    handled = handle_no_tab_key(app, key);
  if (!handled) handle_global_key(app, key);
}

}  // namespace velmor
