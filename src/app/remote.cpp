/*
 * Keeps one process-wide server slot: setting it destroys any server held before, and
 * remote_server lends a non-owning pointer, null while the slot is empty.
 */
#include "app/remote.hpp"

namespace velmor {
namespace {
std::unique_ptr<RemoteServer>& installed() {
  static std::unique_ptr<RemoteServer> server;
  return server;
}
}  // namespace

void set_remote_server(std::unique_ptr<RemoteServer> server) { installed() = std::move(server); }
RemoteServer* remote_server() { return installed().get(); }

}  // namespace velmor
