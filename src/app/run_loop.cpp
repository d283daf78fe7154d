#include "app/run_loop.hpp"

#include "actions/action_queue.hpp"
#include "app/app_actions.hpp"
#include "app/draw_frame.hpp"
#include "app/fatal.hpp"
#include "app/terminal.hpp"

namespace velmor {
namespace {

using namespace std::chrono_literals;

void expire_status(App& app, std::chrono::steady_clock::time_point now) {
  if (!app.status) return;
  auto elapsed = now > app.status->set_at ? now - app.status->set_at : std::chrono::steady_clock::duration::zero();
  if (elapsed > 3s) app.status.reset();
}

// Later jobs first, so the tabs of the job that stands later in the list are posted first.
void collect_downloads(App& app) {
  std::vector<std::size_t> finished;
  for (std::size_t i = 0; i < app.jobs.size(); ++i)
    if (app.jobs[i].finished()) finished.push_back(i);
  for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
    DownloadJob job = std::move(app.jobs[*it]);
    app.jobs.erase(app.jobs.begin() + std::ptrdiff_t(*it));
    auto frames = job.join();
    if (!frames.ok()) {
      show_error_popup(app, frames.error().message());
      continue;
    }
    for (auto& [name, frame] : *frames) post_action(AppAction::open_table_tab(std::move(name), std::move(frame)));
  }
}

// Only a result with exactly the current view's columns (names and types, position by position) replaces its
// frame; anything else would no longer match the view's widths.
bool same_columns(const engine::Frame& a, const engine::Frame& b) { return a.schema() == b.schema(); }

void adopt_search_results(App& app) {
  for (Tab& tab : app.tabs) {
    SearchBarComponent* bar = tab.modal ? tab.modal->search_bar() : nullptr;
    if (!bar) continue;
    if (auto error = bar->take_error()) {
      show_error_popup(app, error->message());
      continue;
    }
    auto result = bar->take_result();
    if (!result) continue;
    TableView& view = current_view(tab);
    if (same_columns(*result, view.frame)) view.frame = std::move(*result);
    current_step(tab) = StepDescription{bar->fuzzy() ? StepKind::FuzzySearch : StepKind::Search, bar->text()};
    sync_inspector(tab);
  }
}

}  // namespace

bool wants_ticks(const App& app) {
  // Actions posted by the last remote request wait for the next turn.
  if (actions_pending() || app.status || !app.jobs.empty() || app.popup) return true;
  for (const Tab& tab : app.tabs)
    if (SearchBarComponent* bar = tab.modal ? tab.modal->search_bar() : nullptr; bar && bar->awaiting_result())
      return true;
  return false;
}

void tick_work(App& app, std::chrono::steady_clock::time_point now) {
  if (app.popup) app.popup->component().tick();
  expire_status(app, now);
  collect_downloads(app);
  adopt_search_results(app);
}

void handle_event(App& app, const AppEvent& event) {
  if (std::holds_alternative<TickEvent>(event))
    tick_work(app, std::chrono::steady_clock::now());
  else if (auto* key = std::get_if<kit::KeyEvent>(&event))
    dispatch_key(app, *key);
  else if (auto* paste = std::get_if<kit::PasteEvent>(&event))
    dispatch_key(app, kit::KeyEvent::paste(paste->text));
  // The terminal hung up while SIGHUP is ignored: the viewer cannot go on, and says so as a failed draw does.
  else if (auto* ended = std::get_if<InputEndedEvent>(&event))
    fatal_exit(Error(ended->reason));
}

void serve_remote_requests(App& app, TerminalHandover& terminal, RemoteServer& server) {
  while (server.serve_next(app, [&] { apply_actions(app, terminal); })) {
  }
}

void run_loop(App& app, RemoteServer& server) {
  TerminalHandover& handover = tui_handover();
  while (true) {
    {
      auto term = terminal().lock();
      if (Status drawn = draw_frame(app, *term); !drawn.ok()) fatal_exit(drawn.error());
    }
    flush_pending_output();
    EventChannel& events = event_channel();
    events.want_ticks(wants_ticks(app));
    auto event = events.receive();
    if (!event) fatal_exit(Error("receiving on a closed channel"));
    handle_event(app, *event);
    apply_actions(app, handover);
    flush_pending_output();
    serve_remote_requests(app, handover, server);
    if (!app.running) return;
  }
}

}  // namespace velmor
