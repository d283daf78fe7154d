/*
 * Checks the logfmt reader at two levels: logfmt_pairs, which splits one line into key and value
 * pairs, and parse_logfmt, which turns a whole text into a table of sparse columns. The helpers
 * pairs_of and columns_of turn both results into plain strings that can be compared directly. The
 * table tests fix the rules for rows, key order and repeated keys, then the join of pieces parsed
 * apart and the limit on cells.
 */
#include "readers/logfmt_reader.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

using velmor::testing_support::PrintTo;

// key -> value per pair of one line, "null"-free: a pair's value is its text.
std::vector<std::pair<std::string, std::string>> pairs_of(std::string_view line) {
  // logfmt_pairs fills a vector handed in by the caller; its keys and values are copied into
  // strings before that vector goes away.
  std::vector<LogfmtPair> pairs;
  logfmt_pairs(line, pairs);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& p : pairs) {
    EXPECT_FALSE(is_null_cell(p.value));
    out.emplace_back(p.key, p.value);
  }
  return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct LineCase {
  const char* label;
  const char* line;
  Pairs pairs;
};

class LogfmtLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogfmtLine, Pairs) { EXPECT_EQ(pairs_of(GetParam().line), GetParam().pairs); }

// A quote that never closes drops its own pair and the rest of the line: the c=3 after the open
// quote is not reported. The first character of a token belongs to the key even when it is an
// equals sign, so =x=1 gives key =x, and == gives key = with empty text. Escapes stay as written;
// a backslash merely stops the next quote from closing the value. The literal with the wide space
// is split in two because the letter b is a hex digit and would otherwise extend the \x80 before
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogfmtLine,
    ::testing::Values(LineCase{"plain", "a=1 b=two", {{"a", "1"}, {"b", "two"}}},
                      LineCase{"empty_value", "key= x=1", {{"key", ""}, {"x", "1"}}},
                      LineCase{"empty_value_at_end", "key=", {{"key", ""}}},
                      LineCase{"equals_inside_value", "a=b=c", {{"a", "b=c"}}},
                      LineCase{"quotes_inside_unquoted_value", "a=x\"y", {{"a", "x\"y"}}},
                      LineCase{"quoted_space", "msg=\"hello world\" n=2", {{"msg", "hello world"}, {"n", "2"}}},
                      LineCase{"escapes_kept", R"(msg="say \"hi\"\\")", {{"msg", R"(say \"hi\"\\)"}}},
                      LineCase{"unterminated_quote_ends_line", "a=1 b=\"open c=3", {{"a", "1"}}},
                      LineCase{"backslash_at_end", "a=1 b=\"x\\", {{"a", "1"}}},
                      LineCase{"token_right_after_quote", "a=\"x\"b=2", {{"a", "x"}, {"b", "2"}}},
                      LineCase{"bare_words_skipped", "flag a=1 other b=2 last", {{"a", "1"}, {"b", "2"}}},
                      LineCase{"first_char_is_key_even_if_equals", "=x=1 ==", {{"=x", "1"}, {"=", ""}}},
                      LineCase{"unicode_white_space_separates",
                               "a=1\xE3\x80\x80"
                               "b=2\xC2\xA0",
                               {{"a", "1"}, {"b", "2"}}},
                      LineCase{"tabs_and_carriage_return", "\ta=1\t\tb=2\r", {{"a", "1"}, {"b", "2"}}},
                      LineCase{"repeated_key_both_reported", "k=1 k=2", {{"k", "1"}, {"k", "2"}}}),
    [](const auto& test) { return std::string(test.param.label); });

// Column -> cells, "null" for nulls.
std::map<std::string, std::vector<std::string>> columns_of(const LogfmtTable& table) {
  std::map<std::string, std::vector<std::string>> out;
  for (std::size_t k = 0; k < table.keys.size(); ++k) {
    // Each column lists just the rows that have its key, so the full height is filled with "null"
    // first and the listed rows are then written over it.
    std::vector<std::string> cells(table.height, "null");
    for (const auto& [row, value] : table.cells[k]) cells[row] = std::string(value);
    out[std::string(table.keys[k])] = cells;
  }
  return out;
}

