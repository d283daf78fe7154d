/*
 * Sends key events to navigate and checks the row selection, row offset and horizontal offset it
 * leaves on a TableView, then checks how toggle_layout switches between fit and scroll. Nothing is
 * drawn: the tests write into the view what a draw would have left there, such as rendered_rows,
 * column_starts and available_width. Most cases are table rows giving the state before, the key
 * and the state after. Some expected offsets lie past the end, because navigate leaves that cap to
 * the next draw.
 */
#include "tui/table_navigation.hpp"

#include <gtest/gtest.h>

#include "engine/sql_context.hpp"
#include "support/case_printer.hpp"
#include "tui/misc/width_calculators.hpp"

namespace velmor {
namespace {

using kit::KeyCode;
using kit::KeyEvent;
using kit::KeyModifiers;
using K = KeyCode::Kind;

// Builds a frame whose columns c0, c1 and so on all hold the row index; two columns give "SELECT i
// AS c0, i AS c1". The context is static, so all calls share one engine. A failed query fails the
// test and yields an empty frame instead of dereferencing the error.
engine::Frame rows_frame(std::size_t rows, std::size_t columns = 1) {
  static engine::SqlContext ctx;
  std::string sql = "SELECT ";
  for (std::size_t c = 0; c < columns; ++c) sql += (c ? ", i AS c" : "i AS c") + std::to_string(c);
  auto r = ctx.query(sql + " FROM range(" + std::to_string(rows) + ") t(i)");
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r : engine::Frame();
}

// The modifiers are bits, so a case can combine them, as in CTRL | SHIFT.
KeyEvent key(K k, std::uint8_t mods = KeyModifiers::NONE) { return KeyEvent{KeyCode(k), KeyModifiers(mods)}; }
KeyEvent ch(char32_t c, std::uint8_t mods = KeyModifiers::NONE) {
  return KeyEvent{KeyCode::character(c), KeyModifiers(mods)};
}

constexpr std::uint8_t SHIFT = KeyModifiers::SHIFT, CTRL = KeyModifiers::CONTROL, ALT = KeyModifiers::ALT;

// One key press on a view of the given rows: the state before, whether the key is consumed, and
// the state after.
struct RowCase {
  const char* name;
  std::size_t rows;
  std::optional<std::size_t> selected;
  std::size_t offset;
  // The number of rows the last draw showed, which is the page size for paging keys.
  std::size_t rendered;
  KeyEvent key;
  bool consumed;
  std::optional<std::size_t> want_selected;
  std::size_t want_offset;
};

using velmor::testing_support::PrintTo;

class RowKeys : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowKeys, MoveTheSelection) {
  const RowCase& c = GetParam();
  TableView v = new_tab_view(rows_frame(c.rows));
  // Replaces the selection of row 0 that a new view starts with; nullopt means no row is selected.
  v.selected_row = c.selected;
  v.offset = c.offset;
  v.rendered_rows = c.rendered;
  EXPECT_EQ(navigate(v, c.key), c.consumed);
  EXPECT_EQ(v.selected_row, c.want_selected);
  EXPECT_EQ(v.offset, c.want_offset);
}

const std::optional<std::size_t> NO = std::nullopt;

// Single steps leave the offset alone, since the next draw scrolls the selection into view. Paging
// moves both by rendered_rows: 50 + 30 = 80 and 40 + 30 = 70. Half a page rounds down: 31 / 2 =
// 15, so 50 becomes 65. The selection is clamped to the last row but the offset is not: from 80
// and 70 a page gives 99 and 100. A stale selection of 9 in 5 rows lands on 4, and an empty view
// stays at 0 yet still consumes the key.
INSTANTIATE_TEST_SUITE_P(
    Navigation, RowKeys,
    ::testing::Values(RowCase{"up_at_top_stays", 5, 0, 0, 3, key(K::Up), true, 0, 0},
                      RowCase{"k_moves_up", 5, 3, 0, 3, ch('k'), true, 2, 0},
                      RowCase{"ctrl_p_moves_up", 5, 3, 0, 3, ch('p', CTRL), true, 2, 0},
                      RowCase{"up_without_selection_goes_last", 5, NO, 0, 3, key(K::Up), true, 4, 0},
                      RowCase{"down_at_bottom_stays", 5, 4, 0, 3, key(K::Down), true, 4, 0},
                      RowCase{"j_moves_down", 5, 1, 0, 3, ch('j'), true, 2, 0},
                      RowCase{"ctrl_n_moves_down", 5, 1, 0, 3, ch('n', CTRL), true, 2, 0},
                      RowCase{"down_without_selection_goes_first", 5, NO, 0, 3, key(K::Down), true, 0, 0},
                      RowCase{"down_past_a_stale_selection", 5, 9, 0, 3, key(K::Down), true, 4, 0},
                      RowCase{"home", 5, 3, 0, 3, key(K::Home), true, 0, 0},
                      RowCase{"g", 5, 3, 0, 3, ch('g'), true, 0, 0},
                      RowCase{"end", 5, 0, 0, 3, key(K::End), true, 4, 0},
                      RowCase{"shift_g", 5, 0, 0, 3, ch('G', SHIFT), true, 4, 0},
                      RowCase{"g_without_shift_is_not_end", 5, 0, 0, 3, ch('G'), false, 0, 0},
                      RowCase{"empty_view_consumes_row_keys", 0, 0, 0, 3, key(K::Down), true, 0, 0},
                      RowCase{"empty_view_end", 0, 0, 0, 3, key(K::End), true, 0, 0},
                      RowCase{"page_down", 100, 50, 40, 30, key(K::PageDown), true, 80, 70},
                      RowCase{"page_down_at_the_end", 100, 80, 70, 30, ch('f', CTRL), true, 99, 100},
                      RowCase{"page_up", 100, 50, 40, 30, key(K::PageUp), true, 20, 10},
                      RowCase{"page_up_floors_at_zero", 100, 10, 5, 30, ch('b', CTRL), true, 0, 0},
                      RowCase{"page_without_selection_does_nothing", 100, NO, 40, 30, key(K::PageDown), true, NO, 40},
                      RowCase{"half_page_down", 100, 50, 40, 31, ch('d', CTRL), true, 65, 55},
                      RowCase{"half_page_up", 100, 50, 40, 31, ch('u', CTRL), true, 35, 25},
                      RowCase{"page_down_on_empty_view", 0, 0, 0, 30, key(K::PageDown), true, 0, 0},
                      RowCase{"ctrl_shift_up_is_not_navigation", 5, 3, 0, 3, key(K::Up, CTRL | SHIFT), false, 3, 0},
                      RowCase{"alt_up_is_not_navigation", 5, 3, 0, 3, key(K::Up, ALT), false, 3, 0},
                      RowCase{"alt_j_is_not_navigation", 5, 3, 0, 3, ch('j', ALT), false, 3, 0},
                      RowCase{"other_keys_fall_through", 5, 3, 0, 3, ch('q'), false, 3, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The parameterized suite runs as Navigation/RowKeys, so a plain TEST may reuse the name. A TEST_F
// on the class RowKeys would mix two fixtures in this suite and fail.
TEST(RowKeys, ReleaseIsNotHandled) {
  TableView v = new_tab_view(rows_frame(5));
  // The same key as the Down cases above, with just its kind changed, so the kind alone decides
  // that it is refused.
  KeyEvent release = key(K::Down);
  release.kind = kit::KeyEventKind::Release;
  EXPECT_FALSE(navigate(v, release));
  EXPECT_EQ(v.selected_row, std::size_t(0));
}

// A horizontal key pressed at offset x. There is no consumed field because each case expects the
// key to be consumed.
struct ScrollCase {
  const char* name;
  std::size_t x;
  KeyEvent key;
  std::size_t want_x;
};

class HorizontalKeys : public ::testing::TestWithParam<ScrollCase> {};

// Columns start at 0, 7 and 12; the total width is 16.
TEST_P(HorizontalKeys, MoveTheOffset) {
  const ScrollCase& c = GetParam();
  TableView v = new_tab_view(rows_frame(3, 3));
  // Set by hand, as no draw has measured the columns. The last entry is the total width and not a
  // column, and it still serves as a stop for w.
  v.column_starts = {0, 7, 12, 16};
  v.layout = ColumnLayout::scroll(c.x);
  EXPECT_TRUE(navigate(v, c.key));
  EXPECT_EQ(v.layout, ColumnLayout::scroll(c.want_x));
}

// b goes to the nearest start left of the offset and w to the nearest one right of it: from 9 they
// reach 7 and 12, and from 7 b reaches 0. From 12, w stops at the total width 16 and stays there.
// Single steps to the right have no such stop, so 16 becomes 17 until a draw caps it.
INSTANTIATE_TEST_SUITE_P(
    Navigation, HorizontalKeys,
    ::testing::Values(ScrollCase{"b_inside_a_column", 9, ch('b'), 7}, ScrollCase{"w_inside_a_column", 9, ch('w'), 12},
                      ScrollCase{"b_at_a_column_start", 7, ch('b'), 0}, ScrollCase{"b_at_zero", 0, ch('b'), 0},
                      ScrollCase{"alt_b", 9, ch('b', ALT), 7}, ScrollCase{"alt_left", 12, key(K::Left, ALT), 7},
                      ScrollCase{"w_from_the_last_column", 12, ch('w'), 16},
                      ScrollCase{"w_at_the_total_width", 16, ch('w'), 16}, ScrollCase{"alt_f", 0, ch('f', ALT), 7},
                      ScrollCase{"alt_right", 7, key(K::Right, ALT), 12}, ScrollCase{"dollar", 3, ch('$'), 16},
                      ScrollCase{"underscore", 9, ch('_'), 0},
                      ScrollCase{"underscore_with_shift", 9, ch('_', SHIFT), 0}, ScrollCase{"left", 9, key(K::Left), 8},
                      ScrollCase{"h_floors_at_zero", 0, ch('h'), 0},
                      ScrollCase{"right_has_no_upper_bound_here", 16, key(K::Right), 17},
                      ScrollCase{"l", 0, ch('l'), 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(HorizontalKeys, FitLayoutConsumesAndIgnoresThem) {
  TableView v = new_tab_view(rows_frame(3, 3));
  v.layout = ColumnLayout::fit();
  // The keys are consumed though nothing moves, so in fit layout they don't fall through to
  // another handler.
  for (auto k : {ch('h'), ch('l'), ch('w'), ch('b'), ch('$'), ch('_'), key(K::Left), key(K::Right, ALT)}) {
    EXPECT_TRUE(navigate(v, k));
    EXPECT_EQ(v.layout, ColumnLayout::fit());
  }
}

TEST(HorizontalKeys, ColumnMovesOnAViewWithoutColumns) {
  // A default frame has no columns, so there is no start to jump to, and both directions drop the
  // offset from 5 to 0.
  TableView v = new_tab_view(engine::Frame());
  v.layout = ColumnLayout::scroll(5);
  EXPECT_TRUE(navigate(v, ch('w')));
  EXPECT_EQ(v.layout.horizontal_offset, 0u);
  // Set again because the first key has already reset the offset.
  v.layout = ColumnLayout::scroll(5);
  EXPECT_TRUE(navigate(v, ch('b')));
  EXPECT_EQ(v.layout.horizontal_offset, 0u);
}

TEST(LayoutToggle, FitOnlyWhenTheColumnsFitTheLastDraw) {
  TableView v = new_tab_view(rows_frame(1, 10));
  v.available_width = 20;  // 10 columns need 10 + 2 * 9 = 28 cells
  toggle_layout(v);
  EXPECT_FALSE(v.layout.is_fit());
  // Exactly the needed width is enough: the limit is inclusive.
  v.available_width = 28;
  toggle_layout(v);
  EXPECT_TRUE(v.layout.is_fit());
  toggle_layout(v);
  // Leaving fit starts at the left edge.
  EXPECT_EQ(v.layout, ColumnLayout::scroll(0));
}

}  // namespace
}  // namespace velmor
