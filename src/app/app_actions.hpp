#pragma once
// Applying the queued actions to the application, one at a time in posting order: the application's own part,
// then the open popup's on_action, then tab management, then the selected tab's part.

#include "actions/app_action.hpp"
#include "app/app.hpp"
#include "tui/tabs_actions.hpp"

namespace velmor {

// Drains the queue, actions posted meanwhile included; stops early only when another drain holds the queue.
void apply_actions(App& app, TerminalHandover& terminal);

void apply_action(App& app, const AppAction& action, TerminalHandover& terminal);

// Replaces any open popup by the error popup holding `text`.
void show_error_popup(App& app, std::string text);

}  // namespace velmor
