/*
 * Switches terminal modes on and off, and restores them from a signal handler if need be. Atomic
 * flags record what is switched on, so that each undo acts only on what was done. The ordinary
 * functions report errors as a Status, while the signal-safe ones take no lock and keep errno.
 * Output bytes end in one write loop that both kinds share.
 */
#include "tui/kit/tty.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace velmor::kit::tty {
namespace {

// Saved once raw mode is on; read by the signal-safe restore without any lock.
struct termios g_saved {};
std::atomic<int> g_tty_fd{-1};
// True only while g_saved and g_tty_fd hold usable values, so the restore checks it before reading
// either.
std::atomic<bool> g_raw{false};
std::atomic<bool> g_bracketed_paste{false};
std::atomic<bool> g_screen_entered{false};
// Serialises switching raw mode. The signal-safe restore must not take it: the interrupted thread
// might hold it, and the handler would wait forever.
std::mutex g_mutex;

Error os_error(std::string_view what, int err) { return Error(std::string(what) + ": " + std::strerror(err)); }

// The terminal device, opened once and kept for the process's life.
Result<int> tty_fd() {
  int fd = g_tty_fd.load();
  if (fd >= 0) return fd;
  // /dev/tty reaches the controlling terminal even when the standard streams are redirected;
  // O_CLOEXEC keeps the descriptor out of programs started later.
  fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return os_error("cannot open the terminal device", errno);
  g_tty_fd.store(fd);
  return fd;
}

}  // namespace

Status enable_raw_mode() {
  std::lock_guard lock(g_mutex);
  // A second call must not get further, or it would save the raw settings as the ones to restore.
  if (g_raw.load()) return ok_status();
  auto fd = tty_fd();
  if (!fd.ok()) return std::move(fd).error();
  struct termios t {};
  if (::tcgetattr(*fd, &t) != 0) return os_error("cannot read the terminal mode", errno);
  g_saved = t;
  // Input bytes pass unchanged: Enter arrives as a carriage return, and Ctrl-S no longer stops
  // output.
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Without output processing, a line feed moves down but does not return to the first column.
  t.c_oflag &= ~tcflag_t(OPOST);
  // No echo or line buffering, and Ctrl-C arrives as byte 3 instead of raising a signal.
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  // A read waits for at least one byte, with no time limit.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(*fd, TCSANOW, &t) != 0) return os_error("cannot enable raw mode", errno);
  // Stored last, after the settings are saved and applied, because a signal may come between any
  // two steps.
  g_raw.store(true);
  return ok_status();
}

Status disable_raw_mode() {
  std::lock_guard lock(g_mutex);
  if (!g_raw.load()) return ok_status();
  if (::tcsetattr(g_tty_fd.load(), TCSANOW, &g_saved) != 0) return os_error("cannot disable raw mode", errno);
  g_raw.store(false);
  return ok_status();
}

bool is_raw_mode_enabled() noexcept { return g_raw.load(); }

void disable_raw_mode_signal_safe() noexcept {
  if (!g_raw.load()) return;
  // The handler may have interrupted code that is about to read errno, so the value is put back
  // afterwards.
  int saved_errno = errno;
  if (::tcsetattr(g_tty_fd.load(), TCSANOW, &g_saved) == 0) g_raw.store(false);
  errno = saved_errno;
}

int write_all_signal_safe(int fd, const char* data, std::size_t size) noexcept {
  int saved_errno = errno;
  int result = 0;
  // write may take only part: if 4 of 10 bytes go out, the loop goes on with the other 6. An
  // interrupted call is repeated; another error ends the loop and is returned, 0 meaning success.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = errno;
      break;
    }
    data += n;
    size -= std::size_t(n);
  }
  errno = saved_errno;
  return result;
}

Status enable_bracketed_paste() {
  VELMOR_TRY(write_stdout(ENABLE_BRACKETED_PASTE));
  g_bracketed_paste.store(true);
  return ok_status();
}

Status disable_bracketed_paste() {
  if (!g_bracketed_paste.load()) return ok_status();
  VELMOR_TRY(write_stdout(DISABLE_BRACKETED_PASTE));
  g_bracketed_paste.store(false);
  return ok_status();
}

void restore_terminal_signal_safe() noexcept {
  disable_raw_mode_signal_safe();
  // The exchange clears the flag as it reads it, so a repeated restore does not send the sequence
  // twice.
  if (g_bracketed_paste.exchange(false))
    write_all_signal_safe(STDOUT_FILENO, DISABLE_BRACKETED_PASTE.data(), DISABLE_BRACKETED_PASTE.size());
  if (!g_screen_entered.load()) return;
  write_all_signal_safe(STDOUT_FILENO, LEAVE_ALTERNATE_SCREEN.data(), LEAVE_ALTERNATE_SCREEN.size());
  int err = write_all_signal_safe(STDOUT_FILENO, SHOW_CURSOR.data(), SHOW_CURSOR.size());
  if (err != 0) err = write_all_signal_safe(STDOUT_FILENO, SHOW_CURSOR.data(), SHOW_CURSOR.size());
  if (err != 0) {
    static constexpr std::string_view prefix = "Failed to show the cursor: ";
    write_all_signal_safe(STDERR_FILENO, prefix.data(), prefix.size());
    // Used instead of strerror, which is not signal-safe; it returns null for an unknown number.
    const char* reason = strerrordesc_np(err);
    if (!reason) reason = "unknown error";
    write_all_signal_safe(STDERR_FILENO, reason, std::strlen(reason));
    write_all_signal_safe(STDERR_FILENO, "\n", 1);
  }
}

Status enter_alternate_screen() {
  // Set first: a signal during the write still leaves the screen the way it was.
  g_screen_entered.store(true);
  return write_stdout(ENTER_ALTERNATE_SCREEN);
}

Status write_all(int fd, std::string_view bytes) {
  int err = write_all_signal_safe(fd, bytes.data(), bytes.size());
  if (err != 0) return os_error("cannot write to the terminal", err);
  return ok_status();
}

Result<Size> terminal_size() {
  struct winsize ws {};
  // A size of zero counts as unknown, and the terminal device is asked next, which helps when
  // standard output is redirected.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) return Size{ws.ws_col, ws.ws_row};
  // Copied before the second attempt can overwrite errno.
  int err = errno;
  auto fd = tty_fd();
  if (fd.ok() && ::ioctl(*fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0)
    return Size{ws.ws_col, ws.ws_row};
  return os_error("cannot read the terminal size", err == 0 ? ENOTTY : err);
}

Status StdoutBackend::flush() {
  if (pending_.empty()) return ok_status();
  Status s = write_stdout(pending_);
  // Cleared even when the write failed, so old bytes are not sent again with the next frame.
  pending_.clear();
  return s;
}

}  // namespace velmor::kit::tty
