/*
 * Encodes and decodes the primitive values of the control protocol. Integers are varints, signed
 * ones zigzagged first; floats are fixed-size little-endian; texts and byte strings follow their
 * length. The writer appends to one buffer. The reader draws its bytes through take, and its first
 * failure sticks: later reads return zero or empty values, so a caller may read several fields and
 * check ok() once before using them.
 */
#include "ctl/wire.hpp"

#include <bit>
#include <cstring>

#include "util/unicode.hpp"

namespace velmor::ctl {

namespace {

// Interleaves the signs so that small magnitudes stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
// Shifting the unsigned copy drops the sign bit, which the mask puts back as the lowest bit.
UInt128 zigzag_of(Int128 v) {
  auto u = static_cast<UInt128>(v);
  return (u << 1) ^ (v < 0 ? ~UInt128{0} : UInt128{0});
}

// ~(u & 1) + 1 negates the low bit into a mask of all zeros or all ones. For 3, 1 xor all ones is
// -2.
Int128 unzigzag(UInt128 u) { return static_cast<Int128>((u >> 1) ^ (~(u & 1) + 1)); }

template <typename T>
void put_le(std::vector<std::uint8_t>& out, T bits) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

template <typename T>
T get_le(std::span<const std::uint8_t> bytes) {
  T bits = 0;
  // The cast comes before the shift, since a byte would otherwise be promoted to int, too narrow
  // for the upper bytes. A span left empty by a failed take yields 0.
  for (std::size_t i = 0; i < sizeof(T) && i < bytes.size(); ++i) bits |= static_cast<T>(bytes[i]) << (8 * i);
  return bits;
}

}  // namespace

const char* codec_error_name(CodecError kind) {
  switch (kind) {
    case CodecError::NotEncodable: return "NotEncodable";
    case CodecError::InputEnded: return "InputEnded";
    case CodecError::VarintTooLong: return "VarintTooLong";
    case CodecError::InvalidBool: return "InvalidBool";
    case CodecError::InvalidChar: return "InvalidChar";
    case CodecError::InvalidUtf8: return "InvalidUtf8";
    case CodecError::InvalidOptionTag: return "InvalidOptionTag";
    case CodecError::InvalidValue: return "InvalidValue";
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new one lacks a case.
  return "InvalidValue";
}

// Seven bits a byte, lowest first, with the high bit set on all but the last: 300 becomes AC 02,
// and 0 is a single zero byte.
void WireWriter::varint(UInt128 v) {
  while (v >= 0x80) {
    u8(static_cast<std::uint8_t>(v) | 0x80);
    v >>= 7;
  }
  u8(static_cast<std::uint8_t>(v));
}

void WireWriter::zigzag(Int128 v) { varint(zigzag_of(v)); }

void WireWriter::f32(float v) { put_le(bytes_, std::bit_cast<std::uint32_t>(v)); }

void WireWriter::f64(double v) { put_le(bytes_, std::bit_cast<std::uint64_t>(v)); }

void WireWriter::bytes(std::span<const std::uint8_t> data) {
  varint(data.size());
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

Status WireWriter::text(std::string_view text, std::string_view what) {
  // Checked before the length goes out, so a refused text leaves the buffer as it was.
  if (!unicode::valid_utf8(text)) return Error::format("{} is not valid UTF-8", what);
  bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return ok_status();
}

Status WireWriter::character(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return Error::format("U+{:X} is not a Unicode scalar value", static_cast<std::uint32_t>(c));
  return text(unicode::to_utf8(c), "a char");
}

void WireReader::fail(CodecError kind) {
  // Keeps the first cause; errors that merely follow from it are dropped.
  if (failed_) return;
  failed_ = true;
  error_ = kind;
  pos_ = input_.size();
}

std::span<const std::uint8_t> WireReader::take(std::uint64_t n) {
  if (failed_) return {};
  // Compared in 64 bits before the casts to size_t, so a huge length cannot wrap. The result is a
  // view into the input, not a copy, and n = 0 gives an empty view without failing.
  if (n > remaining()) {
    fail(CodecError::InputEnded);
    return {};
  }
  auto out = input_.subspan(pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return out;
}

std::uint8_t WireReader::u8() {
  auto b = take(1);
  return b.empty() ? 0 : b[0];
}

// `last_max` bounds the final permitted byte. A 16-bit value needs 7 + 7 + 2 bits, hence 3 bytes
// and a last_max of 3.
UInt128 WireReader::varint(int max_bytes, std::uint8_t last_max) {
  UInt128 value = 0;
  for (int i = 0; i < max_bytes; ++i) {
    auto b = take(1);
    if (b.empty()) return 0;
    // One comparison catches both a value too large and a continuation bit on the last byte.
    if (i == max_bytes - 1 && b[0] > last_max) {
      fail(CodecError::VarintTooLong);
      return 0;
    }
    value |= static_cast<UInt128>(b[0] & 0x7F) << (7 * i);
    if (!(b[0] & 0x80)) return value;
  }
  return value;  // not reached: the last byte has no high bit
}

// The narrowing fits: the largest u16, 65535, maps to -32768.
std::int16_t WireReader::i16() { return static_cast<std::int16_t>(unzigzag(u16())); }
std::int32_t WireReader::i32() { return static_cast<std::int32_t>(unzigzag(u32())); }
std::int64_t WireReader::i64() { return static_cast<std::int64_t>(unzigzag(u64())); }
Int128 WireReader::i128() { return unzigzag(u128()); }

float WireReader::f32() { return std::bit_cast<float>(get_le<std::uint32_t>(take(4))); }

double WireReader::f64() { return std::bit_cast<double>(get_le<std::uint64_t>(take(8))); }

bool WireReader::boolean() {
  std::uint8_t b = u8();
  if (b > 1) fail(CodecError::InvalidBool);
  return b == 1;
}

std::string WireReader::text() {
  std::uint64_t n = u64();
  // If the input ends here the view is empty and the result is an empty string, with InputEnded
  // kept as the error.
  auto b = take(n);
  std::string_view view(reinterpret_cast<const char*>(b.data()), b.size());
  if (!unicode::valid_utf8(view)) {
    fail(CodecError::InvalidUtf8);
    return {};
  }
  return std::string(view);
}

// A char travels as a text of 1 to 4 bytes; only its first scalar value counts.
char32_t WireReader::character() {
  std::uint64_t n = u64();
  if (!ok()) return 0;
  if (n == 0 || n > 4) {
    fail(CodecError::InvalidChar);
    return 0;
  }
  auto b = take(n);
  if (!ok()) return 0;
  auto scalars = unicode::decode_utf8({reinterpret_cast<const char*>(b.data()), b.size()});
  if (!scalars) {
    fail(CodecError::InvalidChar);
    return 0;
  }
  // Present because n is at least 1 and decoding succeeded. A two-byte "ab" gives 'a'.
  return (*scalars)[0];
}

std::vector<std::uint8_t> WireReader::bytes() {
  auto b = take(u64());
  return {b.begin(), b.end()};
}

bool WireReader::option_tag() {
  std::uint8_t b = u8();
  if (b > 1) fail(CodecError::InvalidOptionTag);
  return b == 1;
}

std::uint32_t WireReader::variant_index(std::uint32_t count) {
  std::uint32_t index = u32();
  if (ok() && index >= count) fail(CodecError::InvalidValue);
  // A failure yields 0, which is also a valid index, so ok() has to be checked before acting on
  // it.
  return ok() ? index : 0;
}

}  // namespace velmor::ctl
