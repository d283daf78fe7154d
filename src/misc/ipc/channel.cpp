/*
 * Joins a process to the broadcast service and moves samples through it, each a byte payload with
 * a Header beside it. join() builds node, service, subscriber and publisher in that order, and a
 * failure at one step ends it there. publish() fills a loaned sample and sends it; receive()
 * copies the header back out and keeps the sample for its payload.
 */
#include "misc/ipc/channel.hpp"

#include <cstring>

namespace velmor::misc::ipc {

transport::ServiceSettings channel_service_settings() {
  transport::ServiceSettings settings;
  settings.payload_type = {"u8", 1, 1};
  settings.user_header_type = {kHeaderTypeName, sizeof(Header), alignof(Header)};
  settings.max_publishers = 32;
  settings.max_subscribers = 32;
  settings.max_nodes = 32;
  return settings;
}

transport::PublisherOptions channel_publisher_options() {
  transport::PublisherOptions options;
  options.initial_max_slice_len = 65536;
  options.allocation_strategy = transport::AllocationStrategy::power_of_two;
  return options;
}

Result<ChannelPort> ChannelPort::join(const ChannelConfig& config) {
  transport::Config transport_config;
  transport_config.prefix = config.prefix;
  auto node = transport::Node::create(transport_config);
  VELMOR_TRY(node);
  auto service = transport::Service::open_or_create(*node, config.service, channel_service_settings());
  VELMOR_TRY(service);
  // The subscriber comes first, so that nothing we publish is sent before we can hear the answers.
  auto subscriber = service->create_subscriber();
  VELMOR_TRY(subscriber);
  auto publisher = service->create_publisher(channel_publisher_options());
  VELMOR_TRY(publisher);
  return ChannelPort(std::move(*service), std::move(*subscriber), std::move(*publisher), node->process().pid);
}

Status ChannelPort::publish(Header header, std::span<const std::uint8_t> bytes) {
  auto sample = publisher_.loan(bytes.size());
  VELMOR_TRY(sample);
  // The header is a by-value copy, so a caller's sender id is overwritten here; replies are
  // addressed by this field.
  header.sender_pid = own_pid_;
  std::memcpy(sample->user_header().data(), &header, sizeof header);
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(sample->payload().data(), bytes.data(), bytes.size());
  return publisher_.send(std::move(*sample), header.recipient_pid);
}

Result<std::optional<ChannelSample>> ChannelPort::receive() {
  auto received = subscriber_.receive();
  VELMOR_TRY(received);
  // Nothing unread is a success with an empty optional, so callers can tell it from a failure.
  if (!*received) return std::optional<ChannelSample>();
  ChannelSample sample{Header{}, std::move(**received)};
  std::memcpy(&sample.header, sample.sample.user_header().data(), sizeof(Header));
  return std::optional<ChannelSample>(std::move(sample));
}

}  // namespace velmor::misc::ipc
