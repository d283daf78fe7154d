#include "util/fatal.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "util/exit_removal.hpp"

namespace velmor {

namespace {
std::atomic<FatalHandler> handler{nullptr};
}

void set_fatal_handler(FatalHandler h) { handler.store(h); }

void fatal_error(const Error& error) {
  if (auto h = handler.load()) h(error);
  std::fprintf(stderr, "Error: %s\n", error.message().c_str());
  std::fflush(stderr);
  remove_registered_paths();  // _Exit runs no destructors and no exit handlers
  std::_Exit(1);
}

}  // namespace velmor
