#pragma once
// Handlers of ours in front of the behaviour installed before them, and the hand-over to it.

#include <csignal>

namespace velmor {

using SignalHandler = void (*)(int sig, siginfo_t* info, void* context);

// Installs `handler` for `sig` (with the signal's information, on the alternate stack where there is one), keeping
// in `previous` what was installed before. Nothing happens when `handler` is installed already, nor, with
// `keep_ignored`, when the signal is ignored: a request to end that the parent chose to ignore (nohup) stays
// ignored, also for the programs we start. Whether it was installed.
bool install_in_front(int sig, SignalHandler handler, bool keep_ignored, struct sigaction& previous);

// Puts `previous` back for `sig` and lets it act as it would have: its handler runs, an ignored signal is dropped,
// and the default action (a core dump, the end) follows once the running handler returns. Async-signal-safe.
void pass_signal_on(int sig, const struct sigaction& previous, siginfo_t* info, void* context) noexcept;

}  // namespace velmor
