/*
 * Draws lists and tables into small buffers and compares them, text and styles, with buffers built
 * by hand. Drawing also changes the state passed to it: the selection is pulled into range and the
 * offset, the index of the first item or row shown, is moved until the selection is visible.
 * Several tests therefore draw only to read the state afterwards. A draw without a state shows no
 * selection.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "kit_test_support.hpp"
#include "support/case_printer.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/table.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

// Items are one row high and named from 'a' on. In ASCII this holds up to 30 items, the largest
// count used here, which ends at '~'; the next would be a control character.
List letters(std::size_t n) {
  std::vector<ListItem> items;
  for (std::size_t i = 0; i < n; ++i) items.emplace_back(Text(std::string(1, char('a' + i))));
  List l(std::move(items));
  l.highlight_style = mod(Modifier::REVERSED);
  return l;
}

// The state before drawing and the state that drawing must leave behind.
struct ListStateCase {
  const char* name;
  std::size_t items;
  std::uint16_t rows;
  std::optional<std::size_t> selected;
  std::size_t offset;
  std::optional<std::size_t> expected_selected;
  std::size_t expected_offset;
};
using velmor::testing_support::PrintTo;

class ListStateRules : public ::testing::TestWithParam<ListStateCase> {};

TEST_P(ListStateRules, SettleWhenDrawn) {
  const auto& c = GetParam();
  ListState state{c.selected, c.offset};
  render(letters(c.items), 3, c.rows, state);
  EXPECT_EQ(state.selected, c.expected_selected);
  EXPECT_EQ(state.offset, c.expected_offset);
}

// The offset moves no further than it must. With 3 rows and item 6 selected below the window, it
// becomes 6 - 3 + 1 = 4, so the item sits on the last row. The selection is corrected first: 9 in
// a list of 4 becomes 3, and from that follows offset 1. Without a selection the offset changes
// only if it lies past the last item.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListStateRules,
    ::testing::Values(ListStateCase{"empty_list_drops_selection", 0, 3, 2, 5, std::nullopt, 0},
                      ListStateCase{"selection_beyond_end_pulled_back", 4, 3, 9, 0, 3, 1},
                      ListStateCase{"below_window_becomes_last_row", 10, 3, 6, 0, 6, 4},
                      ListStateCase{"above_window_becomes_first_row", 10, 3, 2, 5, 2, 2},
                      ListStateCase{"inside_window_no_scroll", 10, 3, 5, 4, 5, 4},
                      ListStateCase{"no_selection_keeps_offset", 10, 3, std::nullopt, 4, std::nullopt, 4},
                      ListStateCase{"offset_beyond_end_pulled_back", 3, 3, std::nullopt, 7, std::nullopt, 2},
                      ListStateCase{"wrap_to_top_scrolls_back", 30, 21, 0, 9, 0, 0},
                      ListStateCase{"zero_rows", 5, 0, 3, 0, 3, 3}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(List, HighlightsTheSelectedRow) {
  ListState state{1, 0};
  Buffer buf = render(letters(3), 3, 3, state);
  Buffer expected = Buffer::with_lines({"a  ", "b  ", "c  "});
  // The highlight covers the full row width, the blank cells after the letter included.
  expected.set_style(Rect(0, 1, 3, 1), mod(Modifier::REVERSED));
  EXPECT_EQ(buf, expected);
}

TEST(List, HighlightSymbolReservesItsColumn) {
  List l = letters(2);
  l.highlight_symbol = "> ";
  ListState state{1, 0};
  Buffer buf = render(l, 4, 2, state);
  // While something is selected, the other rows are indented by the symbol's width too, so the
  // text stays in line.
  Buffer expected = Buffer::with_lines({"  a ", "> b "});
  expected.set_style(Rect(0, 1, 4, 1), mod(Modifier::REVERSED));
  EXPECT_EQ(buf, expected);
  // With no selection the symbol's column is not reserved and the text moves back to the left
  // edge.
  ListState none;
  EXPECT_EQ(render(l, 4, 2, none), Buffer::with_lines({"a   ", "b   "}));
}

TEST(List, ItemStylesAndMultiLineItems) {
  List l({ListItem(Text("a\nb"), fg(RED)), ListItem(Text("c"))});
  l.style = bg(BLUE);
  ListState state{1, 0};
  Buffer buf = render(l, 2, 2, state);  // the selected item needs the second item's start on screen
  // The offset counts items, not rows. The two items need 3 rows and only 2 exist, so the whole
  // first item scrolls away, its red style with it, and the last row stays blank.
  EXPECT_EQ(state.offset, 1u);
  Buffer expected = Buffer::with_lines({"c ", "  "});
  expected.set_style(expected.area(), bg(BLUE));
  EXPECT_EQ(buf, expected);
}

TEST(List, InBlockAndTooSmall) {
  List l = letters(2);
  l.block = Block::bordered();
  EXPECT_EQ(render(l, 3, 4), Buffer::with_lines({"┌─┐", "│a│", "│b│", "└─┘"}));
  // The border uses up all four cells, so the items get no room and must not draw over it.
  EXPECT_EQ(render(l, 2, 2), Buffer::with_lines({"┌┐", "└┘"}));
}

Table grid() {
  Row r1({TableCell(Text("apple")), TableCell(Text(Line("7").align(Alignment::Right)))}, fg(GREEN));
  Row r2({TableCell(Text("kiwi")), TableCell(Text(Line("12345").align(Alignment::Right)))});
  Table t;
  t.rows = {r1, r2};
  t.header = Row({TableCell(Text("name"), mod(Modifier::BOLD)), TableCell(Text(Line("n").align(Alignment::Right)))},
                 fg(YELLOW));
  // With the gap of 2 these take 11 columns, so a width of 12 fits them with one blank column at
  // the end.
  t.widths = {Constraint::length(5), Constraint::length(4)};
  t.column_spacing = 2;
  t.row_highlight_style = mod(Modifier::REVERSED);
  return t;
}

TEST(Table, ColumnsHeaderAndCutCells) {
  TableState state{1, 0};
  Buffer buf = render(grid(), 12, 3, state);
  // clang-format off
  Buffer expected = Buffer::with_lines({
      "name      n ",
      "apple     7 ",
      "kiwi   2345 "});  // a right-aligned cell wider than its column keeps its end
  // clang-format on
  expected.set_style(Rect(0, 0, 12, 1), fg(YELLOW));
  // Styles add up: the first header cell becomes bold and keeps the yellow painted just before.
  expected.set_style(Rect(0, 0, 5, 1), mod(Modifier::BOLD));
  expected.set_style(Rect(0, 1, 12, 1), fg(GREEN));
  expected.set_style(Rect(0, 2, 12, 1), mod(Modifier::REVERSED));
  EXPECT_EQ(buf, expected);
}

TEST(Table, SqueezedColumnsAndBodyScroll) {
  Table t = grid();
  TableState state{1, 0};
  Buffer buf = render(t, 7, 2, state);  // 9 + 2 asked, 7 given: widths squeezed, one body row
  // The header keeps the first row, which leaves one for the body, so the second table row can
  // only show at offset 1.
  EXPECT_EQ(state.offset, 1u);
  EXPECT_EQ(row_text(buf, 0), "nam   n");
  EXPECT_EQ(row_text(buf, 1), "kiw  45");  // 4 cells taken from 5 and 4 in proportion: 3 and 2
}

TEST(Table, SelectionRules) {
  Table t = grid();
  TableState beyond{8, 0};
  render(t, 12, 3, beyond);
  // Index 8 is past the two rows and falls back to the last one.
  EXPECT_EQ(beyond.selected, 1u);
  t.rows.clear();
  TableState empty{0, 3};
  render(t, 12, 3, empty);
  EXPECT_EQ(empty.selected, std::nullopt);
  EXPECT_EQ(empty.offset, 0u);
}

TEST(Table, HeaderOnlyInOneRowLeavesNoBodyRows) {
  TableState state{1, 0};
  Buffer buf = render(grid(), 12, 1, state);
  EXPECT_EQ(row_text(buf, 0), "name      n ");
  EXPECT_EQ(state.offset, 1u);  // with no body rows the offset follows the selection exactly
}

TEST(Table, EqualSharesWithoutWidthsAndHighlightSymbol) {
  Table t;
  t.rows = {Row({TableCell(Text("a")), TableCell(Text("b"))})};
  t.column_spacing = 0;
  t.highlight_symbol = ">";
  TableState state{0, 0};
  // The symbol takes one of the 5 columns and the other 4 are split 2 and 2. Without a state all 5
  // are shared, and the odd one goes to the first column.
  EXPECT_EQ(render(t, 5, 1, state), Buffer::with_lines({">a b "}));
  EXPECT_EQ(render(t, 5, 1), Buffer::with_lines({"a  b "}));
}

TEST(Table, ZeroSizeArea) {
  TableState state{0, 0};
  Buffer buf = blank(2, 2);
  // The area is empty but lies inside the buffer, so a stray header or highlight cell would show
  // up in the comparison.
  grid().render(Rect(1, 1, 0, 0), buf, state);
  EXPECT_EQ(buf, blank(2, 2));
}

}  // namespace
}  // namespace velmor::kit
