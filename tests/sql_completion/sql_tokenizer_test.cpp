/*
 * Checks how SQL text is split into tokens, including white space and comments, and what remains
 * when splitting fails. Tokens are turned into short texts, so expected and actual lists can be
 * compared and read at a glance. Fixed cases cover values, failure positions and byte spans. A run
 * over random texts then checks that the spans leave no gap, whatever the input.
 */
#include "sql_completion/sql_tokenizer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/case_printer.hpp"

namespace velmor::sql_completion {
namespace {

using velmor::testing_support::PrintTo;

// One short text per token, so that a case reads like the statement it tokenises.
std::string describe(const SqlToken& t) {
  switch (t.kind) {
    case SqlTokenKind::Word:
      // The keyword is tested first because quoted words carry none: SELECT gives "kw:SELECT",
      // while the same word in double quotes falls through and shows its quote character before
      // the value.
      if (!t.keyword.empty()) return "kw:" + std::string(t.keyword);
      return t.quote ? std::string("q") + t.quote + ":" + t.value : "id:" + t.value;
    case SqlTokenKind::Number: return "num:" + t.value;
    case SqlTokenKind::String: return "str:" + t.value;
    case SqlTokenKind::Operator: return "op:" + t.value;
    case SqlTokenKind::Comma: return ",";
    case SqlTokenKind::LeftParen: return "(";
    case SqlTokenKind::RightParen: return ")";
    case SqlTokenKind::Period: return ".";
    case SqlTokenKind::Semicolon: return ";";
    case SqlTokenKind::Placeholder: return "ph:" + t.value;
    case SqlTokenKind::Whitespace: return t.comment ? "comment" : "ws";
  }
  // Reached only by a kind that has no case above; the question mark then shows up in the compared
  // lists.
  return "?";
}

std::vector<std::string> describe_all(const SqlTokens& tokens) {
  std::vector<std::string> out;
  for (const SqlToken& t : tokens.tokens) out.push_back(describe(t));
  return out;
}

struct TokenCase {
  const char* name;
  std::string text;
  // Values come without their quotes, and with doubled quotes reduced to one: 'it''s' is listed as
  // str:it's. Numbers keep their spelling, so 1.5E-3 and 0xFF stay as written. A line comment
  // includes its line break, which is why no white space token follows it.
  std::vector<std::string> tokens;
};

class TokenizeTest : public testing::TestWithParam<TokenCase> {};

// The error is checked apart from the tokens, because a failed run also returns the tokens it had
// found and could otherwise pass for a shorter text.
TEST_P(TokenizeTest, Tokens) {
  SqlTokens got = tokenize_sql(GetParam().text);
  EXPECT_FALSE(got.error) << got.error->message;
  EXPECT_EQ(describe_all(got), GetParam().tokens);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sql, TokenizeTest, testing::Values(
    TokenCase{"keywords_without_case", "sElEcT a FROM t",
              {"kw:SELECT", "ws", "id:a", "ws", "kw:FROM", "ws", "id:t"}},
    TokenCase{"column_like_words_are_identifiers", "name date value type",
              {"id:name", "ws", "id:date", "ws", "id:value", "ws", "id:type"}},
    TokenCase{"quoted_identifier_with_doubled_quotes", "\"first \"\"x\"\" name\".c",
              {"q\":first \"x\" name", ".", "id:c"}},
    TokenCase{"quoted_keyword_is_no_keyword", "\"select\" `from`", {"q\":select", "ws", "q`:from"}},
    TokenCase{"backticks_doubled", "`a``b`", {"q`:a`b"}},
    TokenCase{"string_with_doubled_apostrophe", "'it''s'", {"str:it's"}},
    TokenCase{"escape_string", "E'a\\'b' N'x'", {"str:a'b", "ws", "str:x"}},
    TokenCase{"numbers", "1 1.5 .5 1e10 1.5E-3 0xFF 7.",
              {"num:1", "ws", "num:1.5", "ws", "num:.5", "ws", "num:1e10", "ws", "num:1.5E-3", "ws", "num:0xFF",
               "ws", "num:7."}},
    TokenCase{"period_after_name_is_no_number", "t1.5", {"id:t1", ".", "num:5"}},
    TokenCase{"comparison_operators", "a<=b<>c!=d>=e==f<g>h=i",
              {"id:a", "op:<=", "id:b", "op:<>", "id:c", "op:!=", "id:d", "op:>=", "id:e", "op:==", "id:f", "op:<",
               "id:g", "op:>", "id:h", "op:=", "id:i"}},
    TokenCase{"other_operators", "a||b::int+c*d%e", {"id:a", "op:||", "id:b", "op:::", "id:int", "op:+", "id:c",
                                                   "op:*", "id:d", "op:%", "id:e"}},
    TokenCase{"punctuation", "f(a, b);", {"id:f", "(", "id:a", ",", "ws", "id:b", ")", ";"}},
    TokenCase{"line_comment", "a -- note\nb", {"id:a", "ws", "comment", "id:b"}},
    TokenCase{"line_comment_at_end", "a --", {"id:a", "ws", "comment"}},
    TokenCase{"nested_block_comment", "a/* x /* y */ z */b", {"id:a", "comment", "id:b"}},
    TokenCase{"minus_is_no_comment", "a - -1", {"id:a", "ws", "op:-", "ws", "op:-", "num:1"}},
    TokenCase{"placeholders", "? $1 $name $", {"ph:?", "ws", "ph:$1", "ws", "ph:$name", "ws", "op:$"}},
    TokenCase{"identifiers_beyond_ascii", "straße €uro naïve", {"id:straße", "ws", "id:€uro", "ws", "id:naïve"}},
    TokenCase{"white_space_beyond_ascii", "a\u00A0b\u3000c\u2028d", {"id:a", "ws", "id:b", "ws", "id:c", "ws", "id:d"}},
    TokenCase{"identifier_with_digits_and_dollar", "_x1$y", {"id:_x1$y"}},
    TokenCase{"empty", "", {}}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

struct FailureCase {
  const char* name;
  std::string text;
  std::vector<std::string> tokens_before;
  std::size_t position;
  std::string message;
};

class TokenizeFailureTest : public testing::TestWithParam<FailureCase> {};

// Tokens before the failure are kept, so a caller can still work with the part that was
// understood. The first check is an assertion because the lines after it read through the error.
TEST_P(TokenizeFailureTest, KeepsTheTokensBeforeTheFailure) {
  SqlTokens got = tokenize_sql(GetParam().text);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->position, GetParam().position);
  EXPECT_EQ(got.error->message, GetParam().message);
  EXPECT_EQ(describe_all(got), GetParam().tokens_before);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sql, TokenizeFailureTest, testing::Values(
    FailureCase{"unterminated_string", "SELECT 'ab", {"kw:SELECT", "ws"}, 7, "Unterminated string literal"},
    FailureCase{"unterminated_quoted_identifier", "a, \"b c", {"id:a", ",", "ws"}, 3,
                "Unterminated quoted identifier"},
    FailureCase{"string_ending_in_doubled_quote", "'a''", {}, 0, "Unterminated string literal"},
    FailureCase{"unterminated_block_comment", "a /* b /* c */", {"id:a", "ws"}, 2, "Unterminated block comment"},
    FailureCase{"control_character", "a \x01 b", {"id:a", "ws"}, 2, "Unexpected character in SQL text"}),
    [](const auto& p) { return std::string(p.param.name); });
// clang-format on

TEST(Tokenize, SpansAreBytesOfTheText) {
  // The tokens are é, a space, =, a space and 'x'. Since é takes two bytes, the first space is
  // byte 2 and = starts at 3; counting characters would put it at 2.
  SqlTokens got = tokenize_sql("é = 'x'");
  ASSERT_EQ(got.tokens.size(), 5u);
  EXPECT_EQ(got.tokens[0].begin, 0u);
  EXPECT_EQ(got.tokens[0].end, 2u);  // two bytes of é
  EXPECT_EQ(got.tokens[2].begin, 3u);
  EXPECT_EQ(got.tokens[2].end, 4u);
  EXPECT_EQ(got.tokens[4].begin, 5u);
  EXPECT_EQ(got.tokens[4].end, 8u);  // the quotes belong to the string
  EXPECT_EQ(got.tokens[4].quote, '\'');
}

// The lookup returns the upper-case spelling, or an empty text for a word that is no keyword. Only
// whole words count, so "wher" finds nothing.
TEST(Tokenize, KeywordLookup) {
  EXPECT_EQ(sql_keyword("where"), "WHERE");
  EXPECT_EQ(sql_keyword("Current_Timestamp"), "CURRENT_TIMESTAMP");
  EXPECT_EQ(sql_keyword("wher"), "");
  EXPECT_EQ(sql_keyword("name"), "");
  // Full Unicode case folding would turn the long s into a plain s and so make this a keyword.
  EXPECT_EQ(sql_keyword("ſelect"), "");  // only ASCII letters fold
  EXPECT_EQ(sql_keyword(""), "");
}

// Whatever the bytes, the tokens lie end to end from the start of the text up to the failure or the end.
TEST(Tokenize, TokensCoverTheTextUpToTheFailure) {
  // Pieces that open, close or escape something meet here in random order, next to a byte that is
  // invalid in UTF-8, a control character and white space beyond ASCII, so unfinished and mixed-up
  // constructs come up often.
  const std::string pieces[] = {"a", "SELECT", " ",  "'", "\"", "`", "--", "/*",   "*/",   "\n",     "1.5", ".",
                                ",", "(",      "<=", "!", "$",  "?", "é",  "\xff", "\x01", "\u00a0", "E'",  "\\"};
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Joins 0 to 11 pieces; with 0 the text is empty and must give no tokens.
    for (int i = 0, n = int(rng() % 12); i < n; ++i) text += pieces[rng() % std::size(pieces)];
    SqlTokens got = tokenize_sql(text);
    std::size_t at = 0;
    for (const SqlToken& t : got.tokens) {
      ASSERT_EQ(t.begin, at) << text;
      // An empty token would pass the check above without moving forward, so each must cover at
      // least one byte.
      ASSERT_GT(t.end, t.begin) << text;
      at = t.end;
    }
    // With an error, the last token must end exactly where the failure is reported. If the very
    // first token fails, there are no tokens and both sides are 0.
    EXPECT_EQ(at, got.error ? got.error->position : text.size()) << text;
  }
}

}  // namespace
}  // namespace velmor::sql_completion
