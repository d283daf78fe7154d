#pragma once
// Which process owns a place in shared memory, and whether that process still runs. The start time guards
// against a process id that the system has since given to another process.

#include <cstdint>

namespace velmor::misc::ipc {

struct ProcessIdentity {
  std::uint32_t pid = 0;
  std::uint64_t start_time = 0;  // clock ticks after boot; 0 when the system does not say
};

ProcessIdentity current_process();

// False once the process has exited, is a zombie, or its id belongs to a later process.
bool process_alive(const ProcessIdentity& process);

}  // namespace velmor::misc::ipc
