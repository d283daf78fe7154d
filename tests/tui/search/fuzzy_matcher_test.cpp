/*
 * Checks fuzzy matching from several sides: exact scores, the order of two texts for one query,
 * buffer reuse, use from two threads, and acceptance compared with a simple reference walk. The
 * parameterised tests take their tables through fuzzy(), which builds a matcher and a scratch for
 * one call. The score table changes with any bonus or penalty, while the order table states
 * ranking rules that can hold across such changes. The buffer and thread tests call score()
 * directly, because there the scratch or the matcher has to outlive a single call.
 */
#include "tui/search/fuzzy_matcher.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/case_printer.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::search {
namespace {

using velmor::testing_support::PrintTo;

// Starts from an empty scratch each time, so no case can depend on buffers left by another. An
// empty optional means no match; a score of 0 is still a match, so EXPECT_TRUE on the result tests
// for a match, not for a positive score.
std::optional<std::int64_t> fuzzy(std::string_view query, std::string_view text) {
  FuzzyScratch scratch;
  return FuzzyMatcher(query).score(text, scratch);
}

struct ScoreCase {
  // Becomes part of the test's name, so it must be unique within the table and use just letters,
  // digits and underscores.
  const char* name;
  std::string query;
  std::string text;
  // std::nullopt stands for no match and differs from 0, which is what an empty query scores on
  // any of the texts listed.
  std::optional<std::int64_t> score;
};

class FuzzyScoreTest : public testing::TestWithParam<ScoreCase> {};

TEST_P(FuzzyScoreTest, Score) { EXPECT_EQ(fuzzy(GetParam().query, GetParam().text), GetParam().score); }

// Worked by hand from the defaults: 16 a match, bonuses 8 head, 7 break, 6 camel, 4 consecutive, the first
// character's bonus twice, gaps -3 then -1 a character, -2 a letter matched in the other case.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Defaults, FuzzyScoreTest, testing::Values(
    ScoreCase{"whole_word_from_the_start", "abc", "abc", 80},           // 16+16, 16+8 carried, 16+8 carried
    ScoreCase{"head_after_white_space", "ab", "a b", 53},               // 32, gap -3, 16+8
    ScoreCase{"one_skipped", "ac", "abc", 45},                          // 32, -3, 16
    ScoreCase{"two_skipped", "ad", "abcd", 44},                         // 32, -3-1, 16
    ScoreCase{"inside_a_word", "b", "ab", 16},
    ScoreCase{"camel_hump_other_case", "b", "aB", 26},                  // 16+12-2
    ScoreCase{"digits_after_letters", "12", "a12", 50},                 // 16+12, 16+6 carried
    ScoreCase{"best_alignment_not_the_leftmost", "ab", "a_ab", 53},     // a after _ (30) then b: 30+16+7
    ScoreCase{"word_start_later_in_the_text", "bar", "foo bar", 80},
    ScoreCase{"break_later_in_the_text", "bar", "foo_bar", 76},
    ScoreCase{"mid_word", "bar", "foobar", 56},
    ScoreCase{"after_a_letter_beyond_ascii", "bar", "öbar", 56},
    ScoreCase{"after_a_symbol_beyond_ascii", "bar", "€bar", 76},
    ScoreCase{"query_beyond_ascii_other_case", "ü", "xÜ", 26},
    ScoreCase{"query_beyond_ascii_head", "äb", "ä b", 53},
    ScoreCase{"upper_case_query_beyond_ascii_ignores_case", "Ü", "ü", 30},
    ScoreCase{"empty_query", "", "anything", 0},
    ScoreCase{"empty_query_empty_text", "", "", 0},
    ScoreCase{"out_of_order", "abc", "acb", std::nullopt},
    ScoreCase{"text_too_short", "abc", "ab", std::nullopt},
    ScoreCase{"empty_text", "a", "", std::nullopt},
    ScoreCase{"smart_case_upper_query", "Foo", "foo", std::nullopt},
    ScoreCase{"smart_case_upper_query_matches_its_case", "Foo", "a Foo", 80},
    ScoreCase{"smart_case_lower_query", "foo", "a FOO", 74},           // 30, 16-2+8, 16-2+8
    ScoreCase{"no_folding_across_ascii", "k", "\u212A", std::nullopt},  // the Kelvin sign is no k
    ScoreCase{"only_a_letter_and_its_upper_case", "å", "\u212B", std::nullopt},  // nor the Angstrom sign å
    ScoreCase{"upper_case_beyond_ascii", "å", "Å", 30},
    ScoreCase{"digit_then_letter_in_the_other_case", "1a", "1A", 54}),  // 32, 16-2+8 carried
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

