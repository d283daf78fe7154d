/*
 * Checks the themed building blocks of the interface: bordered blocks, titles, hint lines, span
 * lists and selectable lists. Most tests put the test theme in force, render into a small buffer
 * and compare whole rows of text, then look at single cells for colours and modifiers that the
 * text cannot show.
 */
#include "tui/widgets/themed.hpp"

#include <gtest/gtest.h>

#include "support/test_theme.hpp"
#include "tui/kit/buffer.hpp"

namespace velmor {
namespace {

using kit::Buffer;
using kit::Rect;
using testing_support::TestThemeScope;

// Joins the symbols of one row, from the area's left edge up to but not including its right edge.
std::string row_of(const Buffer& b, std::uint16_t y) {
  std::string s;
  for (std::uint16_t x = b.area().left(); x < b.area().right(); ++x) s += b.cell({x, y})->symbol();
  return s;
}

const kit::Color CYAN = kit::Color::named(kit::Color::Kind::Cyan);
const kit::Color MAGENTA = kit::Color::named(kit::Color::Kind::Magenta);

TEST(ThemedBlock, RoundedBordersInTheBlockStyle) {
  TestThemeScope theme;
  Buffer buf(Rect(0, 0, 6, 3));
  themed_block().render(buf.area(), buf);
  EXPECT_EQ(row_of(buf, 0), "╭────╮");
  EXPECT_EQ(row_of(buf, 1), "│    │");
  EXPECT_EQ(row_of(buf, 2), "╰────╯");
  // The inner cells count too: the block's style covers its whole area, not just the border.
  for (std::uint16_t y = 0; y < 3; ++y)
    for (std::uint16_t x = 0; x < 6; ++x) EXPECT_EQ(buf.cell({x, y})->fg, CYAN) << x << "," << y;
}

TEST(ThemedBlock, TitlePaddedWithOneSpaceEachSide) {
  TestThemeScope theme;
  Buffer buf(Rect(0, 0, 9, 2));
  titled_block("ab").render(buf.area(), buf);
  // Corner, " ab " with its padding, three dashes and the other corner make up the 9 columns.
  EXPECT_EQ(row_of(buf, 0), "╭ ab ───╮");
  Buffer empty(Rect(0, 0, 6, 2));
  titled_block("").render(empty.area(), empty);
  // An empty title keeps both padding spaces, which leaves a gap in the border.
  EXPECT_EQ(row_of(empty, 0), "╭  ──╮");
}

TEST(HintLine, PiecesAndSeparators) {
  TestThemeScope theme;
  EXPECT_TRUE(hint_line({}).spans.empty());
  EXPECT_EQ(hint_line({{"Close", "Backspace"}}).plain(), " Close  Backspace ");
  // Label and key are each padded with a space on both sides, and one more space separates the
  // pairs: three between "a" and "B".
  EXPECT_EQ(hint_line({{"A", "a"}, {"B", "b"}, {"C", "c"}}).plain(), " A  a   B  b   C  c ");
  auto line = hint_line({{"A", "a"}, {"B", "b"}});
  // Label, key, separator, label, key: no separator follows the last pair.
  ASSERT_EQ(line.spans.size(), 5u);
  EXPECT_EQ(line.spans[0].style.fg, MAGENTA);
  EXPECT_FALSE(line.spans[0].style.add_modifier.contains(kit::Modifier::REVERSED));
  EXPECT_TRUE(line.spans[1].style.add_modifier.contains(kit::Modifier::REVERSED));
  // The separator has no style, so the reversed look of one key does not run on towards the next
  // label.
  EXPECT_EQ(line.spans[2].style, kit::Style());
}

TEST(HintLine, CentredOnTheBottomBorderAndCutAtBothEnds) {
  TestThemeScope theme;
  Buffer buf(Rect(0, 0, 16, 2));
  auto block = themed_block();
  block.add_title(hint_line({{"Go", "g"}}), kit::TitlePosition::Bottom);
  block.render(buf.area(), buf);
  // The hint takes 7 of the 14 columns between the corners. The odd spare column goes to the
  // right: 3 dashes before it, 4 after.
  EXPECT_EQ(row_of(buf, 1), "╰─── Go  g ────╯");
  // Column 8 is the padding space before "g": it belongs to the key and is reversed with it.
  EXPECT_TRUE(buf.cell({8, 1})->modifier.contains(kit::Modifier::REVERSED));

  Buffer narrow(Rect(0, 0, 5, 1));
  hint_line({{"Go", "g"}}).render(narrow.area(), narrow);
  // Seven columns in an area of five lose one at each end, here just the padding.
  EXPECT_EQ(row_of(narrow, 0), "Go  g");
}

TEST(StyledSpans, OneLinePerList) {
  // The empty inner list still yields a line of its own, so line numbers match the positions in
  // the outer list.
  auto text = styled_spans({{kit::Span("a", testing_support::fg(CYAN)), kit::Span("b")}, {}, {kit::Span("c")}});
  ASSERT_EQ(text.lines.size(), 3u);
  EXPECT_EQ(text.lines[0].plain(), "ab");
  EXPECT_EQ(text.lines[1].plain(), "");
  EXPECT_EQ(text.lines[0].style, kit::Style());
  EXPECT_FALSE(text.alignment.has_value());
}

TEST(ThemedList, HighlightsTheSelectedItemWithoutASymbol) {
  TestThemeScope theme;
  auto list = themed_list({kit::ListItem(kit::Text("one")), kit::ListItem(kit::Text("two"))});
  Buffer buf(Rect(0, 0, 5, 2));
  kit::ListState state;
  // Selection counts from 0, so this is the second item.
  state.select(1);
  list.render(buf.area(), buf, state);
  EXPECT_EQ(row_of(buf, 0), "one  ");
  EXPECT_EQ(row_of(buf, 1), "two  ");
  EXPECT_EQ(buf.cell({0, 0})->fg, kit::Color::named(kit::Color::Kind::White));
  EXPECT_EQ(buf.cell({0, 1})->bg, kit::Color::named(kit::Color::Kind::Red));
  // The highlight runs to the edge of the area, past the three columns of "two".
  EXPECT_EQ(buf.cell({4, 1})->bg, kit::Color::named(kit::Color::Kind::Red));
}

}  // namespace
}  // namespace velmor
