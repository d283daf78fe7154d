#include "app/events.hpp"

#include <thread>

#include "tui/input_gate.hpp"

namespace velmor {
namespace {

AppEvent to_app_event(kit::Event event) {
  return std::visit([](auto&& e) -> AppEvent { return std::move(e); }, std::move(event));
}

// One wait for input of at most `timeout`; false when the reader has failed for good.
bool forward_input(EventChannel& channel, kit::InputReader& reader, std::chrono::milliseconds timeout,
                   bool& sent_ok) {
  auto event = reader.read(timeout);
  end_input_read();
  if (!event.ok()) {
    sent_ok = channel.send(InputEndedEvent{event.error().message()});
    return false;
  }
  if (*event) sent_ok = channel.send(to_app_event(std::move(**event)));
  return true;
}

}  // namespace

bool EventChannel::send(AppEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    events_.push_back(std::move(event));
  }
  arrived_.notify_one();
  return true;
}

std::optional<AppEvent> EventChannel::receive() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return !events_.empty() || closed_; });
  if (events_.empty()) return std::nullopt;
  AppEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventChannel::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
  input_wakeup().notify();
}

bool EventChannel::closed() {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventChannel::want_ticks(bool wanted) {
  if (ticks_wanted_.exchange(wanted, std::memory_order_relaxed) != wanted && wanted) input_wakeup().notify();
}

void event_thread_main(EventChannel& channel, std::unique_ptr<kit::InputReader> reader,
                       std::chrono::milliseconds tick) {
  using clock = std::chrono::steady_clock;
  // Long enough not to count as a wake-up; every change that matters rings the wake-up call.
  constexpr std::chrono::milliseconds QUIET_WAIT = std::chrono::hours(1);
  if (reader) reader->watch(input_wakeup());
  auto last_tick = clock::now();
  bool ticking = false;
  while (!channel.closed()) {
    auto now = clock::now();
    bool wanted = channel.ticks_wanted();
    if (wanted && !ticking) last_tick = now;  // the first tick a whole period after the demand
    ticking = wanted;
    if (ticking && now - last_tick >= tick) {
      if (!channel.send(TickEvent{})) return;
      last_tick = clock::now();
      continue;
    }
    auto timeout = QUIET_WAIT;
    if (ticking) {
      timeout = std::chrono::ceil<std::chrono::milliseconds>(tick - (now - last_tick));
      if (timeout.count() <= 0) timeout = std::chrono::milliseconds(1);
    }
    if (reader && begin_input_read()) {
      bool sent_ok = true;
      if (!forward_input(channel, *reader, timeout, sent_ok)) reader.reset();
      if (!sent_ok) return;
    } else {
      // The terminal belongs to someone else (or is gone): nothing is read, so every key reaches them.
      input_wakeup().wait(timeout);
    }
  }
}

EventChannel& event_channel() {
  static EventChannel* channel = [] {
    auto* created = new EventChannel();  // the detached thread uses it until the process ends
    std::thread([created] {
      try {
        auto reader = kit::InputReader::open_terminal();
        std::unique_ptr<kit::InputReader> input;
        if (reader.ok()) input = std::move(*reader);
        else created->send(InputEndedEvent{reader.error().message()});
        event_thread_main(*created, std::move(input));
      } catch (...) {
      }
      created->close();
    }).detach();
    return created;
  }();
  return *channel;
}

}  // namespace velmor