// The blank line in the middle is a row of nulls, while the final line feed starts no fourth row.
TEST(Logfmt, EveryLineKeepsItsRow) {
  auto table = parse_logfmt("a=1\n\nb=2\n");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->height, 3u);
  auto columns = columns_of(*table);
  EXPECT_EQ(columns["a"], (std::vector<std::string>{"1", "null", "null"}));
  EXPECT_EQ(columns["b"], (std::vector<std::string>{"null", "null", "2"}));
}

// Also shows that the carriage return before a line feed stays out of the value.
TEST(Logfmt, LaterValueOfAKeyOnALineWins) {
  auto table = parse_logfmt("k=1 k=2\r\nk=3\r\n");
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(columns_of(*table)["k"], (std::vector<std::string>{"2", "3"}));
}

TEST(Logfmt, KeysInFirstSeenOrderCaseSensitive) {
  auto table = parse_logfmt("a=1 b=2\nb=3 a=4\nc=5\nA=6 b=7\nz=8 a=9");
  ASSERT_TRUE(table.ok());
  std::vector<std::string> keys(table->keys.begin(), table->keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "A", "z"}));
  EXPECT_EQ(table->height, 5u);
  EXPECT_EQ(columns_of(*table)["a"], (std::vector<std::string>{"1", "4", "null", "null", "9"}));
}

TEST(Logfmt, PiecesParsedApartKeepLinesAndKeyOrder) {
  // Far more than one piece: keys first met in later pieces come after the earlier ones, rows stay in order.
  std::string text;
  const int lines = 300000;
  for (int i = 0; i < lines; ++i) {
    text += "n=" + std::to_string(i) + " pad=xxxxxxxxxxxxxxxxxx";
    if (i == 250000) text += " late=yes";
    if (i == 5) text += " early=1";
    // Both kinds of line end alternate, so a piece can meet either of them.
    text += i % 2 ? "\r\n" : "\n";
  }
  // 2 << 22 is 8388608 bytes, two pieces of 4 MiB; the text comes to about 9.6 million bytes and
  // so reaches into a third.
  ASSERT_GT(text.size(), std::size_t{2} << 22);  // three pieces
  auto table = parse_logfmt(text);
  ASSERT_TRUE(table.ok());
  std::vector<std::string> keys(table->keys.begin(), table->keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"n", "pad", "early", "late"}));
  EXPECT_EQ(table->height, static_cast<std::size_t>(lines));
  const auto& n = table->cells[0];
  ASSERT_EQ(n.size(), static_cast<std::size_t>(lines));
  // A stride of 997 checks 301 rows instead of 300000 and, being odd, lands on both kinds of line
  // end in turn.
  for (std::size_t r = 0; r < n.size(); r += 997) {
    EXPECT_EQ(n[r].first, r);
    EXPECT_EQ(n[r].second, std::to_string(r));
  }
  ASSERT_EQ(table->cells[3].size(), 1u);
  // The row is counted from the start of the whole text, not from the start of the piece that
  // holds it.
  EXPECT_EQ(table->cells[3][0].first, 250000u);
}

// Lines become rows only once some key exists: blank lines and bare words alone give height 0.
TEST(Logfmt, NoKeysNoColumnsNoRows) {
  for (const char* text : {"", "\n\n", "just some words\nmore"}) {
    auto table = parse_logfmt(text);
    ASSERT_TRUE(table.ok());
    EXPECT_TRUE(table->keys.empty());
    EXPECT_EQ(table->height, 0u);
  }
}

TEST(Logfmt, ANewKeyOnEveryLineOfAHugeLogFails) {
  std::string text;
  // The text holds just 20000 pairs, but 20000 keys over 20000 rows would make 400 million cells,
  // nearly all of them null.
  for (int i = 0; i < 20000; ++i) text += "k" + std::to_string(i) + "=1\n";
  auto table = parse_logfmt(text);
  ASSERT_FALSE(table.ok());
  EXPECT_NE(table.error().message().find("too many cells"), std::string::npos);
}

}  // namespace
}  // namespace velmor::readers
