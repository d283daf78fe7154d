#pragma once
// UTF-8 text as sequences of Unicode scalar values, and the White_Space property. Everything that counts,
// trims or splits text by characters goes through these, never through bytes or display cells.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::unicode {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool valid_utf8(std::string_view bytes);

// The scalar values of `text`, or none when it is not well-formed UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

// The byte length of the well-formed scalar that starts at `pos` (1 to 4), or 0 when the bytes there are no
// well-formed sequence.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// `text` with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Bytes of the sequence that starts with `lead` (1 for ASCII and for stray continuation bytes).
inline std::size_t sequence_length(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The scalar value at byte `i` of valid UTF-8; `i` moves past it.
char32_t next_char(std::string_view text, std::size_t& i);

// The White_Space property: tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// Bytes of the white-space character at byte `i`, or 0 when the character there is none (or malformed).
std::size_t non_ascii_white_space_at(std::string_view text, std::size_t i);
inline std::size_t white_space_at(std::string_view text, std::size_t i) {
  auto c = static_cast<unsigned char>(text[i]);
  if (c < 0x80) return (c == 0x20 || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
  return non_ascii_white_space_at(text, i);
}

// Whether every byte is ASCII (so characters are bytes).
bool is_ascii(std::string_view text);
// Whether the text is one line of ASCII: no byte above 127 and no line feed.
bool is_one_ascii_line(std::string_view text);
// The same test eight bytes at a time, for callers that read the words themselves: a word's marks have a high bit
// set where a byte is above 127 or a line feed (a zero byte after XOR with line feeds). Marks may be ORed together
// over many words and tested once.
inline std::uint64_t not_one_ascii_line_marks(std::uint64_t word) {
  constexpr std::uint64_t ONES = 0x0101010101010101ull;
  std::uint64_t feeds = word ^ (ONES * '\n');
  return word | ((feeds - ONES) & ~feeds);
}
inline bool marks_one_ascii_line(std::uint64_t marks) { return (marks & 0x8080808080808080ull) == 0; }
// The length of the run of ASCII bytes the text starts with, read a word at a time.
std::size_t ascii_prefix_length(std::string_view text);
// Bytes of the white-space character that ends at byte `end` (exclusive), or 0.
std::size_t white_space_before(std::string_view text, std::size_t end);

// Without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

// The number of scalar values of valid UTF-8.
std::size_t count_chars(std::string_view text);

// Appends the UTF-8 form of a scalar value (a surrogate or a value above U+10FFFF becomes U+FFFD).
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(char32_t c);

}  // namespace velmor::unicode
