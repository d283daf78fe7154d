#pragma once
// `CTL_ENDPOINT`: this process's one endpoint of the inter-instance channel for control messages. Created by
// the first call of any function here; its channel thread publishes what is sent and queues what other
// processes publish. A poisoned endpoint lock takes the process-wide fatal exit.

#include <functional>
#include <optional>

#include "ctl/types.hpp"
#include "misc/ipc/channel.hpp"
#include "misc/ipc/endpoint.hpp"

namespace velmor::ctl {

// Queues the message for publishing; never blocks, never fails. A reply that would not encode goes out in
// the repaired form of make_encodable; a request that would not encode is dropped (check a request with
// encode_ctl_message first), and so is everything once the channel thread has ended.
void send_ctl_message(CtlMessage message);

// The next message of another process, waiting up to 2 seconds; nothing at once once the channel has ended
// and nothing is left. For the client only: it holds the endpoint lock while it waits.
std::optional<CtlMessage> recv_ctl_message();

// The next queued message of another process, if any.
std::optional<CtlMessage> poll_ctl_message();

// Runs `hook` on the channel thread whenever messages of other processes have been queued (see
// Endpoint::on_arrival); the viewer wakes its loop with it.
void on_ctl_message_arrival(std::function<void()> hook);

// The codec of the channel thread: encode_ctl_message (with the repair of replies) and decode_ctl_message.
misc::ipc::Codec<CtlMessage> ctl_codec();

// Creates the endpoint on this channel unless it exists already; the functions above use the default one.
// Tests pass a channel of their own.
misc::ipc::Endpoint<CtlMessage>& ctl_endpoint(const misc::ipc::ChannelConfig& config = {});

}  // namespace velmor::ctl
