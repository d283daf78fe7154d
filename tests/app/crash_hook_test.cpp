// The crash hook, on a real terminal: a child process with a pseudo-terminal enters raw mode, wraps the hook
// and crashes; the terminal must be back in its normal mode, with the restore sequences written once per wrapping
// and before the crash report.

#include "app/crash_hook.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "tui/kit/tty.hpp"

namespace velmor {
namespace {

using namespace std::chrono_literals;

// Leaves the alternate screen, then shows the cursor. The two sequences are searched for as one
// run, so the hook must write them back to back and in this order.
constexpr std::string_view kRestore = "\x1b[?1049l\x1b[?25h";

enum class Crash { Segfault, Abort, UncaughtOnWorker };

// Exit codes 40 and 41 are kept for a child whose setup failed or that outlived its crash, and
// crashed() rejects both. `_exit` skips the exit handlers, so none of them can restore the
// terminal in the hook's place.
[[noreturn]] void crashing_child(Crash crash, int wraps) {
  if (!kit::tty::enable_raw_mode().ok() || !kit::tty::enter_alternate_screen().ok()) ::_exit(40);
  for (int i = 0; i < wraps; ++i) wrap_crash_hook();
  (void)kit::tty::write_stdout("crashing:");
  switch (crash) {
    case Crash::Segfault: ::raise(SIGSEGV); break;
    case Crash::Abort: std::abort();
    case Crash::UncaughtOnWorker: std::thread([] { throw std::runtime_error("worker failed"); }).join(); break;
  }
  ::_exit(41);  // the crash did not end the process
}

struct Outcome {
  std::string output;
  int status = 0;
  struct termios after {};
};

std::size_t count(const std::string& haystack, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// forkpty makes the pseudo-terminal the child's stdin, stdout and stderr, so the restore sequences
// and the crash report arrive in one stream whose order can be compared.
Outcome run_crash(Crash crash, int wraps) {
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  EXPECT_GE(pid, 0);
  if (pid == 0) crashing_child(crash, wraps);
  Outcome out;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) break;
    // A quiet 100 ms is the moment to ask whether the child has ended. Once it is reaped, pid
    // becomes -1, which also keeps the waitpid after the loop from waiting for it a second time.
    if (::poll(&p, 1, 100) <= 0) {
      if (::waitpid(pid, &out.status, WNOHANG) == pid) pid = -1;
      if (pid < 0) break;
      continue;
    }
    char buf[512];
    ssize_t n = ::read(master, buf, sizeof buf);
    // Linux reports a pseudo-terminal whose other side is closed as a read error, so a negative
    // count is a normal end of the output.
    if (n <= 0) break;
    out.output.append(buf, std::size_t(n));
  }
  if (pid > 0) ::waitpid(pid, &out.status, 0);
  // The slave's mode as the child left it.
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (slave >= 0) {
    ::tcgetattr(slave, &out.after);
    ::close(slave);
  }
  ::close(master);
  return out;
}

// An end by signal counts, and so does an exit code from 1 to 39, as a runtime that catches the
// fault and exits by itself would give.
bool crashed(int status) {
  return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 40);
}

TEST(CrashHook, SegfaultRestoresTheTerminalBeforeTheDefaultActionEndsTheProcess) {
  auto out = run_crash(Crash::Segfault, 1);
  EXPECT_TRUE(crashed(out.status)) << out.output;
  auto restore = out.output.find(kRestore);
  ASSERT_NE(restore, std::string::npos) << out.output;
  // A missing marker fails too, since find then gives npos, which no offset exceeds.
  EXPECT_GT(restore, out.output.find("crashing:"));
  EXPECT_TRUE(out.after.c_lflag & ICANON);
  EXPECT_TRUE(out.after.c_lflag & ECHO);
}

TEST(CrashHook, EachWrappingRestoresOnce) {
  auto out = run_crash(Crash::Abort, 3);
  EXPECT_TRUE(crashed(out.status)) << out.output;
  EXPECT_EQ(count(out.output, kRestore), 3u) << out.output;
  EXPECT_TRUE(out.after.c_lflag & ICANON);
}

TEST(CrashHook, UncaughtFailureOnAWorkerRestoresBeforeTheReport) {
  auto out = run_crash(Crash::UncaughtOnWorker, 1);
  EXPECT_TRUE(crashed(out.status)) << out.output;
  auto restore = out.output.find(kRestore);
  auto report = out.output.find("worker failed");
  ASSERT_NE(restore, std::string::npos) << out.output;
  ASSERT_NE(report, std::string::npos) << out.output;
  EXPECT_LT(restore, report);
  EXPECT_TRUE(out.after.c_lflag & ECHO);
}

}  // namespace
}  // namespace velmor
