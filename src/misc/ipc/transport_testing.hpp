#pragma once
// Access to a service's shared records, for tests that play a dying, stuck or hostile process.

#include "misc/ipc/layout.hpp"
#include "misc/ipc/transport.hpp"

namespace velmor::misc::ipc::transport {

class ServiceTesting {
public:
  static layout::Service& shared(Service& service);
  // Takes the shared lock and keeps it; false when it could not be had.
  static bool lock(Service& service);
  static void unlock(Service& service);
};

}  // namespace velmor::misc::ipc::transport
