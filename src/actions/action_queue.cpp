#include "actions/action_queue.hpp"

#include <deque>
#include <mutex>

namespace velmor {
namespace {

// Posting only appends under a short lock; the separate drain lock is taken without waiting, so a drain that
// is already running elsewhere leaves the actions for the next one.
struct ActionQueue {
  std::mutex items_mutex;
  std::deque<AppAction> items;
  std::mutex drain_mutex;
};

ActionQueue& queue() {
  static ActionQueue* instance = new ActionQueue();  // lives to the end of the process, never destroyed
  return *instance;
}

}  // namespace

void post_action(AppAction action) {
  auto& q = queue();
  std::lock_guard lock(q.items_mutex);
  q.items.push_back(std::move(action));
}

bool actions_pending() {
  auto& q = queue();
  std::lock_guard lock(q.items_mutex);
  return !q.items.empty();
}

std::optional<AppAction> take_action() {
  auto& q = queue();
  std::unique_lock drain(q.drain_mutex, std::try_to_lock);
  if (!drain.owns_lock()) return std::nullopt;
  std::lock_guard lock(q.items_mutex);
  if (q.items.empty()) return std::nullopt;
  AppAction action = std::move(q.items.front());
  q.items.pop_front();
  return action;
}

}  // namespace velmor
