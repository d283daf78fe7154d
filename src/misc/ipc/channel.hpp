#pragma once
// One process's side of the inter-instance channel: a node, the broadcast service, one publisher and one
// subscriber. Every sample's user header says who sent it, to whom, which request it belongs to and what it is,
// so that a reply reaches only the process that asked, and the asker knows which of its requests it answers.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "misc/ipc/transport.hpp"
#include "util/error.hpp"

namespace velmor::misc::ipc {

enum class SampleKind : std::uint32_t {
  request = 1,
  reply = 2,
  working = 3,  // no payload: the sender is still at work on the request (a sign of life while it is busy)
};

// The user header of every sample.
struct Header {
  std::uint32_t sender_pid = 0;
  std::uint32_t recipient_pid = 0;  // 0: every process
  std::uint64_t request = 0;        // the request's number, chosen by its sender; its replies carry it too
  SampleKind kind = SampleKind::request;
  std::uint32_t reserved = 0;
  bool operator==(const Header&) const = default;
};
static_assert(sizeof(Header) == 24 && alignof(Header) == 8);

inline constexpr const char* kHeaderTypeName = "velmor::misc::ipc::Header";

enum class ChannelRole {
  client,  // sends requests, takes replies; gives up when the channel fails
  server,  // answers requests, says while it works on them, and joins again after a failure
};

struct ChannelConfig {
  std::string prefix = "velmor_";
  std::string service = "velmor/broadcast/v2";
  ChannelRole role = ChannelRole::client;
  // A pass with nothing to do sleeps until a sample arrives or a message is queued, at most this long.
  std::chrono::milliseconds idle_wait{1000};
  // A server sends a working sign for each request it has not answered after this long, and again as often.
  std::chrono::milliseconds working_interval{500};
  // A server that cannot join (or lost its places) tries again after this pause.
  std::chrono::milliseconds rejoin_wait{3000};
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

  // Publishes one payload of exactly these bytes with the header, our process id as its sender; a sample with a
  // recipient goes to that process only.
  Status publish(Header header, std::span<const std::uint8_t> bytes);
  // The next sample of any process, our own included; nothing when none is unread.
  Result<std::optional<ChannelSample>> receive();
  // Sleeping until a sample comes: see transport::Subscriber::wait.
  std::uint32_t wake_count() const { return subscriber_.wake_count(); }
  void wait(std::uint32_t seen, std::chrono::milliseconds limit) const { subscriber_.wait(seen, limit); }
  std::function<void()> nudger() const { return subscriber_.nudger(); }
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
