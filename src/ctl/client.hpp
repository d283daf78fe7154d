#pragma once
// The `zv ctl` client: sends one request to a running instance and prints its reply.

#include "ctl/command.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

// Runs a parsed control command; the reply is printed on standard output, a failure returned.
Status run_ctl_command(const CtlCommand& command);

}  // namespace velmor::ctl
