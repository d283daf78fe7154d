/*
 * Checks what a block draws and how much room it leaves inside. The tests set up a Block and
 * either draw it into a small buffer, to compare with a picture written as lines of text, or ask
 * inner for the remaining rectangle. Title placement runs as a table of cases on one 12 by 3
 * block; styles and very small areas have their own tests.
 */
#include "tui/kit/block.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "kit_test_support.hpp"
#include "support/case_printer.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

Block rounded() {
  Block b = Block::bordered();
  b.border_set = BorderSet::rounded();
  return b;
}

TEST(Block, RoundedBordersAllSides) {
  // clang-format off
  EXPECT_EQ(render(rounded(), 5, 3), Buffer::with_lines({
      "╭───╮",
      "│   │",
      "╰───╯"}));
  // clang-format on
}

TEST(Block, CustomSetAndSomeSides) {
  Block b;
  b.borders = Borders::LEFT | Borders::RIGHT | Borders::BOTTOM;
  // The first two glyphs don't show in the picture: with no top border there are no top corners,
  // and the sides run up to row 0. That is also why the inner area starts at row 0 and loses just
  // one row, at the bottom.
  b.border_set = BorderSet{"├", "┤", "╰", "╯", "│", "│", "─", "─"};
  // clang-format off
  EXPECT_EQ(render(b, 4, 2), Buffer::with_lines({
      "│  │",
      "╰──╯"}));
  // clang-format on
  EXPECT_EQ(b.inner(Rect(0, 0, 4, 2)), Rect(1, 0, 2, 1));
}

// block_alignment applies to titles whose line has no alignment of its own. The expected list
// needs three rows, because the test indexes it by row.
struct TitleCase {
  const char* name;
  std::vector<Title> titles;
  Alignment block_alignment;
  std::vector<std::string> expected;
};
using velmor::testing_support::PrintTo;

class BlockTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(BlockTitles, PlacesTitles) {
  Block b = rounded();
  b.titles = GetParam().titles;
  b.title_alignment = GetParam().block_alignment;
  // Twelve columns leave ten between the corners. A centred " ab " has 6 to spare, 3 on each side;
  // " k " has 7, and the odd one goes to the right. A centred title of 12 loses one character at
  // each end.
  Buffer buf = render(b, 12, 3);
  for (std::uint16_t y = 0; y < 3; ++y) EXPECT_EQ(row_text(buf, y), GetParam().expected[y]) << "row " << y;
}

// Leaves the position unset, so the block's default decides, and the cases expect that to be the
// top.
Title top(Line l) { return {std::move(l), std::nullopt}; }
Title bottom(Line l) { return {std::move(l), TitlePosition::Bottom}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockTitles,
    ::testing::Values(
        TitleCase{
            "left_after_corner", {top(" ab ")}, Alignment::Left, {"╭ ab ──────╮", "│          │", "╰──────────╯"}},
        TitleCase{"centred", {top(" ab ")}, Alignment::Center, {"╭─── ab ───╮", "│          │", "╰──────────╯"}},
        TitleCase{"right", {top("ab")}, Alignment::Right, {"╭────────ab╮", "│          │", "╰──────────╯"}},
        TitleCase{"own_alignment_wins",
                  {top(Line("ab").align(Alignment::Right))},
                  Alignment::Left,
                  {"╭────────ab╮", "│          │", "╰──────────╯"}},
        TitleCase{"several_left_one_space_apart",
                  {top("ab"), top("cd")},
                  Alignment::Left,
                  {"╭ab cd─────╮", "│          │", "╰──────────╯"}},
        TitleCase{"left_and_right",
                  {top("ab"), top(Line("cd").align(Alignment::Right))},
                  Alignment::Left,
                  {"╭ab──────cd╮", "│          │", "╰──────────╯"}},
        TitleCase{"bottom_centred",
                  {top("t"), bottom(Line(" k ").align(Alignment::Center))},
                  Alignment::Left,
                  {"╭t─────────╮", "│          │", "╰─── k ────╯"}},
        TitleCase{
            "empty_title_text_padded", {top("  ")}, Alignment::Left, {"╭  ────────╮", "│          │", "╰──────────╯"}},
        TitleCase{"too_wide_centred_loses_both_ends",
                  {top(Line("0123456789AB").align(Alignment::Center))},
                  Alignment::Left,
                  {"╭123456789A╮", "│          │", "╰──────────╯"}},
        TitleCase{"too_wide_left_keeps_start",
                  {top("0123456789AB")},
                  Alignment::Left,
                  {"╭0123456789╮", "│          │", "╰──────────╯"}}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Block, StylesLayer) {
  Block b = Block::bordered();
  b.style = bg(BLUE);
  b.border_style = fg(RED);
  b.add_title("t");
  b.title_style = mod(Modifier::BOLD);
  Buffer buf = render(b, 4, 3);
  Buffer expected = Buffer::with_lines({"┌t─┐", "│  │", "└──┘"});
  // Painted in the order the layers must have: block style everywhere, border style on the edges,
  // title style on the title. Each patches the one below, so the "t" ends up bold, red and on
  // blue.
  expected.set_style(expected.area(), bg(BLUE));
  for (Rect r : {Rect(0, 0, 4, 1), Rect(0, 2, 4, 1), Rect(0, 1, 1, 1), Rect(3, 1, 1, 1)})
    expected.set_style(r, fg(RED));
  expected.set_style(Rect(1, 0, 1, 1), mod(Modifier::BOLD));
  EXPECT_EQ(buf, expected);
}

TEST(Block, InnerWithPaddingAndTitlesWithoutBorders) {
  Block b = Block::bordered();
  b.padding = Padding{1, 2, 0, 0};
  // The borders leave 8 by 3 at (1, 1); padding of 1 on the left and 2 on the right makes that 5
  // wide, starting at column 2.
  EXPECT_EQ(b.inner(Rect(0, 0, 10, 5)), Rect(2, 1, 5, 3));
  Block t;
  t.add_title("x");
  // A title takes up the top row even without a border there.
  EXPECT_EQ(t.inner(Rect(0, 0, 10, 5)), Rect(0, 1, 10, 4));
  // Two borders need more than one cell, so the size stops at 0 and doesn't wrap round below it.
  EXPECT_EQ(Block::bordered().inner(Rect(0, 0, 1, 1)), Rect(1, 1, 0, 0));
  EXPECT_TRUE(Block::bordered().inner(Rect(0, 0, 0, 0)).is_empty());
}

TEST(Block, SmallAreas) {
  EXPECT_EQ(render(rounded(), 1, 1), Buffer::with_lines({"╭"}));
  // clang-format off
  EXPECT_EQ(render(rounded(), 2, 2), Buffer::with_lines({
      "╭╮",
      "╰╯"}));
  // clang-format on
  Buffer buf = blank(3, 3);
  // An empty rectangle in the middle of the buffer must leave the cells around it alone.
  rounded().render(Rect(1, 1, 0, 0), buf);
  EXPECT_EQ(buf, blank(3, 3));
  Block titled = rounded();
  titled.add_title("abc");
  EXPECT_EQ(render(titled, 1, 1), Buffer::with_lines({"╭"}));  // no room between the corners for the title
  // In a single row the top edge wins over the bottom one, and the title is cut to the one cell
  // between the corners.
  EXPECT_EQ(render(titled, 3, 1), Buffer::with_lines({"╭a╮"}));
}

}  // namespace
}  // namespace velmor::kit
