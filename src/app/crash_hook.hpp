#pragma once
// The crash hook: on std::terminate, on the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) and on the
// signals that end a process from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT, unless they are ignored) the terminal
// is restored first, then the behaviour installed before takes over (its report, the default action).

namespace velmor {

// Wraps the hook once more: a crash restores the terminal once per wrapping, then runs the previous hook once.
void wrap_crash_hook();

// How many times the hook has been wrapped.
int crash_hook_wraps();

}  // namespace velmor
