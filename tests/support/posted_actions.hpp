#pragma once
// The actions posted to the process-wide queue, taken out in posting order.

#include <vector>

#include "actions/action_queue.hpp"
#include "actions/app_action.hpp"

namespace velmor::testing_support {

inline std::vector<AppAction> take_posted() {
  std::vector<AppAction> out;
  while (std::optional<AppAction> a = take_action()) out.push_back(std::move(*a));
  return out;
}

inline std::vector<ActionId> posted_ids() {
  std::vector<ActionId> ids;
  for (const AppAction& a : take_posted()) ids.push_back(a.id());
  return ids;
}

}  // namespace velmor::testing_support
