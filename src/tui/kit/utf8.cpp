/*
 * Decodes multi-byte UTF-8 sequences and converts between byte offsets and character counts. Both
 * counting functions skip ASCII runs whole and step over the rest with decode_utf8, so an invalid
 * byte counts as one character in each.
 */
#include "tui/kit/utf8.hpp"

#include <algorithm>

#include "util/unicode.hpp"

namespace velmor::kit {

// Needs `pos` inside the text. A failure takes one byte, so decoding resumes at the very next one.
Decoded decode_utf8_slow(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  unsigned char b = s[pos];
  const Decoded bad{REPLACEMENT_CHARACTER, 1, false};
  int len;
  char32_t cp;
  char32_t min;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2, cp = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3, cp = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  if (pos + len > n) return bad;
  for (int i = 1; i < len; ++i) {
    unsigned char c = s[pos + i];
    if ((c & 0xC0) != 0x80) return bad;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past Unicode's end: E0 80 80 decodes to 0, below
  // the 0x800 a three-byte form must reach.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return bad;
  return {cp, std::uint8_t(len), true};
}

// Runs of ASCII, one character per byte, are passed a word at a time: a long text costs little per call.
std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t ascii = unicode::ascii_prefix_length(text.substr(i));
    count += ascii;
    i += ascii;
    if (i < text.size()) i += decode_utf8(text, i).length, ++count;
  }
  return count;
}

std::size_t byte_offset_of_char(std::string_view text, std::size_t index) {
  std::size_t i = 0;
  while (i < text.size() && index > 0) {
    // Looking at no more than `index` bytes avoids scanning a long ASCII run past the target.
    std::size_t ascii = std::min(index, unicode::ascii_prefix_length(text.substr(i, index)));
    i += ascii;
    index -= ascii;
    if (i < text.size() && index > 0) i += decode_utf8(text, i).length, --index;
  }
  return i;
}

}  // namespace velmor::kit
