#pragma once
// The process-wide endpoint of the inter-instance channel. A detached channel thread owns this process's
// side of the transport and the main thread talks to it only through two queues, so it never touches shared
// memory and never waits on another process. Each pass publishes everything queued, hands on every sample of
// other processes addressed to us (or to all), sends a server's working signs, then sleeps until a sample is
// sent to us, a message is queued or a sign falls due.
//
// A request carries a number of its sender's choosing; its replies and working signs carry the same number
// and go to the sender alone. A server says every `working_interval` that it is still at a request it has
// received and not answered, whether the request waits in its queue or is being served.
//
// Generic over the message type: the caller supplies its byte encoding. A message that does not encode, or
// a sample that does not decode, is dropped alone; the channel keeps running.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "misc/ipc/channel.hpp"
#include "misc/ipc/channel_state.hpp"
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

// A received sample: its header (sender, request number, kind) and its message, none for a working sign.
template <typename Message>
struct Incoming {
  Header header;
  std::optional<Message> message;
};

// What the process does when the endpoint lock is poisoned; the application installs its fatal exit.
using FatalHandler = void (*)(const Error& error);
void default_fatal_handler(const Error& error);

namespace detail {

template <typename Message>
struct Outgoing {
  Header header;
  Message message;
};

template <typename Message>
struct ChannelShared {
  Codec<Message> codec;
  ChannelConfig config;
  MessageQueue<Outgoing<Message>> outgoing;
  MessageQueue<Incoming<Message>> incoming;
  PassSignal signal;
  PendingRequests pending;
  JoinState join;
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

// Publishes what was queued; a message that does not encode or fit is dropped alone.
template <typename Message>
Status publish_queued(ChannelPort& port, ChannelShared<Message>& shared) {
  while (auto item = shared.outgoing.try_pop()) {
    auto bytes = guarded([&] { return shared.codec.encode(item->message); });
    if (!bytes) continue;
    if (auto sent = port.publish(item->header, *bytes); !sent && !port.usable()) return sent;
  }
  return ok_status();
}

// Hands on every unread sample of other processes addressed to us; a server notes each request it receives.
template <typename Message>
Status receive_all(ChannelPort& port, ChannelShared<Message>& shared) {
  bool queued = false;
  for (;;) {
    auto received = port.receive();
    VELMOR_TRY(received);
    if (!*received) break;
    const Header header = (*received)->header;
    if (header.sender_pid == port.own_pid()) continue;
    if (header.recipient_pid != 0 && header.recipient_pid != port.own_pid()) continue;
    Incoming<Message> item{header, std::nullopt};
    if (header.kind != SampleKind::working) {
      auto message = guarded([&] { return shared.codec.decode((*received)->payload()); });
      if (!message) continue;
      item.message = std::move(*message);
    }
    if (shared.config.role == ChannelRole::server && header.kind == SampleKind::request)
      shared.pending.add(header, Clock::now() + shared.config.working_interval);
    if (!shared.incoming.push(std::move(item))) return Error("the channel's queue is closed");
    queued = true;
  }
  if (queued) shared.arrived.call();
  return ok_status();
}

template <typename Message>
Status send_working_signs(ChannelPort& port, ChannelShared<Message>& shared) {
  for (const Header& request : shared.pending.due(Clock::now(), shared.config.working_interval)) {
    Header sign{0, request.sender_pid, request.request, SampleKind::working, 0};
    if (auto sent = port.publish(sign, {}); !sent && !port.usable()) return sent;
  }
  return ok_status();
}

// Passes until the port fails or the thread is asked to stop.
template <typename Message>
Status run_passes(ChannelPort& port, ChannelShared<Message>& shared) {
  const auto& config = shared.config;
  while (!shared.signal.stop_requested()) {
    // Read before looking, so that whatever comes after the look ends the sleep below.
    std::uint32_t seen = port.wake_count();
    VELMOR_TRY(publish_queued(port, shared));
    VELMOR_TRY(receive_all(port, shared));
    VELMOR_TRY(send_working_signs(port, shared));
    auto sleep = config.idle_wait;
    if (auto next = shared.pending.next_due()) {
      auto until = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
      sleep = std::clamp(until, std::chrono::milliseconds(1), sleep);
    }
    port.wait(seen, sleep);
  }
  return ok_status();
}

// Joins, runs, and (as a server) joins again after any failure until stopped. Failures are recorded for the
// owner; a client's channel ends at its first one.
template <typename Message>
void run_channel(ChannelShared<Message>& shared) {
  const auto& config = shared.config;
  for (;;) {
    auto port = ChannelPort::join(config);
    Status outcome = port ? ok_status() : Status(port.error());
    if (port) {
      shared.join.joined();
      shared.signal.set_nudger(port->nudger());
      outcome = run_passes(*port, shared);
      shared.signal.set_nudger(nullptr);
    }
    if (shared.signal.stop_requested()) return;
    if (outcome.ok()) outcome = Error("the channel stopped");
    shared.join.failed(outcome.error());
    shared.arrived.call();
    if (config.role == ChannelRole::client) return;
    if (shared.signal.wait_for(config.rejoin_wait)) return;
  }
}

template <typename Message>
void channel_thread_main(std::shared_ptr<ChannelShared<Message>> shared) {
  try {
    run_channel(*shared);
  } catch (...) {
    // The channel ends like any other failure: silently, with its queues disconnected.
  }
  // The transport objects are gone by now, so our places in shared memory are free again.
  shared->outgoing.close();
  shared->incoming.close();
  shared->signal.mark_finished();
}

inline std::uint64_t first_request_number() {
  std::random_device random;
  std::uint64_t number = (std::uint64_t{random()} << 32) ^ random();
  return number == 0 ? 1 : number;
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

  // Queues a request for `target` (0: every process) and returns its number, which the replies and working signs
  // for it carry. Never blocks; dropped without a word once the channel has ended.
  std::uint64_t request(std::uint32_t target, Message message) {
    Locked locked(*this);
    std::uint64_t number = next_request_++;
    if (next_request_ == 0) next_request_ = 1;
    push({0, target, number, SampleKind::request, 0}, std::move(message));
    return number;
  }

  // Ends the server's work on a received request: its working signs stop, and the reply, if any, goes to the
  // request's sender alone.
  void reply(const Header& request, std::optional<Message> message) {
    Locked locked(*this);
    shared_->pending.remove(request);
    if (message) push({0, request.sender_pid, request.request, SampleKind::reply, 0}, std::move(*message));
  }

  // The next sample of another process for us, waiting until `deadline`; nothing at once when the channel has
  // ended and nothing is queued.
  std::optional<Incoming<Message>> recv_until(detail::Clock::time_point deadline) {
    Locked locked(*this);
    return shared_->incoming.pop_until(deadline);
  }
  std::optional<Incoming<Message>> recv(std::chrono::milliseconds wait = kReplyWait) {
    return recv_until(detail::Clock::now() + wait);
  }

  // The next sample if one is queued.
  std::optional<Incoming<Message>> poll() {
    Locked locked(*this);
    return shared_->incoming.try_pop();
  }

  // Waits up to `limit` for the first attempt to join: its failure, ok once joined, or none when it takes longer.
  std::optional<Status> wait_joined(std::chrono::milliseconds limit) { return shared_->join.wait_first(limit); }
  // Why the channel is not joined at the moment; none while joined or joining.
  std::optional<Error> failure() { return shared_->join.failure(); }
  // A failure the owner has not heard of yet (each one once, until the channel joins again).
  std::optional<Error> take_failure_report() { return shared_->join.take_report(); }

  // Runs `hook` on the channel thread whenever a pass has queued messages of other processes or the channel
  // failed; it must not block. Replaces the hook set before.
  void on_arrival(std::function<void()> hook) { shared_->arrived.set(std::move(hook)); }

  // True once the channel thread has ended (a client's channel failed, or it was stopped).
  bool ended() const { return shared_->incoming.closed(); }

  // Ends the channel thread and waits up to `limit` for it to give back its places in shared memory.
  void stop(std::chrono::milliseconds limit) {
    shared_->signal.request_stop();
    shared_->signal.wait_finished(limit);
  }

private:
  void push(Header header, Message message) {
    if (shared_->outgoing.push({header, std::move(message)})) shared_->signal.wake();
  }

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
  std::uint64_t next_request_ = detail::first_request_number();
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
