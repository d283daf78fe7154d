/*
 * Takes actions off the queue and passes each through several stages that change the same App. The
 * stages are not exclusive: each one sees the state left by the one before, so their order decides
 * which popup and which tab receive the action. Failures to start a download or to reload the
 * settings end up in the error popup.
 */
#include "app/app_actions.hpp"

#include <algorithm>

#include "actions/action_queue.hpp"
#include "config/config_file.hpp"
#include "tui/modal_kinds.hpp"

namespace velmor {
namespace {

// The job joins app.jobs only once it has started; a failed start leaves nothing behind but the
// popup.
void start_download(App& app, const payload::Download& request) {
  auto job = DownloadJob::start(request.url.text, download_work(request));
  if (!job.ok()) {
    show_error_popup(app, job.error().message());
    return;
  }
  app.jobs.push_back(std::move(*job));
}

void reload(App& app) {
  if (Status s = reload_settings(); !s.ok()) show_error_popup(app, s.error().message());
}

void apply_app_level(App& app, const AppAction& action) {
  switch (action.id()) {
    case ActionId::ClosePopup: app.popup.reset(); return;
    case ActionId::ShowError: show_error_popup(app, action.as<payload::Text>().text); return;
    case ActionId::ShowStatus:
      app.status = StatusMessage{action.as<payload::Text>().text, std::chrono::steady_clock::now()};
      return;
    case ActionId::ShowSchema: app.schema_view = fresh_schema_view(); return;
    case ActionId::HideSchema: app.schema_view.reset(); return;
    case ActionId::StartDownload: start_download(app, action.as<payload::Download>()); return;
    case ActionId::ReloadSettings: reload(app); return;
    case ActionId::QuitApp: app.running = false; return;
    default: break;
  }
  // Tab and tab management ids stop here, so popup_for_action is asked only about
  // application-level ids. When it answers nothing, the open popup stays.
  if (action_level(action.id()) != ActionLevel::App) return;
  // Every other application-level action opens a popup over whatever was open.
  if (auto popup = popup_for_action(app, action)) app.popup = std::move(popup);
}

// Keeps the selection on the same tab where possible. With three tabs and tab 2 selected, closing
// tab 0 moves the selection to 1, the same tab; closing tab 2 itself gives min(1, 2) = 1, the new
// last tab.
void close_tab_at(App& app, std::size_t index) {
  if (index >= app.tabs.size()) return;
  app.tabs.erase(app.tabs.begin() + std::ptrdiff_t(index));
  // The empty case is separate because size() - 1 would wrap around to a huge index.
  std::size_t last = app.tabs.empty() ? 0 : app.tabs.size() - 1;
  std::size_t kept = index < app.selected_tab ? app.selected_tab - 1 : app.selected_tab;
  app.selected_tab = std::min(last, kept);
  refresh_switcher(app);
}

// The new tab goes to the end and becomes the selected one. The name, a table name or the query
// text, becomes the text of its first step.
void open_tab(App& app, const payload::NamedFrame& named, StepKind kind) {
  app.tabs.push_back(new_tab(named.frame, StepDescription{kind, named.name}));
  app.selected_tab = app.tabs.size() - 1;
}

void apply_tab_management(App& app, const AppAction& action) {
  switch (action.id()) {
    case ActionId::SelectTab: {
      std::size_t index = action.as<payload::Index>().index;
      // An open switcher has its own highlight, which has to follow the selection.
      if (app.tab_switcher) app.tab_switcher->highlight.select(index);
      app.selected_tab = index;
      return;
    }
    case ActionId::CloseTabSwitcher: app.tab_switcher.reset(); return;
    case ActionId::OpenTableTab: open_tab(app, action.as<payload::NamedFrame>(), StepKind::Table); return;
    case ActionId::OpenQueryTab: open_tab(app, action.as<payload::NamedFrame>(), StepKind::Query); return;
    case ActionId::CloseCurrentTab:
      if (app.tabs.empty()) return;
      if (app.selected_tab < app.tabs.size()) app.tabs.erase(app.tabs.begin() + std::ptrdiff_t(app.selected_tab));
      refresh_switcher(app);
      return;
    case ActionId::CloseTab: close_tab_at(app, action.as<payload::Index>().index); return;
    default: return;
  }
}

}  // namespace

void show_error_popup(App& app, std::string text) { app.popup = error_popup(std::move(text)); }

void apply_action(App& app, const AppAction& action, TerminalHandover& terminal) {
  apply_app_level(app, action);
  // The popup is looked up after the application stage, so a popup opened by this action receives
  // the action too, and one that was just replaced does not.
  if (app.popup && action.id() != ActionId::ClosePopup) app.popup->component().on_action(action);
  if (action_level(action.id()) == ActionLevel::TabManagement) apply_tab_management(app, action);
  // Looked up after tab management, so an action that opens or selects a tab reaches the tab
  // selected now, not the former one.
  if (Tab* tab = selected_tab(app)) handle_action(*tab, action, TabActionContext{&terminal, &app.inference});
}

// take_action has released its locks by the time an action is applied, so applying one may post
// others without a deadlock.
void apply_actions(App& app, TerminalHandover& terminal) {
  while (auto action = take_action()) apply_action(app, *action, terminal);
}

}  // namespace velmor