struct OrderCase {
  const char* name;
  std::string query;
  // Both texts have to match the query; the test stops at a pair where one does not. For "bar" the
  // score table gives 80 in "foo bar", 76 in "foo_bar" and 56 in "foobar", which is the order
  // expected here.
  std::string better;
  std::string worse;
};

class FuzzyOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(FuzzyOrderTest, BetterScoresHigher) {
  const OrderCase& c = GetParam();
  auto better = fuzzy(c.query, c.better);
  auto worse = fuzzy(c.query, c.worse);
  // Has to be fatal, since the next line dereferences both optionals.
  ASSERT_TRUE(better && worse);
  EXPECT_GT(*better, *worse) << c.better << " vs " << c.worse;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rules, FuzzyOrderTest, testing::Values(
    OrderCase{"word_start_beats_mid_word", "bar", "foo bar", "foobar"},
    OrderCase{"break_beats_mid_word", "bar", "foo_bar", "foobar"},
    OrderCase{"word_start_beats_break", "bar", "foo bar", "foo-bar"},
    OrderCase{"break_beats_camel_hump", "B", "a_B", "aB"},
    OrderCase{"camel_hump_beats_mid_word", "fb", "fooBar", "foobar"},
    OrderCase{"consecutive_beats_scattered", "abc", "abcx", "axbxc"},
    OrderCase{"run_at_a_word_start_beats_scattered_breaks", "abc", "xx abc", "a_b_c"},
    OrderCase{"short_gap_beats_long_gap", "ab", "a-b", "a--b"},
    OrderCase{"same_case_beats_other_case", "foo", "x foo", "x FOO"},
    OrderCase{"initials_beat_letters_inside_words", "gc", "get_column", "magic"},
    OrderCase{"path_segment_beats_inside", "main", "src/main.cpp", "src/domain.cpp"}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST(FuzzyMatcher, SmartCase) {
  EXPECT_FALSE(FuzzyMatcher("foo bar").case_sensitive());
  EXPECT_FALSE(FuzzyMatcher("ümlaut É").case_sensitive());  // only ASCII capitals switch it on
  EXPECT_TRUE(FuzzyMatcher("fooBar").case_sensitive());
  EXPECT_TRUE(fuzzy("foo", "FOO"));
  EXPECT_FALSE(fuzzy("FOO", "foo"));
  EXPECT_TRUE(fuzzy("FOO", "xFyOzO"));
  // The capitals F and O are found, but the second O of the query has nothing left to match: the
  // middle o is lower case, and an upper-case query does not fold.
  EXPECT_FALSE(fuzzy("FOO", "xFyozO"));
}

TEST(FuzzyMatcher, LongTextsAndQueries) {
  std::string text(5000, 'x');
  text += "needle";
  text += std::string(5000, 'y');
  // Compared with "xneedle" and not "needle", because in the long text the word also follows a
  // letter. That gives 16 for the n and 5 times 16+4 for the rest, 116 in all; at the head of a
  // text it would be 32 + 5*24 = 152.
  EXPECT_EQ(fuzzy("needle", text), fuzzy("needle", "xneedle"));  // leading and trailing text cost nothing
  // The last character found from the end of a long text, in either of its cases.
  const std::string tail(40, 'y');
  // Each pair differs only in the tail of 40 y, which must not change the score. The gap of 30
  // costs 3+29, so this pair scores 32-32+16 = 16; the upper-case letters below add 6 for the hump
  // and lose 2 for the case, which makes 20.
  EXPECT_EQ(fuzzy("aü", "a" + std::string(30, 'x') + "ü" + tail), fuzzy("aü", "a" + std::string(30, 'x') + "ü"));
  EXPECT_EQ(fuzzy("aü", "a" + std::string(30, 'x') + "Ü" + tail), fuzzy("aü", "a" + std::string(30, 'x') + "Ü"));
  EXPECT_EQ(fuzzy("ab", "a" + std::string(30, 'x') + "B" + tail), fuzzy("ab", "a" + std::string(30, 'x') + "B"));
  // The query needs 300 characters in order, so 400 are enough and 299 are one too few.
  std::string query(300, 'a');
  EXPECT_TRUE(fuzzy(query, std::string(400, 'a')));
  EXPECT_FALSE(fuzzy(query, std::string(299, 'a')));
}

TEST(FuzzyMatcher, InvalidBytesAreCharactersOfTheirOwn) {
  // The literal is split because a hex escape takes every hex digit that follows, and b is one.
  // The stray byte then counts as a skipped character between a and b.
  EXPECT_TRUE(fuzzy("ab",
                    "a\xff"
                    "b"));
  // 0xC3 opens a two-byte sequence, but the a after it is no continuation byte. It must not be
  // swallowed with the broken sequence, or the query would lose its first letter.
  EXPECT_TRUE(fuzzy("ab",
                    "\xc3"
                    "ab"));
  // In UTF-8 é is C3 A9, so the text holds the first byte of the query's character but not the
  // character.
  EXPECT_FALSE(fuzzy("é", "\xc3"));
}

// A warmed-up scratch keeps its buffers: scoring allocates nothing, also for another, shorter query.
TEST(FuzzyMatcher, ReusesItsBuffers) {
  FuzzyScratch scratch;
  // Warms the scratch up with six characters; the addresses taken next are the reference for the
  // rest of the test.
  ASSERT_TRUE(FuzzyMatcher("abcdef").score("abcdef", scratch));
  const void* match = scratch.match.data();
  const void* gap = scratch.gap.data();
  const void* run = scratch.run.data();
  FuzzyMatcher shorter("abc");
  // Far longer than the warm-up text, so a buffer that grew with the length of the text would have
  // to move and show another address.
  const std::string long_text = std::string(3000, 'a') + "bc";
  for (std::string_view text : {std::string_view("abc"), std::string_view("a b c"), std::string_view("cba"),
                                std::string_view(), std::string_view(long_text)})
    (void)shorter.score(text, scratch);
  EXPECT_EQ(scratch.match.data(), match);
  EXPECT_EQ(scratch.gap.data(), gap);
  EXPECT_EQ(scratch.run.data(), run);
}

// One matcher serves two score() calls at once, without a scratch passed in. Each thread writes
// its own optional, and both are read after the joins, so the test itself shares nothing but the
// matcher.
TEST(FuzzyMatcher, SharedAcrossThreads) {
  FuzzyMatcher matcher("bar");
  std::optional<std::int64_t> a, b;
  std::thread t1([&] { a = matcher.score("foo bar"); });
  std::thread t2([&] { b = matcher.score("foobar"); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, 80);
  EXPECT_EQ(b, 56);
}

// The byte searches that turn texts away (word at a time, library calls, short loops, from either end) agree with
// a plain character walk: a query without capitals matches exactly the texts holding its characters in order,
// ASCII letters in either case.
TEST(FuzzyMatcher, AcceptsExactlyTheTextsHoldingTheQueryInOrder) {
  const std::vector<std::string> alphabet = {"a", "b", "A", "B", " ", "_", "é", "É", "x"};
  // The fixed seed makes a failing round come back on the next run; the query and text printed
  // with it are enough to replay it alone.
  std::mt19937 rng(11);
  auto random_text = [&](std::size_t max_chars) {
    std::string t;
    // n is drawn once, in the initialiser, and lies between 0 and max_chars - 1, so empty texts
    // occur as well.
    for (std::size_t i = 0, n = rng() % max_chars; i < n; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
  };
  // Folds just the capitals in the alphabet above; a new non-ASCII capital there needs a case
  // here. Only the text is folded, since the queries are built from lower-case characters.
  auto folded = [](char32_t c) -> char32_t {
    if (c >= 'A' && c <= 'Z') return c + 32;
    return c == U'É' ? U'é' : c;
  };
  // Taking the first possible character each time is enough to decide whether the query occurs in
  // order. It says nothing about the best alignment, so the test compares acceptance and not
  // scores.
  auto in_order = [&](std::u32string_view text, std::u32string_view query) {
    std::size_t q = 0;
    for (char32_t c : text)
      if (q < query.size() && folded(c) == query[q]) ++q;
    return q == query.size();
  };
  auto decode = [](std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
      kit::Decoded d = kit::decode_utf8(s, i);
      out += d.code_point;
      i += d.length;
    }
    return out;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string query;
    for (std::size_t i = 0, n = 1 + rng() % 4; i < n; ++i)
      query += std::vector<std::string>{"a", "b", "é", "_"}[rng() % 4];
    // Even rounds use texts of up to 11 characters, odd rounds of up to 59, so short and long
    // inputs are both covered.
    std::string text = random_text(round % 2 ? 60 : 12);
    bool expected = in_order(decode(text), decode(query));
    EXPECT_EQ(fuzzy(query, text).has_value(), expected) << '"' << query << "\" in \"" << text << '"';
  }
}

}  // namespace
}  // namespace velmor::search
