/*
 * Checks the basic text functions: cell widths, grapheme and word boundaries, case mapping,
 * character properties, truncation and UTF-8 decoding. Three units must be kept apart: boundaries
 * are byte offsets, widths are terminal cells, and character counts are code points. Malformed
 * bytes are ordinary input here, to be measured, counted or replaced.
 */
#include "tui/kit/unicode.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "support/case_printer.hpp"

namespace velmor::kit {
namespace {

struct WidthCase {
  const char* name;
  std::string text;
  std::size_t width;
};
using velmor::testing_support::PrintTo;

class DisplayWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidth, CountsCells) { EXPECT_EQ(display_width(GetParam().text), GetParam().width) << GetParam().text; }

// Width belongs to the cluster and is not the sum of its code points: the family of three emoji
// takes 2 cells, not 6, and a variation selector widens the heart from 1 to 2. Controls and
// undecodable bytes take one cell each. The strings with a NUL or other raw controls pass their
// length explicitly, since a NUL would otherwise end the text early.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayWidth,
    ::testing::Values(WidthCase{"empty", "", 0}, WidthCase{"ascii", "hello", 5},
                      WidthCase{"fullwidth_cjk", "\u6771\u4eac", 4},  // 東京
                      WidthCase{"ideographic_space", "\u3000", 2},
                      WidthCase{"combining_accent", "e\u0301", 1},  // é as e + U+0301
                      WidthCase{"combining_after_ascii_prefix", "abce\u0301", 4},
                      WidthCase{"lone_combining_mark", "\u0301", 0}, WidthCase{"zero_width_space", "a\u200bb", 2},
                      WidthCase{"emoji", "\U0001F600", 2}, WidthCase{"emoji_with_skin_tone", "\U0001F44D\U0001F3FD", 2},
                      WidthCase{"zwj_family", "\U0001F468\u200d\U0001F469\u200d\U0001F467", 2},
                      WidthCase{"flag", "\U0001F1E9\U0001F1EA", 2}, WidthCase{"text_heart_as_emoji", "\u2764\ufe0f", 2},
                      WidthCase{"text_heart", "\u2764", 1}, WidthCase{"tab_counts_one", "a\tb", 3},
                      WidthCase{"c0_controls", std::string("\x01\x1b\x7f", 3), 3},
                      WidthCase{"nul", std::string("a\0b", 3), 3}, WidthCase{"c1_control", "\u0085", 1},
                      WidthCase{"crlf_is_two_controls", "\r\n", 2}, WidthCase{"invalid_utf8_byte", "a\xffz", 3},
                      WidthCase{"truncated_utf8", "\xe6\x9d", 2}, WidthCase{"nerd_font_icon", "\U000F04E9", 1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Graphemes, ControlsStandAloneAndClustersStayWhole) {
  std::string text = "a\r\n\U0001F468\u200d\U0001F469e\u0301";
  std::vector<std::string> seen;
  GraphemeCursor cursor(text);
  for (Grapheme g; cursor.next(g);) seen.emplace_back(g.text);
  // Unicode's default rules keep a carriage return and line feed in one cluster. Here they are
  // separate, in agreement with the width of 2 for that pair.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "\r", "\n", "\U0001F468\u200d\U0001F469", "e\u0301"}));
  // Both ends are boundaries, so n clusters give n + 1 offsets, and empty text gives the single
  // offset 0.
  EXPECT_EQ(grapheme_boundaries("ab"), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(grapheme_boundaries(""), (std::vector<std::size_t>{0}));
}

TEST(Graphemes, FlagsPairUp) {
  // Three regional indicators: one flag and one lone indicator.
  std::string text = "\U0001F1E9\U0001F1EA\U0001F1EB";
  // Each indicator is 4 bytes long, so the pair ends at 8 and the lone one at 12.
  EXPECT_EQ(grapheme_boundaries(text), (std::vector<std::size_t>{0, 8, 12}));
}

TEST(WordBoundaries, FollowUax29) {
  std::string text = "abc, def";
  // Punctuation and blanks form segments of their own: "abc", ",", " " and "def". A segment is
  // therefore not necessarily a word.
  EXPECT_EQ(word_boundaries(text), (std::vector<std::size_t>{0, 3, 4, 5, 8}));
  EXPECT_EQ(word_boundaries(""), (std::vector<std::size_t>{0}));
  // Apostrophes and decimal points stay inside words; boundaries are byte offsets in UTF-8.
  EXPECT_EQ(word_boundaries("can't 3.5"), (std::vector<std::size_t>{0, 5, 6, 9}));
  // Each accented letter has 2 bytes, so the first word ends at 2 + 1 + 2 = 5.
  EXPECT_EQ(word_boundaries("\u00e9t\u00e9 x"), (std::vector<std::size_t>{0, 5, 6, 7}));
}

// Mapping can change the number of characters, so offsets into the input do not carry over to the
// result.
TEST(CaseMapping, IsFullUnicode) {
  EXPECT_EQ(to_lower("YES No"), "yes no");
  EXPECT_EQ(to_upper("stra\u00dfe"), "STRASSE");
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");  // İ lower-cases to two code points in the root locale
  EXPECT_EQ(to_lower("\xff"), "\ufffd");     // invalid input is repaired, not refused
}

TEST(Properties, MatchUnicode) {
  EXPECT_TRUE(is_numeric(U'7'));
  EXPECT_TRUE(is_numeric(U'\u00b2'));
  EXPECT_FALSE(is_numeric(U'a'));
  EXPECT_TRUE(is_alphabetic(U'\u00aa'));
  EXPECT_FALSE(is_alphabetic(U'\u00a9'));
  EXPECT_TRUE(is_white_space(U'\u3000'));
  EXPECT_TRUE(is_white_space(U'\t'));
  // The zero width space is not white space in Unicode, despite its name.
  EXPECT_FALSE(is_white_space(U'\u200b'));
  EXPECT_TRUE(is_uppercase(U'\u00c9'));
  EXPECT_FALSE(is_uppercase(U'\u00e9'));
}

// The limit is an upper bound: two wide characters need 4 cells, so a limit of 3 keeps one and
// gives a result of width 2. Passing true keeps the end of the text instead of the beginning.
TEST(Truncate, KeepsWholeClusters) {
  EXPECT_EQ(truncate_to_width("\u6771\u4eac", 3), "\u6771");
  EXPECT_EQ(truncate_to_width("abcdef", 3, true), "def");
  EXPECT_EQ(truncate_to_width("a\u6771", 2, true), "\u6771");
  EXPECT_EQ(truncate_to_width("\u6771a", 2, true), "a");
  EXPECT_EQ(truncate_to_width("abc", 0), "");
}

TEST(Utf8, DecodesLeniently) {
  EXPECT_EQ(char_count("a\u00e9\U0001F600"), 3u);
  EXPECT_EQ(char_count("\xff\xfe"), 2u);
  EXPECT_EQ(byte_offset_of_char("a\u00e9b", 2), 3u);
  // An index past the end gives the size of the text.
  EXPECT_EQ(byte_offset_of_char("ab", 9), 2u);
  // Long ASCII runs around other characters: 30 letters, an e with acute, 30 letters, a cut sequence, 3 letters.
  std::string long_text = std::string(30, 'a') + "\u00e9" + std::string(30, 'b') + "\xe6\x9d" + "ccc";
  // The cut sequence counts as two characters, one for each byte.
  EXPECT_EQ(char_count(long_text), 30u + 1 + 30 + 2 + 3);
  EXPECT_EQ(byte_offset_of_char(long_text, 30), 30u);
  // The accented letter is character 30 and fills bytes 30 and 31. From here on offsets run one
  // ahead of indexes, and the cut sequence adds no further shift because its bytes count singly.
  EXPECT_EQ(byte_offset_of_char(long_text, 31), 32u);
  EXPECT_EQ(byte_offset_of_char(long_text, 61), 62u);
  EXPECT_EQ(byte_offset_of_char(long_text, 63), 64u);
  EXPECT_EQ(byte_offset_of_char(long_text, 64), 65u);
  EXPECT_EQ(byte_offset_of_char(long_text, 99), long_text.size());
  EXPECT_EQ(unicode::replace_invalid_utf8("a\xc3"), "a\ufffd");
  EXPECT_EQ(unicode::replace_invalid_utf8("\xed\xa0\x80"), "\ufffd\ufffd\ufffd");  // an encoded surrogate is not valid
  std::string s;
  append_utf8(s, U'\U0001F600');
  EXPECT_EQ(s, "\U0001F600");
}

}  // namespace
}  // namespace velmor::kit
