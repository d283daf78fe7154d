#pragma once
// Helpers for the control-message tests: byte literals, readable failures and one sample of every message.

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ctl/codec.hpp"
#include "ctl/types.hpp"
#include "engine/value.hpp"

namespace velmor::ctl {

using Bytes = std::vector<std::uint8_t>;

inline std::string hex(const Bytes& bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
  return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes text_bytes(const std::string& s) {
  Bytes out{static_cast<std::uint8_t>(s.size())};
  out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Failures show a message as its variant index and its encoding.
inline void PrintTo(const CtlMessage& m, std::ostream* os) {
  auto bytes = encode_ctl_message(m);
  *os << "message " << m.index() << " [" << (bytes ? hex(*bytes) : bytes.error().alternate()) << "]";
}

inline Bytes encoded(const CtlMessage& m) {
  auto bytes = encode_ctl_message(m);
  EXPECT_TRUE(bytes.ok()) << bytes.error().alternate();
  return bytes.ok() ? *bytes : Bytes{};
}

}  // namespace velmor::ctl

namespace velmor::engine {
inline void PrintTo(const DataType& t, std::ostream* os) { *os << t.name(); }
inline void PrintTo(const Value& v, std::ostream* os) {
  *os << v.dtype().name() << " value (payload kind " << v.payload().index() << ")";
}
}  // namespace velmor::engine
