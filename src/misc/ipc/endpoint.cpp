/*
 * Prints the error to stderr and ends the process with status 1.
 */
#include "misc/ipc/endpoint.hpp"

#include <cstdio>

namespace velmor::misc::ipc {

void default_fatal_handler(const Error& error) {
  std::fprintf(stderr, "Error: %s\n", error.alternate().c_str());
  std::exit(1);
}

}  // namespace velmor::misc::ipc
