#include "util/signal_chain.hpp"

namespace velmor {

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
