/*
 * Turns raw terminal bytes and window size changes into a queue of events that read() hands out
 * one at a time. Each fill() polls the input, a pipe written by the signal handler and the watched
 * wake-up call, sends new bytes through the decoder and appends the results to queue_. read()
 * repeats fill() until an event is queued, or until a wake-up or the deadline comes while no
 * unfinished sequence is held. The signal pipe is shared by the whole process, so the reader that
 * drains it is the one that reports the size change.
 */
#include "tui/kit/input_reader.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <vector>

#include "tui/kit/tty.hpp"

namespace velmor::kit {
namespace {

// A byte lands in this pipe on every SIGWINCH, so that a waiting read wakes up.
int g_winch_pipe[2] = {-1, -1};
struct sigaction g_previous_winch {};
std::once_flag g_winch_once;

// Only async-signal-safe work of its own happens here. The pipe is non-blocking, so a full one
// makes the write fail at once, and the bytes already in it still wake the poll. errno is restored
// because the interrupted code may be about to test it.
void on_winch(int sig, siginfo_t* info, void* context) {
  int saved = errno;
  char b = 1;
  [[maybe_unused]] ssize_t n = ::write(g_winch_pipe[1], &b, 1);
  errno = saved;
  if (g_previous_winch.sa_flags & SA_SIGINFO) {
    if (g_previous_winch.sa_sigaction) g_previous_winch.sa_sigaction(sig, info, context);
  } else if (g_previous_winch.sa_handler != SIG_DFL && g_previous_winch.sa_handler != SIG_IGN) {
    g_previous_winch.sa_handler(sig);
  }
}

// The pipe exists before the handler is installed, so the handler never runs without it. If pipe2
// fails, the descriptors stay -1 and size changes are not reported.
void watch_winch() {
  std::call_once(g_winch_once, [] {
    if (::pipe2(g_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_sigaction = on_winch;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGWINCH, &sa, &g_previous_winch);
  });
}

Error os_error(std::string_view what, int err) { return Error(std::string(what) + ": " + std::strerror(err)); }

}  // namespace

Result<std::unique_ptr<InputReader>> InputReader::open_terminal() {
  int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return os_error("cannot open the terminal device", errno);
  watch_winch();
  return std::unique_ptr<InputReader>(new InputReader(fd, true, DEFAULT_ESC_TIMEOUT));
}

std::unique_ptr<InputReader> InputReader::from_fd(int fd, bool owned, std::chrono::milliseconds esc_timeout) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<InputReader>(new InputReader(fd, owned, esc_timeout));
}

InputReader::~InputReader() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

// Waits for bytes or a size change until `deadline` (sooner while a lone ESC waits), decoding what comes.
Status InputReader::fill(std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  auto now = steady_clock::now();
  // A lone ESC settles within its own time-out, even when that ends a little after the deadline.
  auto until = decoder_.has_pending() ? last_byte_ + esc_timeout_ : deadline;
  // Adding 999 microseconds rounds up to whole milliseconds: 400 left gives 1, not 0, which would
  // make the loop spin until the deadline. A moment already past gives 0.
  int wait_ms = int(std::max<long long>(0, duration_cast<milliseconds>(until - now + microseconds(999)).count()));
  // The size changes and the wake-up call are watched when there are any (a negative descriptor is skipped).
  pollfd fds[3] = {{fd_, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}, {wakeup_ ? wakeup_->fd() : -1, POLLIN, 0}};
  int n = ::poll(fds, 3, wait_ms);
  if (n < 0) return errno == EINTR ? ok_status() : os_error("cannot wait for terminal input", errno);
  if (n > 0 && (fds[2].revents & POLLIN)) {
    wakeup_->drain();
    woken_ = true;
  }
  std::vector<Event> events;
  if (n > 0 && (fds[1].revents & POLLIN)) {
    char drain[64];
    while (::read(g_winch_pipe[0], drain, sizeof drain) > 0) {
    }
    if (auto size = tty::terminal_size(); size.ok()) queue_.emplace_back(ResizeEvent{size->width, size->height});
  }
  // A hang-up or error also leads to a read, which then returns the end or the error code;
  // otherwise poll would keep returning at once.
  if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    char bytes[4096];
    ssize_t got = ::read(fd_, bytes, sizeof bytes);
    if (got == 0) return Error("the terminal input has ended");
    if (got < 0 && errno != EAGAIN && errno != EINTR) return os_error("cannot read terminal input", errno);
    if (got > 0) {
      last_byte_ = steady_clock::now();
      decoder_.feed(std::string_view(bytes, std::size_t(got)), events);
    }
  } else if (n == 0 && decoder_.has_pending() && steady_clock::now() >= last_byte_ + esc_timeout_) {
    decoder_.timeout(events);
  }
  for (auto& e : events) queue_.push_back(std::move(e));
  return ok_status();
}

Result<std::optional<Event>> InputReader::read(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  woken_ = false;
  while (queue_.empty()) {
    VELMOR_TRY(fill(deadline));
    // A held sequence outlasts the deadline: with a timeout of 0 and an ESC just read, the loop
    // goes on until the escape time-out settles it.
    if (queue_.empty() && !decoder_.has_pending() && (woken_ || std::chrono::steady_clock::now() >= deadline)) break;
  }
  std::optional<Event> out;
  if (!queue_.empty()) {
    out.emplace(std::move(queue_.front()));
    queue_.pop_front();
  }
  return out;
}

}  // namespace velmor::kit
