/*
 * Checks how text becomes rows of cells: splitting a string into lines, placing one line in a
 * width, and wrapping, scrolling and styling a paragraph. The drawing tests render into a blank
 * buffer, then compare either the text of its rows or the complete buffer, styles included. Two
 * suites are driven by tables, and the name of a case becomes part of its test's name, so it must
 * be unique within its table. Wrapped cases also ask for the line count, which has to agree with
 * the rows drawn.
 */
#include "tui/kit/text.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "kit_test_support.hpp"
#include "support/case_printer.hpp"
#include "tui/kit/paragraph.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

// A final line feed ends its line without opening another, so "a\n" has height 1, while the empty
// line between two feeds counts. Empty text still has one line. A carriage return is dropped only
// directly before a line feed.
TEST(Text, SplitsAtLineFeeds) {
  EXPECT_EQ(Text("").height(), 1u);
  EXPECT_EQ(Text("a\n").height(), 1u);
  EXPECT_EQ(Text("a\n\nb").height(), 3u);
  Text t("x\r\ny\rz");
  ASSERT_EQ(t.height(), 2u);
  EXPECT_EQ(t.lines[0].plain(), "x");
  EXPECT_EQ(t.lines[1].plain(), "y\rz");  // a lone carriage return stays, to be drawn as a placeholder
  // Width is in columns, not bytes: the second line is one character of 3 bytes but 2 columns.
  EXPECT_EQ(Text("ab\n\u6771").width(), 2u);
}

// The expected text includes the padding, so its columns add up to width.
struct LineCase {
  const char* name;
  Line line;
  std::uint16_t width;
  std::string expected;
};
using velmor::testing_support::PrintTo;

class LineRender : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRender, AlignsAndCuts) {
  const auto& c = GetParam();
  Buffer buf = blank(c.width, 1);
  c.line.render(buf.area(), buf);
  EXPECT_EQ(row_text(buf, 0), c.expected);
}

// Alignment decides which end of a too wide line is lost: six letters in 4 columns lose two at the
// right, two at the left or one on each side. Half a wide character is not drawn: right-aligned, 2
// + 2 + 1 = 5 columns lose one, and the remaining column of the first character becomes a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineRender,
    ::testing::Values(LineCase{"left", Line("abc"), 5, "abc  "},
                      LineCase{"right", Line("abc").align(Alignment::Right), 5, "  abc"},
                      LineCase{"centre_odd_spare_after", Line("ab").align(Alignment::Center), 5, " ab  "},
                      LineCase{"left_keeps_beginning", Line("abcdef"), 4, "abcd"},
                      LineCase{"right_keeps_end", Line("abcdef").align(Alignment::Right), 4, "cdef"},
                      LineCase{"centre_cuts_both_ends", Line("abcdef").align(Alignment::Center), 4, "bcde"},
                      LineCase{"right_cut_through_wide_cluster", Line("\u6771\u4eacx").align(Alignment::Right), 4,
                               " \u4eacx"},
                      LineCase{"left_cut_through_wide_cluster", Line("x\u6771\u4eac"), 4, "x\u6771 "},
                      LineCase{"spans_in_order", Line(std::vector<Span>{Span("ab"), Span("cd")}), 4, "abcd"},
                      LineCase{"zero_width_area", Line("abc"), 0, ""}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Line, StyleCoversTheRowAndSpansPatchIt) {
  Line line(std::vector<Span>{Span("a", fg(RED)), Span("b")}, bg(BLUE));
  Buffer buf = blank(3, 1);
  line.render(buf.area(), buf);
  Buffer expected = Buffer::with_lines({"ab "});
  expected.set_style(expected.area(), bg(BLUE));
  // Only the foreground is set, so the blue laid down before it has to survive under the "a".
  expected.set_style(Rect(0, 0, 1, 1), fg(RED));
  EXPECT_EQ(buf, expected);
}

struct WrapCase {
  const char* name;
  Text text;
  std::uint16_t width;
  bool trim;
  std::vector<std::string> expected;  // rows, as drawn, with trailing blanks kept
};

class ParagraphWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ParagraphWrap, WrapsAndCountsLines) {
  const auto& c = GetParam();
  Paragraph p(c.text);
  p.wrap = Wrap{c.trim};
  // One spare row, so that a line drawn too many becomes visible instead of being clipped.
  std::uint16_t height = std::uint16_t(c.expected.size() + 1);
  Buffer buf = blank(c.width, height);
  p.render(buf.area(), buf);
  for (std::uint16_t y = 0; y < c.expected.size(); ++y) EXPECT_EQ(row_text(buf, y), c.expected[y]) << "row " << y;
  EXPECT_EQ(row_text(buf, std::uint16_t(c.expected.size())), std::string(c.width, ' ')) << "extra row drawn";
  EXPECT_EQ(p.line_count(c.width), c.expected.size());
}

