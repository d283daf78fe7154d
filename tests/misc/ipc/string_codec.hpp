/*
 * Lets channel tests talk in plain strings at two levels. `string_codec` serves an Endpoint and
 * can be made to fail in either direction, while `publish_text` and `hear` work on a bare
 * ChannelPort without any codec, so a test peer can see headers and samples as they are. Both meet
 * on the channel that `test_channel` describes.
 */
#pragma once
// Text messages for channel tests. Texts starting with "!unencodable" cannot be encoded; payloads starting
// with the byte 0xFF do not decode.

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "misc/ipc/channel.hpp"
#include "misc/ipc/endpoint.hpp"

namespace velmor::misc::ipc::testing {

inline Codec<std::string> string_codec() {
  return {
      [](const std::string& m) -> Result<std::vector<std::uint8_t>> {
        if (m.rfind("!unencodable", 0) == 0) return Error("not encodable");
        return std::vector<std::uint8_t>(m.begin(), m.end());
      },
      [](std::span<const std::uint8_t> bytes) -> Result<std::string> {
        if (!bytes.empty() && bytes[0] == 0xFF) return Error("not a message");
        return std::string(bytes.begin(), bytes.end());
      },
  };
}

// The service name is the same for every caller; only the prefix keeps tests apart.
inline ChannelConfig test_channel(const std::string& prefix) {
  ChannelConfig config;
  config.prefix = prefix;
  config.service = "velmor/broadcast/test";
  return config;
}

inline bool publish_text(ChannelPort& port, const std::string& text, Header header = {}) {
  return port.publish(header, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}).ok();
}

struct Heard {
  std::uint32_t sender = 0;
  std::string text;
  Header header;
};

// The next sample of another process, polling until the deadline.
inline std::optional<Heard> hear(ChannelPort& port, std::chrono::milliseconds wait = std::chrono::seconds(5)) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  do {
    auto sample = port.receive();
    // A failed port also gives nullopt, so callers cannot tell it from a deadline that passed.
    if (!sample.ok()) return std::nullopt;
    if (*sample && (*sample)->header.sender_pid != port.own_pid())
      return Heard{(*sample)->header.sender_pid, std::string((*sample)->payload().begin(), (*sample)->payload().end()),
                   (*sample)->header};
    // Sleeps only on an empty queue. After one of our own samples the next is read at once.
    if (!*sample) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

}  // namespace velmor::misc::ipc::testing
