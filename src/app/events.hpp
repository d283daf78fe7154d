#pragma once
// The events of the run loop and the channel that carries them from the event thread: terminal input as it is
// read, and a tick every 100 ms whatever input arrives while the loop wants ticks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "tui/kit/input.hpp"
#include "tui/kit/input_reader.hpp"
#include "util/error.hpp"

namespace velmor {

struct TickEvent {};
// The terminal device reached its end or failed (a hang-up), or the event thread failed: no input can come any
// more, and the loop ends on the fatal path with the reason. The last event the thread sends; ticks go on after it.
struct InputEndedEvent {
  std::string reason;
};

// Requests of other processes are waiting: the loop serves them at the end of this turn rather than the next tick.
struct RemoteRequestEvent {};

using AppEvent = std::variant<TickEvent, kit::KeyEvent, kit::MouseEvent, kit::ResizeEvent, kit::FocusGained,
                              kit::FocusLost, kit::PasteEvent, InputEndedEvent, RemoteRequestEvent>;

inline constexpr std::chrono::milliseconds TICK_PERIOD{100};

// Unbounded, first in first out; one receiver, any number of senders.
class EventChannel {
public:
  // False once the channel is closed.
  bool send(AppEvent event);
  // Waits without a time-out; none once the channel is closed and empty.
  std::optional<AppEvent> receive();
  void close();
  bool closed();

  // Whether the loop has work that ticks drive; while it has none the event thread sends no tick and waits for
  // input alone, so an idle viewer does not wake. Wanted from the start.
  void want_ticks(bool wanted);
  bool ticks_wanted() const { return ticks_wanted_.load(std::memory_order_relaxed); }

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<AppEvent> events_;
  bool closed_ = false;
  std::atomic<bool> ticks_wanted_{true};
};

// One read of terminal input, waiting at most the given time: an event, none when the time ran out, or an error
// when the input has failed for good.
using ReadInput = std::function<Result<std::optional<kit::Event>>(std::chrono::milliseconds)>;

// Reads input while the input gate lets it (tui/input_gate.hpp) and sends a tick every `tick` while the channel
// wants ticks. A read that fails sends InputEndedEvent once and is not made again; so does a failure that escapes
// the work, with its reason. Returns when the channel is closed or a send fails. An empty `read` waits for the
// wake-up call alone.
void event_thread_main(EventChannel& channel, ReadInput read, std::chrono::milliseconds tick = TICK_PERIOD);
// The reads of a terminal reader, which the wake-up call interrupts; empty for none.
ReadInput read_from(std::unique_ptr<kit::InputReader> reader);

// The process-wide channel; the first call creates it and starts the detached event thread on the terminal
// device. The receiver is locked for the time of one receive.
EventChannel& event_channel();

}  // namespace velmor
