#pragma once
// One process's side of the inter-instance channel: a node, the broadcast service, one publisher and one
// subscriber, with the sender's process id in every sample's user header.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "misc/ipc/transport.hpp"
#include "util/error.hpp"

namespace velmor::misc::ipc {

// The user header of every sample.
struct Header {
  std::uint32_t sender_pid = 0;
};
static_assert(sizeof(Header) == 4 && alignof(Header) == 4);

inline constexpr const char* kHeaderTypeName = "velmor::misc::ipc::Header";

struct ChannelConfig {
  std::string prefix = "velmor_";
  std::string service = "velmor/broadcast/v1";
  // Each pass of the channel thread ends with this pause.
  std::chrono::milliseconds pass_interval{100};
};

transport::ServiceSettings channel_service_settings();
transport::PublisherOptions channel_publisher_options();

struct ChannelSample {
  Header header;
  transport::ReceivedSample sample;

  std::span<const std::uint8_t> payload() const { return sample.payload(); }
};

class ChannelPort {
public:
  static Result<ChannelPort> join(const ChannelConfig& config);

  // Publishes one payload of exactly these bytes, with our process id in the header.
  Status publish(std::span<const std::uint8_t> bytes);
  // The next sample of any process, our own included; nothing when none is unread.
  Result<std::optional<ChannelSample>> receive();
  // False once the service took our places back; the port is of no further use.
  bool usable() const { return !publisher_.removed() && !subscriber_.removed(); }
  std::uint32_t own_pid() const { return own_pid_; }

private:
  ChannelPort(transport::Service service, transport::Subscriber subscriber, transport::Publisher publisher,
              std::uint32_t own_pid)
      : service_(std::move(service)),
        subscriber_(std::move(subscriber)),
        publisher_(std::move(publisher)),
        own_pid_(own_pid) {}
  transport::Service service_;
  transport::Subscriber subscriber_;
  transport::Publisher publisher_;
  std::uint32_t own_pid_;
};

}  // namespace velmor::misc::ipc
