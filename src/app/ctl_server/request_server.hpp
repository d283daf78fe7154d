#pragma once
// The viewer's side of the `zv ctl` commands. A request is answered only when it names this process (every
// `PsRequest` is); the server reads the tabs and the catalogue and changes the interface only by posting
// actions, which the run loop applies after the reply has gone out.

#include <functional>
#include <memory>
#include <optional>

#include "ctl/endpoint.hpp"
#include "ctl/types.hpp"
#include "tui/tabs.hpp"
#include "util/error.hpp"

namespace velmor {

// This process's id, as requests name it and replies carry it.
ctl::Pid own_process_id();

// The reply to one received message, or none: replies, and requests for other processes, get none.
std::optional<ctl::CtlMessage> handle_ctl_request(ctl::CtlMessage message, const TabsState& state,
                                                  ctl::Pid own = own_process_id());

// Where the server takes its requests from and puts its replies; the process's control endpoint by default.
struct ServerChannel {
  std::function<std::optional<ctl::CtlIncoming>()> poll;
  // Ends the work on a received request, sending its reply, if any, to its sender.
  std::function<void(const misc::ipc::Header& request, std::optional<ctl::CtlMessage> reply)> reply;
  // A failure of the channel that the user has not been told of yet.
  std::function<std::optional<Error>()> take_failure_report;
};
ServerChannel endpoint_channel();

// Serving requests of other instances between two turns of the run loop.
class RemoteServer {
public:
  virtual ~RemoteServer() = default;
  // Takes one received request without waiting (creating the endpoint on first use); false when none is waiting.
  // With a request: calls `before_serving` (which applies the queued actions, so that `state` is up to date), serves
  // it on the tabs and sends the reply, if any.
  virtual bool serve_next(const TabsState& state, const std::function<void()>& before_serving) = 0;
};

// Serves the requests of the channel; a failure of the channel is shown once in the status line.
std::unique_ptr<RemoteServer> make_ctl_server(ServerChannel channel = endpoint_channel(),
                                              ctl::Pid own = own_process_id());

}  // namespace velmor
