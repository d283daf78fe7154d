#include "app/fatal.hpp"

#include "app/terminal.hpp"
#include "util/fatal.hpp"

namespace velmor {
namespace {

// Returns, so that the shared fatal path goes on to report and exit.
void restore_before_report(const Error&) { restore_terminal(); }

}  // namespace

void install_fatal_exit() { set_fatal_handler(&restore_before_report); }

void fatal_exit(const Error& error) {
  install_fatal_exit();
  fatal_error(error);
}

}  // namespace velmor
