#pragma once
// The compact byte form of a control message: the variant index, then the fields in order, with no names,
// no lengths of the whole and no version (the channel's service name carries that).

#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "ctl/types.hpp"
#include "ctl/wire.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

// The bytes of a message, or why it has none (the kind is always NotEncodable): a text or path that is not
// valid UTF-8, a scalar without a scalar form, a series that cannot be written, nesting past kMaxNesting.
Result<std::vector<std::uint8_t>> encode_ctl_message(const CtlMessage& message);

// A decoded message, or the kind of the first error. Bytes after a complete message are ignored.
class [[nodiscard]] Decoded {
public:
  Decoded(CtlMessage message) : data_(std::move(message)) {}
  Decoded(CodecError error) : data_(error) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }
  CtlMessage& value() & { return std::get<0>(data_); }
  CtlMessage&& value() && { return std::get<0>(std::move(data_)); }
  CtlMessage& operator*() & { return value(); }
  CtlMessage&& operator*() && { return std::move(*this).value(); }
  CtlMessage* operator->() { return &value(); }
  CodecError error() const { return std::get<1>(data_); }

private:
  std::variant<CtlMessage, CodecError> data_;
};

Decoded decode_ctl_message(std::span<const std::uint8_t> payload);

// The same message in a form that always encodes: texts and paths repaired to valid UTF-8 (U+FFFD), data
// types nested too deeply or with unwritable categories cut to Unknown, scalars without a form made null.
// For replies, whose failing to encode would leave a client without an answer.
CtlMessage make_encodable(CtlMessage message);

}  // namespace velmor::ctl
