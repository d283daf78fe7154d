#include "ctl/endpoint.hpp"

#include "ctl/codec.hpp"
#include "engine/data_type.hpp"
#include "util/fatal.hpp"

namespace velmor::ctl {

namespace {

Result<std::vector<std::uint8_t>> encode_for_channel(const CtlMessage& message) {
  auto bytes = encode_ctl_message(message);
  if (bytes.ok() || is_request(message)) return bytes;
  return encode_ctl_message(make_encodable(message));
}

Result<CtlMessage> decode_for_channel(std::span<const std::uint8_t> payload) {
  auto decoded = decode_ctl_message(payload);
  if (!decoded) return Error(codec_error_name(decoded.error())).context("a control message does not decode");
  return std::move(decoded).value();
}

// A message whose round trip runs every engine path of the decoder (series of lists and enum categories).
CtlMessage codec_probe() {
  using engine::DataType;
  using engine::TypeId;
  using engine::Value;
  auto categories = DataType::enumeration({"a"});
  auto list = DataType::list(TypeId::Int64);
  sql::TableInfo table;
  table.schema.insert(
      "c", {categories, 0, 0, Value(categories, std::uint64_t{0}), Value(list, std::vector<Value>{Value::int64(1)})});
  SchemaReply probe;
  probe.schema.insert("t", std::move(table));
  return probe;
}

// The engine objects that the channel thread's decoder uses are made here, on the calling thread, before the
// endpoint exists: objects made later would be destroyed before the endpoint's exit handler stops the thread.
void prepare_codec() {
  auto bytes = encode_ctl_message(codec_probe());
  if (bytes) static_cast<void>(decode_ctl_message(*bytes));
}

}  // namespace

misc::ipc::Codec<CtlMessage> ctl_codec() { return {encode_for_channel, decode_for_channel}; }

misc::ipc::ChannelConfig viewer_channel_config() {
  misc::ipc::ChannelConfig config;
  config.role = misc::ipc::ChannelRole::server;
  return config;
}

CtlEndpoint& ctl_endpoint(const misc::ipc::ChannelConfig& config) {
  static const bool prepared = (prepare_codec(), true);
  static_cast<void>(prepared);
  return misc::ipc::process_endpoint<CtlMessage>(ctl_codec(), config, &fatal_error);
}

std::uint64_t send_ctl_request(Pid target, CtlMessage request) {
  return ctl_endpoint().request(target, std::move(request));
}

void send_ctl_reply(const misc::ipc::Header& request, std::optional<CtlMessage> reply) {
  ctl_endpoint().reply(request, std::move(reply));
}

std::optional<CtlIncoming> recv_ctl_message(std::chrono::steady_clock::time_point deadline) {
  return ctl_endpoint().recv_until(deadline);
}

std::optional<CtlIncoming> poll_ctl_message() { return ctl_endpoint().poll(); }

void on_ctl_message_arrival(std::function<void()> hook) { ctl_endpoint().on_arrival(std::move(hook)); }

}  // namespace velmor::ctl
