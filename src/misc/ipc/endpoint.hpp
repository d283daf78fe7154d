#pragma once
// The process-wide endpoint of the inter-instance channel. A detached channel thread owns this process's
// side of the transport: each pass publishes everything the process queued, hands on every sample of other
// processes, then pauses; a message queued for sending ends the pause early, so that it goes out at once
// (samples of others are still picked up once per pause). The main thread talks to it only through two
// queues, so it never touches shared memory and never waits on another process.
//
// Generic over the message type: the caller supplies its byte encoding. A message that does not encode, or
// a sample that does not decode, is dropped alone; the channel keeps running.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "misc/ipc/channel.hpp"
#include "misc/ipc/message_queue.hpp"
#include "util/error.hpp"

namespace velmor::misc::ipc {

inline constexpr std::chrono::milliseconds kReplyWait{2000};
inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <typename Message>
struct Codec {
  std::function<Result<std::vector<std::uint8_t>>(const Message&)> encode;
  std::function<Result<Message>(std::span<const std::uint8_t>)> decode;
};

// What the process does when the endpoint lock is poisoned; the application installs its fatal exit.
using FatalHandler = void (*)(const Error&);
void default_fatal_handler(const Error& error);

namespace detail {

// Lets the channel thread pause between passes, be woken early when a message is queued for sending, and be
// woken to stop.
class PassSignal {
public:
  void request_stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
  }
  void wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    changed_.notify_all();
  }
  // Pauses up to `pause`, less when woken; true when asked to stop.
  bool wait_for(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, pause, [&] { return stop_ || woken_; });
    woken_ = false;
    return stop_;
  }
  bool stop_requested() {
    std::lock_guard lock(mutex_);
    return stop_;
  }
  void mark_finished() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }
  bool wait_finished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return finished_; });
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool woken_ = false;
  bool finished_ = false;
};

// Called by the channel thread after it queued messages of other processes, so that a waiting loop can pick
// them up at once instead of at its next turn.
class ArrivalHook {
public:
  void set(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::make_shared<std::function<void()>>(std::move(hook));
  }
  void call() {
    std::shared_ptr<std::function<void()>> hook;
    {
      std::lock_guard lock(mutex_);
      hook = hook_;
    }
    if (hook && *hook) (*hook)();
  }

private:
  std::mutex mutex_;
  std::shared_ptr<std::function<void()>> hook_;
};

template <typename Message>
struct ChannelShared {
  Codec<Message> codec;
  ChannelConfig config;
  MessageQueue<Message> outgoing;
  MessageQueue<Message> incoming;
  PassSignal signal;
  ArrivalHook arrived;
};

// Runs a codec function; an exception from it counts as a failure of that one message.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::exception& e) {
    return Error(e.what());
  } catch (...) {
    return Error("unknown failure");
  }
}

// One pass; false when the channel can no longer work.
template <typename Message>
bool channel_pass(ChannelPort& port, ChannelShared<Message>& shared) {
  while (auto message = shared.outgoing.try_pop()) {
    auto bytes = guarded([&] { return shared.codec.encode(*message); });
    if (!bytes) continue;
    if (!port.publish(*bytes) && !port.usable()) return false;
  }
  bool queued = false;
  for (;;) {
    auto received = port.receive();
    if (!received) return false;
    if (!*received) break;
    if ((*received)->header.sender_pid == port.own_pid()) continue;
    auto message = guarded([&] { return shared.codec.decode((*received)->payload()); });
    if (!message) continue;
    if (!shared.incoming.push(std::move(*message))) return false;
    queued = true;
  }
  if (queued) shared.arrived.call();
  return true;
}

template <typename Message>
void channel_thread_main(std::shared_ptr<ChannelShared<Message>> shared) {
  try {
    auto port = ChannelPort::join(shared->config);
    if (port) {
      while (!shared->signal.stop_requested() && channel_pass(*port, *shared))
        if (shared->signal.wait_for(shared->config.pass_interval)) break;
    }
  } catch (...) {
    // The channel ends like any other failure: silently, with its queues disconnected.
  }
  // The transport objects are gone by now, so our places in shared memory are free again.
  shared->outgoing.close();
  shared->incoming.close();
  shared->signal.mark_finished();
}

}  // namespace detail

