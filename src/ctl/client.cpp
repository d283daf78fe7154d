#include "ctl/client.hpp"

namespace velmor::ctl {

// The inter-instance channel does not exist yet: every command fails without touching anything.
Status run_ctl_command(const CtlCommand&) { return Error("remote control is not available yet"); }

}  // namespace velmor::ctl
