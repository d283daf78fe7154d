#pragma once
// `CTL_ENDPOINT`: this process's one endpoint of the inter-instance channel for control messages. Created by
// the first call of any function here; its channel thread publishes what is sent and queues what other
// processes publish for us. A poisoned endpoint lock takes the process-wide fatal exit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "ctl/types.hpp"
#include "misc/ipc/channel.hpp"
#include "misc/ipc/endpoint.hpp"

namespace velmor::ctl {

using CtlEndpoint = misc::ipc::Endpoint<CtlMessage>;
// A received message with its header, or (no message) a target's sign that it is still at our request.
using CtlIncoming = misc::ipc::Incoming<CtlMessage>;

// The channel of a viewer: it answers requests, says while it works on them, and joins again after a failure.
misc::ipc::ChannelConfig viewer_channel_config();

// Creates the endpoint on this channel unless it exists already (a client's by default); the functions below use
// it. Tests pass a channel of their own.
CtlEndpoint& ctl_endpoint(const misc::ipc::ChannelConfig& config = {});

// Queues a request for `target` (0: every instance, for `PsRequest`) and returns its number. A request that
// would not encode is dropped (check it with encode_ctl_message first), and so is everything once the channel
// thread has ended.
std::uint64_t send_ctl_request(Pid target, CtlMessage request);

// Answers a received request: the reply, repaired by make_encodable when it would not encode, goes to the
// request's sender alone; with none, only the working signs for the request stop.
void send_ctl_reply(const misc::ipc::Header& request, std::optional<CtlMessage> reply);

// The next message or sign for this process, waiting until the deadline; nothing at once once the channel has
// ended and nothing is left. For the client only: it holds the endpoint lock while it waits.
std::optional<CtlIncoming> recv_ctl_message(std::chrono::steady_clock::time_point deadline);

// The next queued message or sign, if any.
std::optional<CtlIncoming> poll_ctl_message();

// Runs `hook` on the channel thread whenever messages of other processes have been queued or the channel
// failed (see Endpoint::on_arrival); the viewer wakes its loop with it.
void on_ctl_message_arrival(std::function<void()> hook);

// The codec of the channel thread: encode_ctl_message (with the repair of replies) and decode_ctl_message.
misc::ipc::Codec<CtlMessage> ctl_codec();

}  // namespace velmor::ctl