// A word longer than the row is split at the width, and its rest stays open for more: "abcdefgh"
// at 3 leaves "gh", but " ij" no longer fits beside it. Trimming also removes indentation, and
// text of nothing but blanks still takes a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParagraphWrap,
    ::testing::Values(WrapCase{"fits", Text("hello world"), 11, true, {"hello world"}},
                      WrapCase{"breaks_between_words", Text("hello world"), 8, true, {"hello   ", "world   "}},
                      WrapCase{"blank_at_break_dropped", Text("ab cd ef"), 5, true, {"ab cd", "ef   "}},
                      WrapCase{"long_word_split", Text("abcdefgh ij"), 3, true, {"abc", "def", "gh ", "ij "}},
                      WrapCase{"trim_drops_indentation", Text("   ab cd"), 4, true, {"ab  ", "cd  "}},
                      WrapCase{"no_trim_keeps_indentation", Text("  ab cd"), 5, false, {"  ab ", "cd   "}},
                      WrapCase{"line_breaks_kept", Text("a\n\nb"), 3, true, {"a  ", "   ", "b  "}},
                      WrapCase{"wide_clusters", Text("\u6771\u4eac \u6771"), 4, true, {"\u6771\u4eac", "\u6771  "}},
                      WrapCase{"wide_cluster_in_one_column_is_skipped", Text("a\u6771b"), 1, true, {"a", "b"}},
                      WrapCase{"only_blanks_give_one_empty_row", Text("     "), 3, true, {"   "}},
                      WrapCase{"one_column", Text("ab c"), 1, true, {"a", "b", "c"}},
                      WrapCase{"no_break_space_holds", Text("ab\u00a0cd ef"), 5, true, {"ab\u00a0cd", "ef   "}},
                      WrapCase{"controls_are_placeholders", Text("a\tb c"), 3, true, {"a\ufffdb", "c  "}}),
    [](const auto& c) { return std::string(c.param.name); });

// Each wrapped row is centred by itself: 7 columns of 9 leave one blank per side, 5 leave two.
TEST(Paragraph, CentredWrappedLines) {
  Paragraph p(Text("one two three").align(Alignment::Center));
  p.wrap = Wrap{true};
  Buffer buf = blank(9, 2);
  p.render(buf.area(), buf);
  EXPECT_EQ(buf, Buffer::with_lines({" one two ", "  three  "}));
}

TEST(Paragraph, LineCountIncludesTheBlockAndMatchesTheDrawing) {
  // A status box: at most 64 wide, as high as the wrapped text plus the borders.
  std::string message(70, 'x');
  message[30] = ' ';
  Paragraph p{Text(message)};
  p.wrap = Wrap{true};
  p.block = Block::bordered();
  EXPECT_EQ(p.line_width(), 72u);
  // The borders leave 62 columns. 30 + 1 + 39 = 70 does not fit, so the text breaks at its only
  // blank into two rows, and two border rows make 4.
  EXPECT_EQ(p.line_count(64), 4u);  // 30 x's, then 39 x's wrapped once more at 62
  // With no width at all not even the borders count.
  EXPECT_EQ(p.line_count(0), 0u);
  EXPECT_EQ(p.line_count(2), 2u);  // no room inside: the borders only
  Paragraph plain{Text("a\nb\nc")};
  EXPECT_EQ(plain.line_count(1), 3u);
}

// The vertical offset skips whole lines and the horizontal one skips columns in each line, so
// "xyz" moved by 2 leaves "z".
TEST(Paragraph, ScrollsAndCutsUnwrappedLines) {
  Paragraph p(Text("0123456\nabcdefg\nxyz"));
  p.scroll_y = 1;
  p.scroll_x = 2;
  Buffer buf = blank(4, 3);
  p.render(buf.area(), buf);
  EXPECT_EQ(buf, Buffer::with_lines({"cdef", "z   ", "    "}));
}

// The paragraph's blue fills the area, but the line's bold reaches only the cell with text. This
// differs from Line::render, where the line's style covers the row.
TEST(Paragraph, StylesLayer) {
  Paragraph p(Text(Line(std::vector<Span>{Span("a", fg(RED))}, mod(Modifier::BOLD))));
  p.style = bg(BLUE);
  Buffer buf = blank(2, 1);
  p.render(buf.area(), buf);
  Buffer expected = Buffer::with_lines({"a "});
  expected.set_style(expected.area(), bg(BLUE));
  expected.set_style(Rect(0, 0, 1, 1), Style().set_fg(RED).add(Modifier::BOLD));
  EXPECT_EQ(buf, expected);
}

// Either dimension being zero is enough, even with wrapping on and no column to put a word in.
TEST(Paragraph, ZeroSizeAreaDrawsNothing) {
  Paragraph p(Text("abc"));
  p.wrap = Wrap{};
  Buffer buf = blank(3, 1);
  p.render(Rect(0, 0, 0, 1), buf);
  p.render(Rect(0, 0, 3, 0), buf);
  EXPECT_EQ(buf, blank(3, 1));
}

}  // namespace
}  // namespace velmor::kit
