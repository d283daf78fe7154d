/*
 * Keeps the query list in one shared object behind a mutex; readers get a copy, so they hold no
 * lock while using it.
 */
#include "tui/popups/sql_input/query_history.hpp"

#include <deque>
#include <mutex>

namespace velmor {
namespace {

struct History {
  std::mutex mutex;
  std::deque<std::string> entries;
};

History& history() {
  static History h;
  return h;
}

}  // namespace

void push_query_history(std::string text) {
  History& h = history();
  std::lock_guard lock(h.mutex);
  // With 24 entries held, the push makes 25 and the loop drops the last.
  h.entries.push_front(std::move(text));
  while (h.entries.size() > query_history_limit) h.entries.pop_back();
}

std::vector<std::string> query_history() {
  History& h = history();
  std::lock_guard lock(h.mutex);
  return {h.entries.begin(), h.entries.end()};
}

}  // namespace velmor
