#pragma once
// The viewer's side of the `zv ctl` commands. A request is answered only when it names this process (every
// `PsRequest` is); the server reads the tabs and the catalogue and changes the interface only by posting
// actions, which the run loop applies after the reply has gone out.

#include <functional>
#include <memory>
#include <optional>

#include "app/remote.hpp"
#include "ctl/types.hpp"
#include "tui/tabs.hpp"

namespace velmor {

// This process's id, as requests name it and replies carry it.
ctl::Pid own_process_id();

// The reply to one received message, or none: replies, and requests for other processes, get none.
std::optional<ctl::CtlMessage> handle_ctl_request(ctl::CtlMessage message, const TabsState& state,
                                                  ctl::Pid own = own_process_id());

// Where the server takes its requests from and puts its replies; the process's control endpoint by default.
struct CtlChannel {
  std::function<std::optional<ctl::CtlMessage>()> poll;
  std::function<void(ctl::CtlMessage)> send;
};
CtlChannel endpoint_channel();

std::unique_ptr<RemoteServer> make_ctl_server(CtlChannel channel = endpoint_channel(), ctl::Pid own = own_process_id());

}  // namespace velmor
