/*
 * Puts a signal handler in front of the one installed before and later hands over to it. The
 * caller has to keep the action saved by install_in_front, since pass_signal_on restores exactly
 * that.
 */
#include "util/signal_chain.hpp"

namespace velmor {

bool install_in_front(int sig, SignalHandler handler, bool keep_ignored, struct sigaction& previous) {
  struct sigaction current {};
  ::sigaction(sig, nullptr, &current);
  bool siginfo = current.sa_flags & SA_SIGINFO;
  if (siginfo && current.sa_sigaction == handler) return false;
  if (keep_ignored && !siginfo && current.sa_handler == SIG_IGN) return false;
  struct sigaction ours {};
  ours.sa_sigaction = handler;
  ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&ours.sa_mask);
  // Written only when we do install: saving our own handler here would make pass_signal_on call it
  // again.
  previous = current;
  ::sigaction(sig, &ours, nullptr);
  return true;
}

void pass_signal_on(int sig, const struct sigaction& previous, siginfo_t* info, void* context) noexcept {
  ::sigaction(sig, &previous, nullptr);
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  // Delivered again once the running handler returns, now with the default action.
  if (previous.sa_handler == SIG_DFL) {
    ::raise(sig);
    return;
  }
  previous.sa_handler(sig);
}

}  // namespace velmor
