#pragma once
// Handing a caught signal on to the behaviour installed before our handler.

#include <csignal>

namespace velmor {

// Puts `previous` back for `sig` and lets it act as it would have: its handler runs, an ignored signal is dropped,
// and the default action (a core dump, the end) follows once the running handler returns. Async-signal-safe.
void pass_signal_on(int sig, const struct sigaction& previous, siginfo_t* info, void* context) noexcept;

}  // namespace velmor
