#include "app/crash_hook.hpp"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "tui/kit/tty.hpp"
#include "util/signal_chain.hpp"

namespace velmor {
namespace {

// The faults of a crash, then the requests to end (kill, a hang-up, the interrupt keys sent by another process):
// whichever ends the process gives the terminal back first.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kFaultSignals = 5;
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Our own wrappings are counted rather than chained: wrapping our own hook again only adds one restore.
std::atomic<int> g_wraps{0};
std::atomic<bool> g_in_signal{false};
struct sigaction g_previous_action[kSignalCount];
std::terminate_handler g_previous_terminate = nullptr;
std::mutex g_install_mutex;

// A stack for the handler of the main thread, so that a stack overflow still restores the terminal.
alignas(16) char g_alternate_stack[64 * 1024];

void restore_per_wrap() noexcept {
  for (int i = g_wraps.load(); i > 0; --i) kit::tty::restore_terminal_signal_safe();
}

int slot_of(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == sig) return i;
  return -1;
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  int slot = slot_of(sig);
  // A second fault inside the hook, or a previous hook that calls back into ours, ends with the default action.
  if (slot < 0 || g_in_signal.exchange(true)) {
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  restore_per_wrap();
  pass_signal_on(sig, g_previous_action[slot], info, context);
}

[[noreturn]] void on_terminate() {
  restore_per_wrap();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void use_alternate_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = g_alternate_stack;
  ours.ss_size = sizeof g_alternate_stack;
  ::sigaltstack(&ours, nullptr);
}

}  // namespace

void wrap_crash_hook() {
  std::lock_guard lock(g_install_mutex);
  if (std::terminate_handler current = std::get_terminate(); current != &on_terminate) {
    g_previous_terminate = current;
    std::set_terminate(&on_terminate);
  }
  use_alternate_stack();
  for (int i = 0; i < kSignalCount; ++i)
    install_in_front(kSignals[i], &on_fatal_signal, i >= kFaultSignals, g_previous_action[i]);
  g_wraps.fetch_add(1);
}

int crash_hook_wraps() { return g_wraps.load(); }

}  // namespace velmor
