#pragma once
// The primitive forms of the control-message encoding: LEB128 varints (zigzag for signed numbers),
// little-endian floats, length-prefixed texts and bytes, one-byte bools and option tags.
//
// The reader never trusts the input: every length is checked against the bytes that remain before anything
// is allocated, and its first error sticks: later reads return zeros and read nothing, so a decoding pass
// can run to its end and ask once whether it failed.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace velmor::ctl {

enum class CodecError : std::uint8_t {
  NotEncodable,
  InputEnded,
  VarintTooLong,
  InvalidBool,
  InvalidChar,
  InvalidUtf8,
  InvalidOptionTag,
  InvalidValue,
};

const char* codec_error_name(CodecError kind);  // "NotEncodable", "InputEnded", ...

using UInt128 = unsigned __int128;
using Int128 = __int128;

// Nesting levels of data types and scalars that either side accepts.
inline constexpr int kMaxNesting = 64;

class WireWriter {
public:
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void varint(UInt128 v);
  void zigzag(Int128 v);
  void f32(float v);
  void f64(double v);
  void boolean(bool v) { u8(v ? 1 : 0); }
  void bytes(std::span<const std::uint8_t> data);
  // Texts, paths and chars must be valid UTF-8; `what` names the field in the error (never its content,
  // which may be a key).
  Status text(std::string_view text, std::string_view what = "a text");
  Status character(char32_t c);
  void option_tag(bool present) { u8(present ? 1 : 0); }

  std::vector<std::uint8_t>& buffer() { return bytes_; }

private:
  std::vector<std::uint8_t> bytes_;
};

class WireReader {
public:
  explicit WireReader(std::span<const std::uint8_t> input) : input_(input) {}

  bool ok() const { return !failed_; }
  CodecError error() const { return error_; }
  // Records the first error and stops all further reading.
  void fail(CodecError kind);
  std::size_t remaining() const { return input_.size() - pos_; }

  std::uint8_t u8();
  // Unsigned varints of 16, 32, 64 or 128 bits.
  std::uint16_t u16() { return static_cast<std::uint16_t>(varint(3, 0x03)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(varint(5, 0x0F)); }
  std::uint64_t u64() { return static_cast<std::uint64_t>(varint(10, 0x01)); }
  UInt128 u128() { return varint(19, 0x03); }
  // Zigzag varints of the same widths.
  std::int16_t i16();
  std::int32_t i32();
  std::int64_t i64();
  Int128 i128();
  float f32();
  double f64();
  bool boolean();
  std::string text();
  char32_t character();
  std::vector<std::uint8_t> bytes();
  // True for 0x01 (a value follows), false for 0x00.
  bool option_tag();
  // A variant index below `count`; InvalidValue otherwise.
  std::uint32_t variant_index(std::uint32_t count);
  // A list or map count; containers reserve `reserve_for` of it, never the count as claimed.
  std::uint64_t count() { return u64(); }
  template <typename T>
  std::size_t reserve_for(std::uint64_t count) const {
    constexpr std::size_t cap = (std::size_t{1} << 20) / sizeof(T);
    return static_cast<std::size_t>(std::min<std::uint64_t>({count, cap, remaining()}));
  }

  // Scoped nesting level; the level past kMaxNesting fails with InvalidValue.
  class Nested {
  public:
    explicit Nested(WireReader& r) : r_(r) {
      if (++r_.depth_ > kMaxNesting) r_.fail(CodecError::InvalidValue);
    }
    ~Nested() { --r_.depth_; }
    Nested(const Nested&) = delete;
    Nested& operator=(const Nested&) = delete;

  private:
    WireReader& r_;
  };

private:
  UInt128 varint(int max_bytes, std::uint8_t last_max);
  // The next `n` bytes, or an empty span after InputEnded.
  std::span<const std::uint8_t> take(std::uint64_t n);

  std::span<const std::uint8_t> input_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  CodecError error_ = CodecError::InputEnded;
  int depth_ = 0;
};

}  // namespace velmor::ctl
