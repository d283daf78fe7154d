// The real terminal backend, driven through a pseudo-terminal that a child process has as its controlling
// terminal: raw mode, the size, SIGWINCH, key input from the device and the signal-safe restore.

#include "tui/kit/tty.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tui/kit/input_reader.hpp"

namespace velmor::kit {
namespace {

using namespace std::chrono_literals;

// Each check in the child ends it with its own status on failure.
#define CHILD_CHECK(cond, code) \
  if (!(cond)) ::_exit(code)

void say(std::string_view s) { tty::write_all(STDOUT_FILENO, s).ok(); }

[[noreturn]] void child_main() {
  struct termios before {};
  CHILD_CHECK(::tcgetattr(STDIN_FILENO, &before) == 0, 10);
  CHILD_CHECK((before.c_lflag & ICANON) && (before.c_lflag & ECHO), 11);
  CHILD_CHECK(!tty::is_raw_mode_enabled(), 12);
  CHILD_CHECK(tty::enable_raw_mode().ok(), 13);
  struct termios raw {};
  ::tcgetattr(STDIN_FILENO, &raw);
  CHILD_CHECK(!(raw.c_lflag & (ICANON | ECHO | ISIG)) && !(raw.c_oflag & OPOST), 14);
  CHILD_CHECK(tty::is_raw_mode_enabled(), 15);
  auto size = tty::terminal_size();
  CHILD_CHECK(size.ok() && size->width == 100 && size->height == 30, 16);

  auto reader = InputReader::open_terminal();
  CHILD_CHECK(reader.ok(), 17);
  say("ready\n");
  // The parent types Up and then resizes the window.
  auto key = (*reader)->read(5000ms);
  CHILD_CHECK(key.ok() && *key && std::holds_alternative<KeyEvent>(**key), 18);
  CHILD_CHECK(std::get<KeyEvent>(**key).code.kind == KeyCode::Kind::Up, 19);
  say("key\n");
  auto resize = (*reader)->read(5000ms);
  CHILD_CHECK(resize.ok() && *resize && std::holds_alternative<ResizeEvent>(**resize), 20);
  CHILD_CHECK(std::get<ResizeEvent>(**resize) == (ResizeEvent{120, 40}), 21);

  CHILD_CHECK(tty::enter_alternate_screen().ok(), 24);
  say("restore:");
  tty::restore_terminal_signal_safe();
  struct termios after {};
  ::tcgetattr(STDIN_FILENO, &after);
  CHILD_CHECK(after.c_lflag == before.c_lflag && after.c_oflag == before.c_oflag, 22);
  CHILD_CHECK(!tty::is_raw_mode_enabled(), 23);
  ::_exit(0);
}

// Reads what the child writes until `marker` shows up (or time runs out).
bool wait_for(int master, std::string& seen, std::string_view marker) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (seen.find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, std::size_t(n));
  }
  return true;
}

TEST(Tty, RawModeSizeInputResizeAndRestoreOnARealTerminal) {
  struct winsize ws {};
  ws.ws_col = 100;
  ws.ws_row = 30;
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0) << "forkpty failed";
  if (pid == 0) child_main();

  std::string seen;
  ASSERT_TRUE(wait_for(master, seen, "ready\n")) << seen;
  ASSERT_EQ(::write(master, "\x1b[A", 3), 3);
  ASSERT_TRUE(wait_for(master, seen, "key\n")) << seen;
  ws.ws_col = 120;
  ws.ws_row = 40;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);  // the kernel sends SIGWINCH to the child
  wait_for(master, seen, "\x1b[?25h");
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed check in the child; output: " << seen;
  // In raw mode output is not processed, so the restore sequences arrive exactly as written.
  EXPECT_NE(seen.find("restore:\x1b[?1049l\x1b[?25h"), std::string::npos) << seen;
}

TEST(Tty, RestoreWritesOnlyOnceTheScreenWasEnteredAndLeavesTheInputModeAlone) {
  // Not in raw mode here: no terminal mode is touched. Before the alternate screen was entered the restore writes
  // nothing; after it, the two sequences.
  EXPECT_FALSE(tty::is_raw_mode_enabled());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  tty::restore_terminal_signal_safe();
  bool entered = tty::enter_alternate_screen().ok();
  tty::restore_terminal_signal_safe();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  char buf[64];
  ssize_t n = ::read(fds[0], buf, sizeof buf);
  ::close(fds[0]);
  EXPECT_TRUE(entered);
  EXPECT_EQ(std::string(buf, std::size_t(std::max<ssize_t>(n, 0))), "\x1b[?1049h\x1b[?1049l\x1b[?25h");
}

// What the calls write to standard output, read back through a pipe.
template <typename Calls>
std::string stdout_of(Calls calls) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  int saved = ::dup(STDOUT_FILENO);
  ::dup2(fds[1], STDOUT_FILENO);
  calls();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(fds[1]);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  ::close(fds[0]);
  return out;
}

TEST(Tty, BracketedPasteIsTurnedOffOnceAfterItWasTurnedOn) {
  EXPECT_EQ(stdout_of([] { EXPECT_TRUE(tty::disable_bracketed_paste().ok()); }), "") << "never turned on";
  // On the alternate screen, so that the restore also leaves it and shows the cursor each time.
  EXPECT_EQ(stdout_of([] {
              EXPECT_TRUE(tty::enter_alternate_screen().ok());
              EXPECT_TRUE(tty::enable_bracketed_paste().ok());
              tty::restore_terminal_signal_safe();
              tty::restore_terminal_signal_safe();
            }),
            "\x1b[?1049h\x1b[?2004h\x1b[?2004l\x1b[?1049l\x1b[?25h\x1b[?1049l\x1b[?25h");
  EXPECT_EQ(stdout_of([] {
              EXPECT_TRUE(tty::enable_bracketed_paste().ok());
              EXPECT_TRUE(tty::disable_bracketed_paste().ok());
              EXPECT_TRUE(tty::disable_bracketed_paste().ok());
              tty::restore_terminal_signal_safe();
            }),
            "\x1b[?2004h\x1b[?2004l\x1b[?1049l\x1b[?25h");
}

}  // namespace
}  // namespace velmor::kit
