#include "app/events.hpp"

#include <thread>

#include "tui/input_gate.hpp"
#include "util/thread_top.hpp"

namespace velmor {
namespace {

AppEvent to_app_event(kit::Event event) {
  return std::visit([](auto&& e) -> AppEvent { return std::move(e); }, std::move(event));
}

// One wait for input of at most `timeout`; false when the input has failed for good.
bool forward_input(EventChannel& channel, const ReadInput& read, std::chrono::milliseconds timeout, bool& sent_ok) {
  // A read that throws still ends, so that a pause of the input does not wait for it.
  struct ReadEnd {
    ~ReadEnd() { end_input_read(); }
  } read_end;
  auto event = read(timeout);
  if (!event.ok()) {
    sent_ok = channel.send(InputEndedEvent{event.error().message()});
    return false;
  }
  if (*event) sent_ok = channel.send(to_app_event(std::move(**event)));
  return true;
}

void read_and_tick(EventChannel& channel, ReadInput read, std::chrono::milliseconds tick) {
  using clock = std::chrono::steady_clock;
  // Long enough not to count as a wake-up; every change that matters rings the wake-up call.
  constexpr std::chrono::milliseconds QUIET_WAIT = std::chrono::hours(1);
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
    if (read && begin_input_read()) {
      bool sent_ok = true;
      if (!forward_input(channel, read, timeout, sent_ok)) read = nullptr;
      if (!sent_ok) return;
    } else {
      // The terminal belongs to someone else (or is gone): nothing is read, so every key reaches them.
      input_wakeup().wait(timeout);
    }
  }
}

// The thread's failure ends the viewer with its reason, as a failed terminal does: no key could come any more.
void report_failure(EventChannel& channel, const Status& ran) {
  if (!ran.ok()) channel.send(InputEndedEvent{ran.error().alternate()});
}

const std::string EVENT_THREAD_FAILED = "the event thread failed";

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

void event_thread_main(EventChannel& channel, ReadInput read, std::chrono::milliseconds tick) {
  report_failure(channel, run_thread_body(EVENT_THREAD_FAILED, [&] { read_and_tick(channel, std::move(read), tick); }));
}

ReadInput read_from(std::unique_ptr<kit::InputReader> reader) {
  if (!reader) return nullptr;
  reader->watch(input_wakeup());
  return [reader = std::shared_ptr<kit::InputReader>(std::move(reader))](std::chrono::milliseconds timeout) {
    return reader->read(timeout);
  };
}

EventChannel& event_channel() {
  static EventChannel* channel = [] {
    auto* created = new EventChannel();  // the detached thread uses it until the process ends
    std::thread([created] {
      report_failure(*created, run_thread_body(EVENT_THREAD_FAILED, [&] {
        auto reader = kit::InputReader::open_terminal();
        std::unique_ptr<kit::InputReader> input;
        if (reader.ok())
          input = std::move(*reader);
        else
          created->send(InputEndedEvent{reader.error().message()});
        read_and_tick(*created, read_from(std::move(input)), TICK_PERIOD);
      }));
      created->close();
    }).detach();
    return created;
  }();
  return *channel;
}

}  // namespace velmor
