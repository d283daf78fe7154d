#pragma once
// UTF-8 decoding that never fails: every invalid byte decodes as U+FFFD and takes one byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/unicode.hpp"

namespace velmor::kit {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct Decoded {
  char32_t code_point = 0;
  std::uint8_t length = 0;  // bytes taken; 1 for an invalid byte, 0 only at the end of the text
  bool valid = true;
};

// The scalar value starting at byte `pos`.
Decoded decode_utf8_slow(std::string_view text, std::size_t pos);
inline Decoded decode_utf8(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {0, 0, false};
  auto b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) return {b, 1, true};
  return decode_utf8_slow(text, pos);
}

using unicode::append_utf8;

// Number of scalar values; an invalid byte counts as one.
std::size_t char_count(std::string_view text);

// Byte offset of scalar value number `index` (the text's size when it has fewer).
std::size_t byte_offset_of_char(std::string_view text, std::size_t index);

// C0 controls, DEL and C1 controls: never sent to the terminal as they are.
constexpr bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace velmor::kit
