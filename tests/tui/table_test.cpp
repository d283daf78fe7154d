/*
 * Draws a TableView into an in-memory buffer through render_table_block and compares the text and
 * single cell colours, then tests build_grid, the breadcrumb, the tab's areas and the inspector
 * panel directly. A draw also writes to the view: gutter width, rendered rows, available width,
 * clamped selection and capped offsets. Several tests therefore draw the same view repeatedly, and
 * their order of draws matters. The test theme numbers its colours by role and position, so ix(51)
 * is the header of column 1 and ix(101) the stripe of row 1.
 */
#include "tui/table.hpp"

#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "engine/sql_context.hpp"
#include "support/test_theme.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/misc/width_calculators.hpp"
#include "tui/widgets/breadcrumb.hpp"

namespace velmor {
namespace {

using kit::Buffer;
using kit::Rect;

// Runs the SQL in one context shared by all calls. A failure is reported with the statement and
// gives an empty frame, so the test goes on without dereferencing an error.
engine::Frame query(const std::string& sql) {
  static engine::SqlContext ctx;
  auto r = ctx.query(sql);
  EXPECT_TRUE(r.ok()) << sql << ": " << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : engine::Frame();
}

// Joins the cell symbols of each buffer row. The second cell of a wide character adds nothing, so
// a row with 東京 has two code points fewer than its neighbours at the same display width.
// Coordinates start at 0, so the buffer's area must too.
std::vector<std::string> rows_of(const Buffer& b) {
  std::vector<std::string> out;
  for (std::uint16_t y = 0; y < b.area().height; ++y) {
    std::string s;
    for (std::uint16_t x = 0; x < b.area().width; ++x) s += b.cell({x, y})->symbol();
    out.push_back(s);
  }
  return out;
}

// Draws into a new buffer, so nothing from an earlier draw remains, while changes to the view
// carry over. The border takes two columns and two rows and the header one row: a w by h block has
// w - 2 cells across and h - 3 data rows.
Buffer draw(TableView& v, std::uint16_t w, std::uint16_t h,
            std::vector<StepDescription> steps = {{StepKind::Table, "t"}}, bool highlight = true) {
  Buffer buf(Rect(0, 0, w, h));
  kit::Frame frame(buf, buf.area());
  render_table_block(v, steps, buf.area(), frame, highlight);
  return buf;
}

using kit::Color;
using testing_support::ix;

// RED marks the selected row, WHITE is the cell text and CYAN the border in the assertions below.
const Color RED = Color::named(Color::Kind::Red);
const Color WHITE = Color::named(Color::Kind::White);
const Color CYAN = Color::named(Color::Kind::Cyan);

// Row numbers on, Nerd Font off and the test theme for every test; the settings come back afterwards.
class Grid : public ::testing::Test {
protected:
  // These settings are process-wide, so each test starts from the same values whatever ran before
  // it.
  void SetUp() override {
    set_show_table_row_numbers(true);
    set_use_nerd_font(false);
    set_fp_precision(-1);
  }
  void TearDown() override {
    set_show_table_row_numbers(true);
    set_use_nerd_font(false);
    set_fp_precision(-1);
  }
  // As a member it is in force before SetUp and until after TearDown.
  testing_support::TestThemeScope theme_;
};

// Ids of one and two digits show right alignment; 東京 is two characters but four cells wide.
const char* const SMALL = "SELECT * FROM (VALUES (1, 'alpha'), (22, 'b'), (3, '東京')) t(id, name)";

// clang-format off
TEST_F(Grid, GutterHeaderRowsAndStatus) {
  TableView v = new_tab_view(query(SMALL));
  Buffer b = draw(v, 30, 7);
  EXPECT_EQ(rows_of(b), (std::vector<std::string>{
      "╭────────────────────────────╮",
      "│     id  name               │",
      "│  1   1  alpha              │",
      "│  2  22  b                  │",
      "│  3   3  東京               │",
      "│                            │",
      "╰ Table  t ──── Shape  3 x 2 ╯"}));
  EXPECT_EQ(v.gutter_width, std::uint16_t(1));
  // 7 lines less the border and the header leave 4, one more than the table has: this counts the
  // room, not the rows filled.
  EXPECT_EQ(v.rendered_rows, 4u);
  EXPECT_EQ(v.available_width, 28);
  // Borders in the block style; the header in its row style with one colour per column.
  EXPECT_EQ(b.cell({0, 0})->fg, CYAN);
  // In this layout x = 3 is the gutter digit, x = 6 and 7 are the id column and x = 10 is where
  // name starts.
  EXPECT_TRUE(b.cell({7, 1})->modifier.contains(kit::Modifier::BOLD));
  EXPECT_EQ(b.cell({7, 1})->fg, ix(50));
  EXPECT_EQ(b.cell({10, 1})->fg, ix(51));
  // The selected row 0 is highlighted in the grid and the gutter; the others take their stripe and gutter colours.
  EXPECT_EQ(b.cell({7, 2})->bg, RED);
  EXPECT_EQ(b.cell({20, 2})->bg, RED);
  EXPECT_EQ(b.cell({3, 2})->bg, RED);
  EXPECT_EQ(b.cell({7, 3})->bg, ix(101));
  EXPECT_EQ(b.cell({7, 3})->fg, WHITE);
  EXPECT_EQ(b.cell({7, 4})->bg, ix(102));
  EXPECT_EQ(b.cell({3, 3})->fg, ix(201));
  // Status: the label in its tag, the value reversed; the breadcrumb's base step in tag 0, its text inverted.
  EXPECT_EQ(b.cell({17, 6})->fg, ix(13));
  // x = 17 lies in the label "Shape" and x = 24 in its value "3 x 2".
  EXPECT_FALSE(b.cell({17, 6})->modifier.contains(kit::Modifier::REVERSED));
  EXPECT_TRUE(b.cell({24, 6})->modifier.contains(kit::Modifier::REVERSED));
  EXPECT_EQ(b.cell({2, 6})->fg, ix(10));
  EXPECT_EQ(b.cell({2, 6})->bg, ix(20));
  EXPECT_EQ(b.cell({8, 6})->fg, ix(20));
  EXPECT_EQ(b.cell({8, 6})->bg, ix(10));
}

TEST_F(Grid, WithoutRowNumbersTheRowItemShows) {
  set_show_table_row_numbers(false);
  TableView v = new_tab_view(query(SMALL));
  // The status shows the index plus one, so row 1 reads "Row  2". The extra item takes room from
  // the breadcrumb, which is cut to "Tab".
  v.selected_row = 1;
  Buffer b = draw(v, 30, 7);
  EXPECT_EQ(rows_of(b), (std::vector<std::string>{
      "╭────────────────────────────╮",
      "│id  name                    │",
      "│ 1  alpha                   │",
      "│22  b                       │",
      "│ 3  東京                    │",
      "│                            │",
      "╰ Tab─ Row  2 ─ Shape  3 x 2 ╯"}));
  EXPECT_EQ(v.gutter_width, std::nullopt);
  // Without a gutter the first column starts right at the border, at x = 1.
  EXPECT_EQ(b.cell({1, 3})->bg, RED);
  EXPECT_EQ(b.cell({7, 6})->fg, ix(12));
}

TEST_F(Grid, InactiveDrawsNoHighlight) {
  TableView v = new_tab_view(query(SMALL));
  // Row 0 is still selected in the view, but with highlight off it gets its ordinary stripe 100
  // and gutter colour 200.
  Buffer b = draw(v, 30, 7, {{StepKind::Table, "t"}}, false);
  EXPECT_EQ(b.cell({7, 2})->bg, ix(100));
  EXPECT_EQ(b.cell({3, 2})->bg, Color::reset());
  EXPECT_EQ(b.cell({3, 2})->fg, ix(200));
}

TEST_F(Grid, EmptyTableShowsTheHeaderOnly) {
  // WHERE false removes the rows and keeps both columns, so the header has names to show.
  TableView v = new_tab_view(query("SELECT 1 AS a, 'x' AS b WHERE false"));
  Buffer b = draw(v, 24, 5);
  EXPECT_EQ(rows_of(b), (std::vector<std::string>{
      "╭──────────────────────╮",
      "│     a  b             │",
      "│                      │",
      "│                      │",
      "╰ Table ─ Shape  0 x 2 ╯"}));
  // An empty table keeps selection 0 and a gutter one digit wide.
  EXPECT_EQ(v.selected_row, std::size_t(0));
  EXPECT_EQ(v.gutter_width, std::uint16_t(1));
  set_show_table_row_numbers(false);
  // Three lines hold the border and the header, so index 2 is the status line.
  b = draw(v, 34, 3);
  EXPECT_EQ(rows_of(b)[2], "╰ Table  ─ Row  1 ─ Shape  0 x 2 ╯");
}

TEST_F(Grid, ZeroColumnsDrawNothingInside) {
  // Selecting no columns keeps the frame's 4 rows. The gutter still numbers the one row that fits,
  // although there is no header or cell to draw.
  auto frame = query("SELECT i FROM range(4) t(i)").select_columns(std::vector<std::size_t>{});
  ASSERT_TRUE(frame.ok());
  TableView v = new_tab_view(*frame);
  Buffer b = draw(v, 26, 4);
  EXPECT_EQ(rows_of(b), (std::vector<std::string>{
      "╭────────────────────────╮",
      "│                        │",
      "│  1                     │",
      "╰ Table  t─ Shape  4 x 0 ╯"}));
}

TEST_F(Grid, SelectionIsKeptInViewAndTheEndIsReached) {
  TableView v = new_tab_view(query("SELECT i FROM range(1000) t(i)"));
  Buffer b = draw(v, 20, 6);  // 3 data rows
  v.selected_row = 999;
  b = draw(v, 20, 6);
  // The selection becomes the last of 3 visible rows: 999 - 3 + 1 = 997.
  EXPECT_EQ(v.offset, 997u);
  EXPECT_EQ(rows_of(b), (std::vector<std::string>{
      "╭──────────────────╮",
      "│          i       │",
      "│   998  997       │",
      "│   999  998       │",
      "│  1000  999       │",
      "╰─ Shape  1000 x 1 ╯"}));
  // Wide enough for the row number 1000, so the shorter numbers are padded on the left.
  EXPECT_EQ(v.gutter_width, std::uint16_t(4));
  v.selected_row = 500;  // above the window: it becomes the first row
  draw(v, 20, 6);
  EXPECT_EQ(v.offset, 500u);
  v.selected_row = 504;  // below: the last row
  draw(v, 20, 6);
  // 504 - 3 + 1 = 502: the window moves just far enough to show the row at its bottom.
  EXPECT_EQ(v.offset, 502u);
  v.selected_row = 503;  // inside: nothing scrolls
  draw(v, 20, 6);
  EXPECT_EQ(v.offset, 502u);
  v.selected_row = 5000;  // a stale selection is clamped
  draw(v, 20, 6);
  EXPECT_EQ(v.selected_row, std::size_t(999));
  v.selected_row.reset();  // no selection: the offset is only capped
  // The cap is the row count less the visible rows, 1000 - 3 = 997, so the last window stays full.
  v.offset = 2000;
  draw(v, 20, 6);
  EXPECT_EQ(v.offset, 997u);
}

TEST_F(Grid, ShortBlockShowsNoRows) {
  TableView v = new_tab_view(query("SELECT i FROM range(10) t(i)"));
  v.selected_row = 7;
  // With no data row to show, the offset simply goes to the selection.
  draw(v, 20, 3);
  EXPECT_EQ(v.rendered_rows, 0u);
  EXPECT_EQ(v.offset, 7u);
  // Two lines are all border and h - 3 would be negative; the count must stop at 0 and not wrap
  // round.
  draw(v, 20, 2);
  EXPECT_EQ(v.rendered_rows, 0u);
}

TEST_F(Grid, HorizontalScrollingCutsColumnsAtBothEdges) {
  set_show_table_row_numbers(false);
  // The three columns are 6 cells wide with 2 between them, 22 in total, and the grid shows 10 of
  // those.
  TableView v = new_tab_view(query("SELECT 'abcdef' AS first, 'ghijkl' AS second, 'mnopqr' AS third"));
  v.layout = ColumnLayout::scroll(3);
  // Cells 3 to 12 are visible: the last 3 of the first column, the gap and the first 5 of the
  // second.
  Buffer b = draw(v, 12, 4);
  EXPECT_EQ(rows_of(b)[1], "│st   secon│");
  EXPECT_EQ(rows_of(b)[2], "│def  ghijk│");
  v.layout = ColumnLayout::scroll(1000);  // capped at the total width less the grid's
  b = draw(v, 12, 4);
  // At offset 12 the view starts inside the second column, which covers cells 8 to 13, so "kl" is
  // left of it.
  EXPECT_EQ(v.layout.horizontal_offset, 22u - 10u);
  EXPECT_EQ(rows_of(b)[1], "│nd  third │");
  EXPECT_EQ(rows_of(b)[2], "│kl  mnopqr│");
  // Colours follow the absolute column index: the third column's header keeps its own.
  EXPECT_EQ(b.cell({5, 1})->fg, ix(52));
}

TEST_F(Grid, WideCharactersCutByTheLeftEdgeShowAsBlanks) {
  set_show_table_row_numbers(false);
  TableView v = new_tab_view(query("SELECT '東京都' AS city, 12345 AS n"));
  v.layout = ColumnLayout::scroll(1);
  Buffer b = draw(v, 10, 4);
  EXPECT_EQ(rows_of(b)[1], "│ity     │");
  // Cell 1 is the right half of 東, which can't be drawn alone, so a blank takes its place and the
  // characters after it keep their positions.
  EXPECT_EQ(rows_of(b)[2], "│ 京都  1│");
  v.layout = ColumnLayout::scroll(3);
  b = draw(v, 10, 4);
  // Cell 3 is the right half of 京; 都 fills cells 4 and 5, and the number starts at cell 8.
  EXPECT_EQ(rows_of(b)[2], "│ 都  123│");
}

TEST_F(Grid, FitNarrowsColumnsAndFallsBackToScroll) {
  set_show_table_row_numbers(false);
  TableView v = new_tab_view(query("SELECT 'abcdef' AS a, 'ghijkl' AS b, 123456 AS n"));
  v.layout = ColumnLayout::fit();
  Buffer b = draw(v, 20, 4);
  EXPECT_TRUE(v.layout.is_fit());
  // 18 cells less 4 for the gaps leave 14, shared out as 5, 5 and 4. Text loses its right end,
  // while the right-aligned number loses its left one.
  EXPECT_EQ(rows_of(b)[2], "│abcde  ghijk  3456│");
  draw(v, 8, 4);  // 6 cells cannot hold 3 columns and their spacing (3 + 2 * 2)
  EXPECT_EQ(v.layout, ColumnLayout::scroll(0));
  // Falling back changes the view's layout for good: a wider draw doesn't return to fit.
  draw(v, 40, 4);
  EXPECT_EQ(v.layout, ColumnLayout::scroll(0));
}

TEST_F(Grid, VeryLongCellsAreCutAndScrolledTo) {
  set_show_table_row_numbers(false);
  TableView v = new_tab_view(query("SELECT repeat('ab', 50000) || 'END' AS long, 7 AS n"));
  // The text has 100003 characters, but widths are 16-bit and stop at 65535, so the END marker
  // lies beyond what scrolling can reach.
  EXPECT_EQ(v.widths[0], 65535);
  Buffer b = draw(v, 12, 4);
  EXPECT_EQ(rows_of(b)[2], "│ababababab│");
  v.layout = ColumnLayout::scroll(65530);
  b = draw(v, 12, 4);
  EXPECT_EQ(v.layout.horizontal_offset, 65528u);  // total width 65538 less the grid's 10
  // Cells 65528 to 65537: the last 7 of the capped column, the gap of 2 and the single digit of n.
  EXPECT_EQ(rows_of(b)[2], "│abababa  7│");
}

TEST_F(Grid, CellTextIsOneLineWithoutControlCharacters) {
  set_show_table_row_numbers(false);
  TableView v = new_tab_view(query("SELECT 'a' || chr(9) || 'b' || chr(10) || 'c' AS s, 'x' || chr(13) || 'y' AS t"));
  Buffer b = draw(v, 14, 4);
  // The tab becomes one blank and the text ends at the line feed, so c is not shown. The carriage
  // return shows as the replacement character.
  EXPECT_EQ(rows_of(b)[2], "│a b  x\xEF\xBF\xBDy    │");
}

TEST_F(Grid, PrecisionChangeRemeasuresAtTheNextDraw) {
  set_show_table_row_numbers(false);
  TableView v = new_tab_view(query("SELECT 0.5::DOUBLE AS f, 1 AS g"));
  Buffer b = draw(v, 12, 4);
  EXPECT_EQ(rows_of(b)[2], "│0.5  1    │");
  // The view was measured with 0.5 at 3 cells. The next draw must notice the new precision and
  // widen the column to 4, or 0.50 would be cut.
  set_fp_precision(2);
  b = draw(v, 12, 4);
  EXPECT_EQ(v.widths, (std::vector<std::uint16_t>{4, 1}));
  EXPECT_EQ(rows_of(b)[2], "│0.50  1   │");
}
// clang-format on

TEST_F(Grid, BuildGridAlignsNumbersAndStripesByAbsoluteRow) {
  auto rows = query("SELECT * FROM (VALUES (1, 'a'), (NULL, 'b')) t(n, s)").row_window(0, 2);
  ASSERT_TRUE(rows.ok());
  std::vector<engine::Column> columns = {{"n", engine::TypeId::Int32}, {"s", engine::TypeId::String}};
  std::vector<std::uint16_t> widths = {3, 3};
  // The 4 shifts the header colours, 50 + 4 = 54, and the 10 shifts the stripes, so the first row
  // gets 101 and not 100. Colours thus stay with their column and row while the window scrolls.
  kit::Table t = build_grid(*rows, columns, widths, 2, 4, 10, std::nullopt);
  ASSERT_TRUE(t.header);
  EXPECT_EQ(t.header->cells[0].content.lines[0].alignment, kit::Alignment::Right);
  EXPECT_EQ(t.header->cells[1].content.lines[0].alignment, std::nullopt);
  EXPECT_EQ(t.header->cells[0].style.fg, ix(54));
  EXPECT_EQ(t.rows[0].cells[0].content.lines[0].alignment, kit::Alignment::Right);
  EXPECT_EQ(t.rows[1].cells[0].content.lines[0].alignment, std::nullopt);  // a null is no number
  EXPECT_EQ(t.rows[0].style.bg, ix(101));
  EXPECT_EQ(t.rows[1].style.bg, ix(102));
  EXPECT_EQ(t.column_spacing, 2);
  EXPECT_TRUE(t.highlight_symbol.empty());
}

// A base table step followed by one Filter step for each text.
std::vector<StepDescription> steps(std::initializer_list<const char*> texts) {
  std::vector<StepDescription> out{{StepKind::Table, "base"}};
  for (const char* t : texts) out.push_back({StepKind::Filter, t});
  return out;
}

// Renders the line into a single row of the given width, because plain() returns the whole text
// however narrow the space is.
std::string line_text(const kit::Line& l, std::uint16_t width) {
  Buffer b(Rect(0, 0, width, 1));
  l.render(b.area(), b);
  return rows_of(b)[0];
}

TEST(Breadcrumb, SegmentsSeparatorsAndEllipsis) {
  testing_support::TestThemeScope theme;
  EXPECT_EQ(breadcrumb_line(steps({"x > 1"}), 40, false).plain(), " Table  base ▶ Filter  x > 1 ");
  // A blank text drops its segment and leaves the label alone.
  EXPECT_EQ(breadcrumb_line(steps({"  "}), 40, false).plain(), " Table  base ▶ Filter ");
  auto five = steps({"a", "b", "c", "d", "e"});
  EXPECT_EQ(breadcrumb_line(five, 200, false).plain(),
            " Table  base ▶ Filter  a ▶ Filter  b ▶ Filter  c ▶ Filter  d ▶ Filter  e ");
  EXPECT_EQ(breadcrumb_line(five, 40, false).plain(), " Table  base ▶ ... ▶ Filter  e ");
  // The base takes 13 cells, the ellipsis with its separator 6 and each one-letter filter with its
  // separator 12. Three filters need 13 + 6 + 36 = 55, an exact fit. One cell less leaves two
  // (43), and 40 leaves one (31).
  EXPECT_EQ(breadcrumb_line(five, 55, false).plain(), " Table  base ▶ ... ▶ Filter  c ▶ Filter  d ▶ Filter  e ");
  EXPECT_EQ(breadcrumb_line(five, 54, false).plain(), " Table  base ▶ ... ▶ Filter  d ▶ Filter  e ");
  // Never truncated with one pushed step, only cut at the right end.
  EXPECT_EQ(line_text(breadcrumb_line(steps({"x > 1"}), 10, false), 10), " Table  ba");
  // The base, the ellipsis and the last step are the shortest form, kept even when they don't fit.
  EXPECT_EQ(breadcrumb_line(five, 10, false).plain(), " Table  base ▶ ... ▶ Filter  e ");
}

TEST(Breadcrumb, ColoursFollowThePositions) {
  testing_support::TestThemeScope theme;
  // Three filters in full need 13 + 36 = 49 cells and the last two behind an ellipsis 43, so 39
  // leaves just the last one.
  auto line = breadcrumb_line(steps({"a", "b", "c"}), 39, false);
  ASSERT_EQ(line.plain(), " Table  base ▶ ... ▶ Filter  c ");
  // base label, base text, separator, ellipsis, separator, label, text
  ASSERT_EQ(line.spans.size(), 7u);
  EXPECT_EQ(line.spans[0].style.fg, ix(10));
  EXPECT_EQ(line.spans[1].style.fg, ix(20));
  EXPECT_EQ(line.spans[1].style.bg, ix(10));
  EXPECT_EQ(line.spans[2].style.fg, ix(10));  // the base text's background, then the ellipsis tag's
  // A separator takes its foreground from the segment on its left and its background from the one
  // on its right, so the arrow joins the two.
  EXPECT_EQ(line.spans[2].style.bg, ix(21));
  EXPECT_EQ(line.spans[3].style.fg, ix(11));
  EXPECT_EQ(line.spans[4].style.fg, ix(21));
  EXPECT_EQ(line.spans[4].style.bg, ix(23));  // the pushed step keeps its own position's colour
  EXPECT_EQ(line.spans[5].style.bg, ix(23));
}

TEST(Breadcrumb, NerdFontIcons) {
  testing_support::TestThemeScope theme;
  // The search step has no text, so its icon stands alone.
  std::vector<StepDescription> s = {{StepKind::Table, "t"}, {StepKind::FuzzySearch, ""}};
  EXPECT_EQ(breadcrumb_line(s, 40, true).plain(), " \uf0ce   t \ue0b0 \ued23  ");
  EXPECT_EQ(breadcrumb_line(steps({"a", "b", "c"}), 20, true).plain(),
            " \uf0ce   base \ue0b0 \uf141  \ue0b0 \uf0b0   c ");
}

TEST(TabAreas, InspectorAndSearchBar) {
  auto a = tab_areas(Rect(0, 0, 200, 40), true, true);
  EXPECT_EQ(a.table_side, Rect(0, 0, 140, 40));
  // The inspector takes 60 of 200 columns here, 58 of 100 below and the whole width when there are
  // just 40.
  EXPECT_EQ(a.inspector, Rect(140, 0, 60, 40));
  EXPECT_EQ(a.search_bar, Rect(0, 0, 140, 3));
  // The search bar takes 3 rows from the top and the grid gets the other 37. It lies beside the
  // inspector, not above it.
  EXPECT_EQ(a.grid_block, Rect(0, 3, 140, 37));
  auto narrow = tab_areas(Rect(0, 0, 100, 20), true, false);
  EXPECT_EQ(narrow.inspector, Rect(42, 0, 58, 20));
  EXPECT_EQ(narrow.search_bar, std::nullopt);
  auto tiny = tab_areas(Rect(0, 0, 40, 2), true, true);
  EXPECT_EQ(tiny.inspector, Rect(0, 0, 40, 2));
  // With no space left the grid is an empty area, not one with a wrapped-round size.
  EXPECT_EQ(tiny.grid_block, Rect(0, 2, 0, 0));
}

TEST(InspectorPanel, TitleHintsAndScroll) {
  testing_support::TestThemeScope theme;
  Buffer b(Rect(0, 0, 40, 6));
  kit::Frame frame(b, b.area());
  kit::Text text(std::vector<kit::Line>{kit::Line(""), kit::Line("{"), kit::Line("  \"a\": 1"), kit::Line("}")});
  // Both are passed by reference: the draw computes the maximum and pulls the scroll position back
  // to it, from 9 to 2 here.
  std::size_t scroll = 9, max_scroll = 0;
  render_inspector_panel(b.area(), frame, 4, &text, scroll, max_scroll);
  EXPECT_EQ(max_scroll, 2u);  // 4 lines + 2 blank ones in 4 rows
  EXPECT_EQ(scroll, 2u);
  auto r = rows_of(b);
  // The row index 4 is shown counting from one.
  EXPECT_EQ(r[0], "╭─────────────── Row 5 ────────────────╮");
  // Scrolled by 2, the panel starts at the third line of the text.
  EXPECT_EQ(r[1], "│  \"a\": 1                              │");
  EXPECT_EQ(r[2], "│}                                     │");
  EXPECT_EQ(r[5], "╰croll  Shift+↓↑/JK   Copy  C   Format ╯");  // centred: cut at both ends
  // No row: a blank panel.
  Buffer blank(Rect(0, 0, 10, 3));
  kit::Frame f2(blank, blank.area());
  // Old content put there first, to show that the panel blanks its area even without a row to
  // display.
  blank.set_string(0, 0, "xxxx", {});
  render_inspector_panel(blank.area(), f2, 0, nullptr, scroll, max_scroll);
  EXPECT_EQ(rows_of(blank)[0], "          ");
}

}  // namespace
}  // namespace velmor
