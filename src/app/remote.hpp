#pragma once
// Serving requests of other instances between two turns of the run loop. The remote-control server implements
// this; until one is installed nothing is served.

#include <functional>
#include <memory>

namespace velmor {

struct App;

class RemoteServer {
public:
  virtual ~RemoteServer() = default;
  // Takes one received request without waiting (creating the endpoint on first use); false when none is waiting.
  // With a request: calls `before_serving` (which applies the queued actions), serves it on the App and sends the
  // reply, if any.
  virtual bool serve_next(App& app, const std::function<void()>& before_serving) = 0;
};

// Installs the server the run loop uses; called once before the loop starts.
void set_remote_server(std::unique_ptr<RemoteServer> server);
RemoteServer* remote_server();

}  // namespace velmor
