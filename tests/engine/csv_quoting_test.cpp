/*
 * Checks the search for line breaks inside quoted CSV fields, and whether a text ends with a quote
 * still open. Short inputs in a table state both answers by hand; random inputs get theirs from
 * the small state machine in reference. Both kinds go through csv_quoting, which reads them in
 * pieces, and the random ones also through one QuoteTracker fed in a single call. The last test
 * reads a file through a descriptor.
 */
#include "engine/csv_quoting.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/case_printer.hpp"
#include "support/xorshift.hpp"

namespace velmor::engine {
namespace {

using velmor::testing_support::PrintTo;

// The label becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
struct QuotingCase {
  const char* label;
  std::string input;
  bool quoted_line_break;
  bool ends_inside_quotes;
  char separator = ',';
};

class Quoting : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(Quoting, FindsLineBreaksInsideQuotedFields) {
  const auto& p = GetParam();
  // Pieces of one byte upward: every start a line break allows is tried.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8} << 20}) {
    // The last size, 8 << 20 or 8388608 bytes, exceeds every input of the table, so the text is
    // then read whole.
    auto q = csv_quoting(ByteSource::memory(p.input), p.separator, '"', piece);
    EXPECT_EQ(q.quoted_line_break, p.quoted_line_break) << "pieces of " << piece;
    EXPECT_EQ(q.ends_inside_quotes, p.ends_inside_quotes) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Quoting,
    ::testing::Values(QuotingCase{"none", "a,b\n1,\"x\"\n", false, false},
                      QuotingCase{"line_feed", "a,b\n1,\"x\ny\"\n", true, false},
                      QuotingCase{"carriage_return", "a\n\"x\ry\"\n", true, false},
                      QuotingCase{"crlf_inside", "a\r\n\"x\r\ny\"\r\n", true, false},
                      QuotingCase{"in_the_header", "\"a\nb\",c\n1,2\n", true, false},
                      QuotingCase{"quote_inside_a_field_is_data", "a,b\n1,x\"y\n2,z\"\n", false, false},
                      // A quote that a naive count would pair with the field's opening quote.
                      QuotingCase{"after_a_quote_that_is_data", "a,b\nx\"y,\"p\nq\"\n", true, false},
                      QuotingCase{"one_blank_before_the_quote", "a,b\n1, \"x\ny\"\n", true, false},
                      QuotingCase{"two_blanks_make_it_data", "a,b\n1,  \"x\ny\"\n", false, false},
                      QuotingCase{"doubled_quote_then_break", "a\n\"x\"\"\ny\"\n", true, false},
                      QuotingCase{"doubled_quote_only", "a\n\"x\"\"y\"\n", false, false},
                      QuotingCase{"other_separator", "a;b\n1;\"x\ny\"\n", true, false, ';'},
                      QuotingCase{"after_a_foreign_separator", "a;b\n1;\"x\ny\"\n", false, false},
                      QuotingCase{"bom_then_quoted", "\xEF\xBB\xBF\"a\nb\"\n1\n", true, false},
                      QuotingCase{"open_at_the_end", "a\n1\n\"x\ny\n", true, true},
                      QuotingCase{"closed_then_open", "a\n\"x\ny\"\n\"z\nw", true, true},
                      QuotingCase{"reopened_and_closed", "a\n\"x\ny\"\n\"z\nw\"\n", true, false}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

// The rules written out byte by byte, for comparison with the tracker, which skips stretches and starts pieces
// after line breaks.
struct Reference {
  bool quoted_line_break = false;
  bool inside = false;
};

Reference reference(std::string_view text) {
  enum { Start, Blank, Plain, Quoted, Closed } s = Start;
  Reference r;
  for (char c : text) {
    bool line_break = c == '\n' || c == '\r';
    if (s == Quoted) {
      if (line_break) r.quoted_line_break = true;
      // A doubled quote needs no look-ahead: the first one closes the field here and the next, met
      // in Closed, opens it again, so a break after "x"" still counts as inside.
      if (c == '"') s = Closed;
    } else if (c == ',' || line_break) {
      s = Start;
    } else if (c == '"') {
      s = s == Plain ? Plain : Quoted;
    } else if (s != Closed) {
      // One blank before a quote is allowed: Start goes to Blank, and a quote there still opens
      // the field. A second blank goes to Plain, where quotes are data until the next separator or
      // line break.
      s = c == ' ' && s == Start ? Blank : Plain;
    }
  }
  r.inside = s == Quoted;
  return r;
}

TEST(Quoting, AgreesWithTheRulesOnRandomInputs) {
  testing_support::XorShift next(0x2545F4914F6CDD1DULL);
  // Mostly letters, so that the stretches between quotes are long enough to be skipped.
  const char alphabet[] = "aaaaaaaaaaaaaaaa,, \n\r\"";
  for (int round = 0; round < 2000; ++round) {
    std::string input(next() % 400, 'a');
    // sizeof counts the closing zero byte of the literal; taking one off keeps it out of the
    // input.
    for (auto& c : input) c = alphabet[next() % (sizeof alphabet - 1)];
    auto expected = reference(input);
    std::size_t piece = 1 + next() % 64;
    auto got = csv_quoting(ByteSource::memory(input), ',', '"', piece);
    ASSERT_EQ(got.quoted_line_break, expected.quoted_line_break) << input << " in pieces of " << piece;
    // csv_quoting is held to the open quote only when a quoted break was found; the tracker below
    // must agree in each round.
    if (expected.quoted_line_break) {
      ASSERT_EQ(got.ends_inside_quotes, expected.inside) << input;
    }
    QuoteTracker whole(',', '"');
    whole.feed(input);
    ASSERT_EQ(whole.saw_quoted_line_break(), expected.quoted_line_break) << input;
    ASSERT_EQ(whole.inside_quotes(), expected.inside) << input;
  }
}

TEST(Quoting, ReadsAFileInPieces) {
  auto path = std::filesystem::temp_directory_path() / ("velmor-quoting-" + std::to_string(::getpid()) + ".csv");
  std::string text = "a,b\n";
  // These rows make 88894 bytes, so pieces of 4096 cut the text more than twenty times and the
  // quoted break lies far beyond the first piece.
  for (int i = 0; i < 5000; ++i) text += std::to_string(i) + ",\"plain text\"\n";
  std::string with_break = text + "5000,\"two\nlines\"\n" + text;
  for (const auto& [bytes, expected] : {std::pair{text, false}, std::pair{with_break, true}}) {
    { std::ofstream(path, std::ios::binary) << bytes; }
    // The stream above ends with its statement, which flushes and closes the file before it is
    // opened for reading.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto q = csv_quoting(ByteSource::file(fd, bytes.size()), ',', '"', 4096);
    ::close(fd);
    EXPECT_EQ(q.quoted_line_break, expected);
    EXPECT_FALSE(q.ends_inside_quotes);
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace velmor::engine
