#pragma once
// The `zv ctl` client: sends one request to a running instance and prints its reply.

#include <functional>
#include <optional>
#include <string>

#include "ctl/command.hpp"
#include "ctl/json_value.hpp"
#include "ctl/types.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

// The seconds a client waits for each message.
inline constexpr int kReplyWaitSeconds = 2;

// What the client talks through: the process endpoint, or a fake in tests.
struct CtlChannel {
  std::function<void(CtlMessage)> send;
  // The next message of another process; nothing after a whole wait without one, or once the channel ended.
  std::function<std::optional<CtlMessage>()> recv;
};

// send_ctl_message and recv_ctl_message of this process's endpoint.
CtlChannel process_ctl_channel();

// The request a command sends. An export path is made absolute against the current directory (kept as typed
// when that fails, an empty path among them); an import source goes as typed.
CtlMessage ctl_request(const CtlCommand& command);

// Performs the command: sends its request once, waits for the answer and returns the text to print (the
// reply as pretty JSON and a line feed). Messages that do not answer the request (another kind, another
// process) are passed over; only a whole wait without any message ends the waiting.
Result<std::string> ctl_command_output(const CtlCommand& command, const CtlChannel& channel);

// Runs a parsed control command over the process endpoint; the reply is printed on standard output, a
// failure returned (and nothing printed).
Status run_ctl_command(const CtlCommand& command);

// "No reply received from {pid} within 2 seconds".
Error no_reply_error(Pid pid);

// The value in the pretty form and a line feed on standard output.
Status print_json_value(const JsonValue& value);

}  // namespace velmor::ctl
