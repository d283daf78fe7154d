/*
 * Keeps a pause count and a reading flag under one mutex. The event thread brackets a read with
 * begin_input_read and end_input_read; pause_input raises the count, wakes that read and waits for
 * the flag to clear.
 */
#include "tui/input_gate.hpp"

#include <condition_variable>
#include <mutex>

namespace velmor {
namespace {

struct Gate {
  std::mutex mutex;
  std::condition_variable read_ended;
  int pauses = 0;
  bool reading = false;
};

Gate& gate() {
  static Gate* instance = new Gate();  // the event thread uses it until the process ends
  return *instance;
}

}  // namespace

bool input_enabled() {
  auto& g = gate();
  std::lock_guard lock(g.mutex);
  return g.pauses == 0;
}

kit::Wakeup& input_wakeup() {
  static kit::Wakeup* wakeup = new kit::Wakeup();  // the event thread waits on it until the process ends
  return *wakeup;
}

void pause_input(std::chrono::milliseconds limit) {
  auto& g = gate();
  std::unique_lock lock(g.mutex);
  // Raised before the wake-up, so that the woken thread finds begin_input_read refusing. The wait
  // releases the mutex, which end_input_read needs to clear the flag.
  ++g.pauses;
  input_wakeup().notify();
  g.read_ended.wait_for(lock, limit, [&] { return !g.reading; });
}

void resume_input() {
  auto& g = gate();
  {
    std::lock_guard lock(g.mutex);
    if (g.pauses > 0) --g.pauses;
  }
  input_wakeup().notify();
}

bool begin_input_read() {
  auto& g = gate();
  std::lock_guard lock(g.mutex);
  if (g.pauses > 0) return false;
  g.reading = true;
  return true;
}

void end_input_read() {
  auto& g = gate();
  {
    std::lock_guard lock(g.mutex);
    g.reading = false;
  }
  g.read_ended.notify_all();
}

}  // namespace velmor
