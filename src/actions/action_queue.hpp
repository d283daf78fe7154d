#pragma once
// The process-wide action queue: any thread posts without blocking; the run loop drains it in posting order.

#include <optional>

#include "actions/app_action.hpp"

namespace velmor {

void post_action(AppAction action);

// Whether any action waits to be taken.
bool actions_pending();

// One queued action, or none. Never waits: when another drain holds the receiving side, answers none.
std::optional<AppAction> take_action();

}  // namespace velmor
