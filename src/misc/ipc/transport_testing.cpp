/*
 * Reaches through a Service into its shared state; a lock taken here stays held until unlock is
 * called.
 */
#include "misc/ipc/transport_testing.hpp"

#include "misc/ipc/service_state.hpp"

namespace velmor::misc::ipc::transport {

layout::Service& ServiceTesting::shared(Service& service) { return *service.state_->shared; }

bool ServiceTesting::lock(Service& service) {
  auto outcome = service.state_->lock();
  // A recovered lock is held just like an acquired one.
  return outcome == LockOutcome::acquired || outcome == LockOutcome::recovered;
}

void ServiceTesting::unlock(Service& service) { service.state_->unlock(); }

}  // namespace velmor::misc::ipc::transport