template <typename Message>
class Endpoint {
public:
  // Starts the channel thread. A message sent before it has joined the service waits and goes out once it has.
  explicit Endpoint(Codec<Message> codec, ChannelConfig config = {}, FatalHandler fatal = default_fatal_handler)
      : shared_(std::make_shared<detail::ChannelShared<Message>>()), fatal_(fatal) {
    shared_->codec = std::move(codec);
    shared_->config = std::move(config);
    try {
      std::thread(detail::channel_thread_main<Message>, shared_).detach();
    } catch (const std::exception& e) {
      fatal_(Error(e.what()).context("cannot start the inter-instance channel"));
    }
  }

  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;
  ~Endpoint() { stop(std::chrono::hours(1)); }

  // Queues the message for publishing and wakes the channel thread, so that it goes out at once rather than
  // after the pause; never blocks. Dropped without a word once the channel has ended.
  void send(Message message) {
    Locked locked(*this);
    if (shared_->outgoing.push(std::move(message))) shared_->signal.wake();
  }

  // The next message of another process, waiting up to `wait`; nothing at once when the channel has ended
  // and nothing is queued.
  std::optional<Message> recv(std::chrono::milliseconds wait = kReplyWait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    Locked locked(*this);
    return shared_->incoming.pop_until(deadline);
  }

  // The next message if one is queued.
  std::optional<Message> poll() {
    Locked locked(*this);
    return shared_->incoming.try_pop();
  }

  // Runs `hook` on the channel thread whenever a pass has queued messages of other processes; it must not
  // block. Replaces the hook set before.
  void on_arrival(std::function<void()> hook) { shared_->arrived.set(std::move(hook)); }

  // True once the channel thread has ended (set-up failed, or stopped).
  bool ended() const { return shared_->incoming.closed(); }

  // Ends the channel thread and waits up to `limit` for it to give back its places in shared memory.
  void stop(std::chrono::milliseconds limit) {
    shared_->signal.request_stop();
    shared_->signal.wait_finished(limit);
  }

private:
  // Holds the endpoint lock; a failure while it is held poisons it for good.
  class Locked {
  public:
    explicit Locked(Endpoint& endpoint) : endpoint_(endpoint), lock_(endpoint.mutex_) {
      if (endpoint_.poisoned_) endpoint_.fatal_(Error(kPoisonedLock));
    }
    ~Locked() {
      if (std::uncaught_exceptions() > exceptions_) endpoint_.poisoned_ = true;
    }

  private:
    Endpoint& endpoint_;
    std::lock_guard<std::mutex> lock_;
    int exceptions_ = std::uncaught_exceptions();
  };

  std::shared_ptr<detail::ChannelShared<Message>> shared_;
  std::mutex mutex_;
  bool poisoned_ = false;
  FatalHandler fatal_;
};

namespace detail {
template <typename Message>
inline Endpoint<Message>* process_endpoint_instance = nullptr;
inline constexpr std::chrono::milliseconds kExitWait{1000};
}  // namespace detail

// The one endpoint of this process for this message type, created by the first call; later calls return it
// and ignore their arguments. It is never destroyed: at exit the channel thread is stopped first, so that it
// gives back its places in shared memory.
template <typename Message>
Endpoint<Message>& process_endpoint(const Codec<Message>& codec, const ChannelConfig& config = {},
                                    FatalHandler fatal = default_fatal_handler) {
  static Endpoint<Message>* const endpoint = [&] {
    auto* created = new Endpoint<Message>(codec, config, fatal);
    detail::process_endpoint_instance<Message> = created;
    std::atexit([] { detail::process_endpoint_instance<Message>->stop(detail::kExitWait); });
    return created;
  }();
  return *endpoint;
}

}  // namespace velmor::misc::ipc
