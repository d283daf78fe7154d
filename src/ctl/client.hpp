#pragma once
// The `zv ctl` client: sends one request to a running instance and prints its reply.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ctl/command.hpp"
#include "ctl/endpoint.hpp"
#include "ctl/json_value.hpp"
#include "ctl/types.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

// The seconds a client waits without any sign of its target.
inline constexpr int kReplyWaitSeconds = 2;
inline constexpr std::chrono::milliseconds kQuietLimit{kReplyWaitSeconds * 1000};

// What the client talks through: the process endpoint, or a fake in tests.
struct CtlChannel {
  // Waits until the channel has joined; why it could not, when it could not.
  std::function<Status()> join;
  // Publishes the request for `target` (0: every instance) and returns its number.
  std::function<std::uint64_t(Pid target, CtlMessage request)> send;
  // The next message or sign for this process, waiting until the deadline; nothing when it passed or the
  // channel has ended.
  std::function<std::optional<CtlIncoming>(std::chrono::steady_clock::time_point deadline)> recv;
  // Why the channel is down, if it is.
  std::function<std::optional<Error>()> failure;
};

// send_ctl_message and recv_ctl_message of this process's endpoint.
CtlChannel process_ctl_channel();

// The request a command sends. An export path is made absolute against the current directory (kept as typed
// when that fails, an empty path among them); an import source goes as typed.
CtlMessage ctl_request(const CtlCommand& command);

// Performs the command: sends its request once, waits for the answer and returns the text to print (the
// reply as pretty JSON and a line feed). Only what carries the request's number from its target counts:
// its reply, or a sign that the target is still at it, after which the wait starts afresh; anything else is
// passed over and does not prolong the wait. `quiet` without any sign of the target ends the waiting.
Result<std::string> ctl_command_output(const CtlCommand& command, const CtlChannel& channel,
                                       std::chrono::milliseconds quiet = kQuietLimit);

// Runs a parsed control command over the process endpoint; the reply is printed on standard output, a
// failure returned (and nothing printed).
Status run_ctl_command(const CtlCommand& command);

// "No reply received from {pid} within 2 seconds".
Error no_reply_error(Pid pid);

// "remote control is unavailable: " and why.
Error unavailable_error(Error why);

// The value in the pretty form and a line feed on standard output.
Status print_json_value(const JsonValue& value);

// {"error":"<the error in its alternate form>"} and a line feed, compact, escaped as pretty_json escapes.
std::string error_json_line(const Error& error);

}  // namespace velmor::ctl
