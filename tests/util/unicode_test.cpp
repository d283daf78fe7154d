/*
 * Checks the UTF-8 helpers on literal byte strings: validation, the ASCII prefix, white space and
 * trimming, decoding, encoding and repair. Text is spelled as hex bytes wherever its exact
 * encoding, or the way it is broken, decides the result.
 */
#include "util/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmor::unicode {
namespace {

TEST(Unicode, ValidUtf8) {
  EXPECT_TRUE(valid_utf8(""));
  EXPECT_TRUE(valid_utf8("plain ascii that is longer than sixteen bytes"));
  EXPECT_TRUE(valid_utf8("Jos\xC3\xA9 \xE6\x9D\xB1 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(valid_utf8("\xC3"));              // cut off
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  // Sixteen plain bytes come first, so a scan that skips ASCII in blocks must still look at the
  // byte after them.
  EXPECT_FALSE(valid_utf8("abcdefghijklmnop\xFF"));
  EXPECT_FALSE(valid_utf8("\x80"));
}

TEST(Unicode, AsciiPrefixLengthAcrossWords) {
  EXPECT_EQ(ascii_prefix_length(""), 0u);
  EXPECT_EQ(ascii_prefix_length("abc"), 3u);
  EXPECT_EQ(ascii_prefix_length("\xC3\xA9"), 0u);
  for (std::size_t at = 0; at < 20; ++at) {  // the first non-ASCII byte inside or after each word
    // The text grows to 23 bytes with the first non-ASCII byte at index at. With at = 8, for
    // instance, it opens the second eight-byte word.
    std::string text(20, 'x');
    text.insert(at, "\xE6\x9D\xB1");
    EXPECT_EQ(ascii_prefix_length(text), at) << at;
  }
}

TEST(Unicode, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  // Zero-width characters and the byte-order mark are invisible but lack the property, so they
  // must not count as space.
  for (char32_t c : {U'a', U'\u200B', U'\uFEFF', U'\u180E', U'\u0000', U'\u001F', U'\u2060'})
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
}

TEST(Unicode, TrimRemovesMultiByteWhiteSpace) {
  EXPECT_EQ(trim_white_space("\xC2\xA0 x y\xE3\x80\x80\t"), "x y");
  EXPECT_EQ(trim_white_space("\xE2\x80\xAF"), "");
  EXPECT_EQ(trim_white_space("\xEF\xBB\xBFx"), "\xEF\xBB\xBFx");  // a byte-order mark is no white space
  EXPECT_EQ(trim_white_space("\xC3\xA9"), "\xC3\xA9");            // é ends in a byte that is not white space
  EXPECT_EQ(trim_white_space(""), "");
  // E2 80 with a byte that continues nothing would read as U+2000 if decoded loosely.
  const std::string_view malformed("\xE2\x80\x00x", 4);
  // The view has an explicit length because the bytes include a NUL. Malformed input must come
  // back unchanged.
  EXPECT_EQ(trim_white_space(malformed), malformed);
}

TEST(Unicode, CharactersAndEncoding) {
  EXPECT_EQ(count_chars("Jos\xC3\xA9"), 4u);
  std::string s = "\xF0\x9F\x98\x80x";
  std::size_t i = 0;
  // next_char moves the index past the character it read, here by all four bytes of the emoji.
  EXPECT_EQ(next_char(s, i), U'\U0001F600');
  EXPECT_EQ(i, 4u);
  std::string out;
  append_utf8(out, U'\u00E9');
  // A surrogate has no UTF-8 form, so U+FFFD is written in its place.
  append_utf8(out, 0xD800);
  EXPECT_EQ(out, "\xC3\xA9\xEF\xBF\xBD");
}

TEST(ReplaceInvalidUtf8, KeepsValidTextAndReplacesEachBadByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong form
  };
  for (const auto& c : cases) {
    // Replacement goes by byte, not by broken sequence: the cut E2 82 gives two U+FFFD.
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
    EXPECT_TRUE(valid_utf8(replace_invalid_utf8(c.in)));
  }
}

}  // namespace
}  // namespace velmor::unicode
