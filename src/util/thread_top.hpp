#pragma once
// The top level of a thread of ours. An exception that leaves a thread ends the process, and one swallowed there
// leaves the user without a word, so whatever escapes a thread's work comes back as an error value for the thread
// to hand to the main thread, which shows it.

#include <exception>
#include <string>

#include "util/error.hpp"

namespace velmor {

// Runs `body`; an exception it throws becomes the error `context`, with the exception's text as its cause.
template <typename Body>
Status run_thread_body(const std::string& context, Body&& body) {
  try {
    body();
    return ok_status();
  } catch (const std::exception& e) {
    return Error(e.what()).context(context);
  } catch (...) {
    return Error(context);
  }
}

}  // namespace velmor
