#pragma once
// What the channel thread and the threads of its process share besides the two message queues: the signal
// that wakes or stops the thread, the requests a server has not answered yet, the state of joining, and the
// hook that tells the owner something arrived.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "misc/ipc/channel.hpp"
#include "util/error.hpp"

namespace velmor::misc::ipc::detail {

using Clock = std::chrono::steady_clock;

// Wakes the channel thread early (a message was queued) or stops it. Once joined, a wake also nudges the
// thread's subscriber, on whose wake word it sleeps; before that it sleeps on a condition variable.
class PassSignal {
public:
  void request_stop();
  void wake();
  void set_nudger(std::function<void()> nudger);
  // Sleeps up to `pause` or until woken; true when asked to stop.
  bool wait_for(std::chrono::milliseconds pause);
  bool stop_requested();
  void mark_finished();
  bool wait_finished(std::chrono::milliseconds limit);

private:
  // Sets the flag and ends the thread's sleep, whichever kind it is.
  void raise(bool& flag);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> nudger_;
  bool stop_ = false;
  bool woken_ = false;
  bool finished_ = false;
};

// The requests a server has received and not answered yet, each with the time of its next working sign.
class PendingRequests {
public:
  static constexpr std::size_t kMost = 256;  // beyond, a request gets no signs (its client gives up in time)

  void add(const Header& request, Clock::time_point first_sign);
  void remove(const Header& request);
  // The requests whose sign is due at `now`, each then due again one `interval` later.
  std::vector<Header> due(Clock::time_point now, std::chrono::milliseconds interval);
  std::optional<Clock::time_point> next_due();

private:
  struct Entry {
    Header request;
    Clock::time_point next;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Whether the channel thread has joined the service, and why not when it has not.
class JoinState {
public:
  void joined();
  // A failure to join, or of a joined channel. The owner learns of it once through take_report(), unless it is
  // the failure reported last.
  void failed(const Error& error);
  // Waits until the first attempt to join ended: success, or its failure.
  std::optional<Status> wait_first(std::chrono::milliseconds limit);
  // Why the channel is not joined now; none while joined or still joining.
  std::optional<Error> failure();
  std::optional<Error> take_report();

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool attempted_ = false;
  bool joined_ = false;
  std::optional<Error> failure_;
  std::optional<Error> report_;
  std::string last_reported_;
};

// Called by the channel thread after it queued messages of other processes or met a failure, so that a waiting
// loop can look at once instead of at its next turn.
class ArrivalHook {
public:
  void set(std::function<void()> hook);
  void call();

private:
  std::mutex mutex_;
  std::shared_ptr<std::function<void()>> hook_;
};

}  // namespace velmor::misc::ipc::detail
