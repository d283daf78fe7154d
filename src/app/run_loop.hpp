#pragma once
// The run loop: one frame per event, the tick work, the key dispatch, the queued actions and the requests of
// other instances, until the running flag is cleared.

#include <chrono>

#include "app/app.hpp"
#include "app/ctl_server/request_server.hpp"
#include "app/events.hpp"
#include "tui/kit/input.hpp"
#include "tui/tabs_actions.hpp"

namespace velmor {

// Runs turns until `app.running` is cleared, serving the requests of other instances through `server` after each;
// fatal conditions end the process.
void run_loop(App& app, RemoteServer& server);

// What one received event does to the App (before the queued actions are applied).
void handle_event(App& app, const AppEvent& event);

// Whether anything waits for ticks: queued actions, a status message to clear, downloads, an open popup, a search
// whose results are still to come. Without it the loop sleeps until the next input.
bool wants_ticks(const App& app);

// The popup's tick, status expiry, finished downloads and search results, in that order.
void tick_work(App& app, std::chrono::steady_clock::time_point now);

// A key press goes to exactly one context: the popup, else the schema view, else the tab switcher, else the
// selected tab, else the start screen; whatever these leave goes to the global bindings.
void dispatch_key(App& app, const kit::KeyEvent& key);

// The schema view's keys; false for the global bindings.
bool handle_schema_key(App& app, const kit::KeyEvent& key);

// ':' opens the command palette, 'Q' quits at once; every other key is ignored.
void handle_global_key(App& app, const kit::KeyEvent& key);

// Serves every pending remote request, applying the queued actions before each.
void serve_remote_requests(App& app, TerminalHandover& terminal, RemoteServer& server);

}  // namespace velmor
