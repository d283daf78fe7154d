#pragma once
// Reads events from the terminal device (never from standard input, which may hold piped data) with a time-out.
// Window size changes (SIGWINCH) arrive as ResizeEvents.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>

#include "tui/kit/input.hpp"
#include "tui/kit/input_decoder.hpp"
#include "tui/kit/wakeup.hpp"
#include "util/error.hpp"

namespace velmor::kit {

class InputReader {
public:
  // How long a lone ESC waits for the rest of a sequence before it counts as the Esc key.
  static constexpr std::chrono::milliseconds DEFAULT_ESC_TIMEOUT{30};

  // Opens the terminal device and starts watching for size changes.
  static Result<std::unique_ptr<InputReader>> open_terminal();
  // Reads from `fd` instead (for tests: one end of a pipe); it is closed with the reader when `owned`.
  static std::unique_ptr<InputReader> from_fd(int fd, bool owned,
                                              std::chrono::milliseconds esc_timeout = DEFAULT_ESC_TIMEOUT);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // The next event, waiting at most `timeout`; none when the time ran out or the watched wake-up call came. An error
  // when the device fails or reaches its end.
  Result<std::optional<Event>> read(std::chrono::milliseconds timeout);
  // A wake-up call that ends a waiting read early; it must outlive the reader.
  void watch(Wakeup& wakeup) { wakeup_ = &wakeup; }

private:
  InputReader(int fd, bool owned, std::chrono::milliseconds esc_timeout)
      : fd_(fd), owned_(owned), esc_timeout_(esc_timeout) {}
  Status fill(std::chrono::steady_clock::time_point deadline);

  int fd_;
  bool owned_;
  std::chrono::milliseconds esc_timeout_;
  InputDecoder decoder_;
  std::deque<Event> queue_;
  std::chrono::steady_clock::time_point last_byte_{};
  Wakeup* wakeup_ = nullptr;
  bool woken_ = false;
};

}  // namespace velmor::kit
