#pragma once
// A wake-up call for a thread that waits in poll(): any thread notifies, and the waiter finds the descriptor
// readable. Notifications do not count: one or many before a wait end that one wait.

#include <chrono>

namespace velmor::kit {

class Wakeup {
public:
  Wakeup();  // without a pipe (none could be made) waits only end by their time-out
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  void notify();
  // For a poll() of one's own: readable while a notification is pending; drain() takes it.
  int fd() const { return fds_[0]; }
  void drain();
  // Waits at most `timeout` for a notification and takes it; true when one came.
  bool wait(std::chrono::milliseconds timeout);

private:
  int fds_[2] = {-1, -1};
};

}  // namespace velmor::kit
