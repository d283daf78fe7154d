/*
 * Builds histogram plots, draws them into a buffer in memory and sends them keys, then looks at
 * the cells, the scroll position and the actions posted. The plots come from build_histogram on a
 * query's column, or straight from numbered bars where only drawing and keys matter. The number of
 * visible bars depends on the drawn area, so the scroll position is checked against the last page
 * after a draw. The action queue and the font setting are shared between tests, so the fixture
 * resets both.
 */
#include "tui/plots/histogram_plot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "support/buffer_text.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using testing_support::cells;
using testing_support::sql_frame;
using Kind = kit::KeyCode::Kind;
constexpr std::uint8_t SHIFT = kit::KeyModifiers::SHIFT;

kit::KeyEvent key(Kind kind, std::uint8_t mods = 0) { return {kit::KeyCode(kind), mods}; }
kit::KeyEvent ch(char32_t c, std::uint8_t mods = 0) { return {kit::KeyCode::character(c), mods}; }

// Empties the shared queue and returns the ids in the order they were taken. A second call
// therefore returns only what was posted since the first.
std::vector<ActionId> posted() {
  std::vector<ActionId> ids;
  while (auto a = take_action()) ids.push_back(a->id());
  return ids;
}

// Draws on a blank buffer of exactly the given size, so any cell that is not blank afterwards was
// written by the plot.
kit::Buffer draw(HistogramPlot& plot, std::uint16_t width, std::uint16_t height) {
  kit::Buffer buf(kit::Rect(0, 0, width, height));
  kit::Frame frame(buf, buf.area());
  plot.render(buf.area(), frame, false);
  return buf;
}

// Bars named b0, b1, ... with counts 1, 2, ...
HistogramPlot numbered_bars(std::size_t n) {
  std::vector<HistogramBucket> buckets;
  for (std::size_t i = 0; i < n; ++i) buckets.push_back({"b" + std::to_string(i), i + 1});
  return HistogramPlot(histogram_bars(buckets));
}

// Drains the queue on both sides of each test, so leftovers from elsewhere are not taken for this
// test's actions and none are passed on. The theme lives as long as the test, so the plot and the
// expected colours use the same one.
class Histogram : public ::testing::Test {
protected:
  void SetUp() override { posted(); }
  void TearDown() override {
    posted();
    set_use_nerd_font(false);
  }
  testing_support::TestThemeScope theme;
};

TEST_F(Histogram, NumberColumnGetsItsBuckets) {
  auto plot = build_histogram(sql_frame("SELECT range AS n, 'x' AS s FROM range(100)"), "n", 4);
  ASSERT_TRUE(plot.ok()) << plot.error().message();
  const auto& bars = (*plot)->bars();
  ASSERT_EQ(bars.size(), 4u);
  // The values 0 to 99 in 4 buckets give a width of 99 / 4 = 24.75, and 25 whole numbers fall in
  // each.
  EXPECT_EQ(bars[0].label, "  0.00 - 24.75");
  EXPECT_EQ(bars[3].label, " 74.25 - 99.00");
  EXPECT_EQ((*plot)->max_count(), 25u);
  EXPECT_EQ((*plot)->scroll(), 0u);
}

TEST_F(Histogram, TextColumnIgnoresTheBucketCount) {
  // A bucket count of 0 would be an error for numbers but has no meaning for text. The text "0"
  // comes from rows 0, 3, 6 and 9, hence its count of 4.
  auto plot = build_histogram(sql_frame("SELECT (range % 3)::VARCHAR AS s FROM range(10)"), "s", 0);
  ASSERT_TRUE(plot.ok()) << plot.error().message();
  const auto& bars = (*plot)->bars();
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0].label, "0");
  EXPECT_EQ(bars[0].value, 4u);
  EXPECT_EQ((*plot)->max_count(), 4u);
}

TEST_F(Histogram, EmptyTextColumnHasNoBars) {
  auto plot = build_histogram(sql_frame("SELECT 'a' AS s WHERE false"), "s", 0);
  ASSERT_TRUE(plot.ok());
  EXPECT_TRUE((*plot)->bars().empty());
  EXPECT_EQ((*plot)->max_count(), 0u);
  kit::Buffer buf = draw(**plot, 40, 12);
  // The box is drawn even with no bars and a largest count of 0. It keeps 7 columns free on each
  // side and 3 rows above and below, so 40 x 12 leaves 26 x 6.
  EXPECT_EQ(cells(buf, 7, 3, 26), "╭ Histogram Plot ────────╮");
}

TEST_F(Histogram, ColumnNamedValueIsCounted) {
  // The column shares its name with a word that counting code may well use itself, so the two must
  // not be mixed up. Three of the six rows are 0 and fall in the first bucket.
  auto plot = build_histogram(sql_frame("SELECT range % 2 AS value FROM range(6)"), "value", 2);
  ASSERT_TRUE(plot.ok()) << plot.error().message();
  EXPECT_EQ((*plot)->bars()[0].value, 3u);
}

TEST_F(Histogram, Failures) {
  struct Case {
    const char* sql;
    const char* column;
    const char* error;
  };
  // A missing column, a type that cannot be plotted and a column without values each have their
  // own message, and no plot is returned.
  for (const Case& c : {Case{"SELECT 1 AS a", "b", "column 'b' not found"},
                        Case{"SELECT 1::UHUGEINT AS u", "u", "Unsupported column type"},
                        Case{"SELECT DATE '2020-01-01' AS d", "d", "Unsupported column type"},
                        Case{"SELECT NULL::BIGINT AS n", "n", "No value found"},
                        Case{"SELECT 1 AS n WHERE false", "n", "No value found"}}) {
    auto plot = build_histogram(sql_frame(c.sql), c.column, 4);
    ASSERT_FALSE(plot.ok()) << c.sql;
    EXPECT_EQ(plot.error().message(), c.error) << c.sql;
  }
}

TEST_F(Histogram, DrawsBarsInsideTheMarginsWithTheirCounts) {
  auto plot = build_histogram(sql_frame("SELECT * FROM (VALUES ('a'), ('a'), ('b')) t(s)"), "s", 0);
  ASSERT_TRUE(plot.ok());
  kit::Buffer buf = draw(**plot, 34, 10);
  // clang-format off
  const std::vector<std::string> expected = {
      "       ╭ Histogram Plot ──╮       ",
      "       │a 2 ██████████████│       ",
      "       │b 1 ██████        │       ",
      "       ╰Scroll  Shift+↓↑/J╯       ",
  };
  // clang-format on
  for (std::uint16_t y = 0; y < 10; ++y) {
    std::string row = cells(buf, 0, y, 34);
    EXPECT_EQ(row, y >= 3 && y < 7 ? expected[y - 3u] : std::string(34, ' ')) << "row " << y;
  }
  // Column 12 is the first block of the bar, after the margin, the border, the label and the
  // count.
  EXPECT_EQ(buf.cell({12, 4})->fg, testing_support::TestStyler().chart(0).fg) << "bar 0 in chart(0)";
  EXPECT_EQ(buf.cell({12, 5})->fg, testing_support::TestStyler().chart(1).fg) << "bar 1 in chart(1)";
}

TEST_F(Histogram, TooSmallAreasDrawNothing) {
  HistogramPlot plot = numbered_bars(3);
  // The margins take 14 columns and 6 rows. The first two sizes are smaller than that, which
  // unsigned arithmetic would wrap to a huge box, and the third leaves a box of size zero.
  for (auto [w, h] : {std::pair{13, 20}, std::pair{40, 5}, std::pair{14, 6}}) {
    kit::Buffer buf = draw(plot, std::uint16_t(w), std::uint16_t(h));
    EXPECT_EQ(testing_support::screen(buf), testing_support::screen(kit::Buffer(buf.area()))) << w << "x" << h;
  }
}

TEST_F(Histogram, ScrollStopsAtTheLastPage) {
  HistogramPlot plot = numbered_bars(20);
  // 40 x 12: the box is 26 x 6, four bars visible.
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(plot.handle(key(Kind::Down, SHIFT)));
  kit::Buffer buf = draw(plot, 40, 12);
  // Thirty steps down go past the end, and drawing brings the position back to 20 - 4 = 16, where
  // the last four bars fill the box.
  EXPECT_EQ(plot.scroll(), 16u);
  EXPECT_EQ(cells(buf, 8, 4, 3), "b16");
  EXPECT_EQ(cells(buf, 8, 7, 3), "b19");
  EXPECT_TRUE(plot.handle(ch(U'K', SHIFT)));
  // One step up gives 15 at once, so the surplus steps down were dropped and need not be undone
  // first.
  EXPECT_EQ(plot.scroll(), 15u);
  for (int i = 0; i < 20; ++i) plot.handle(key(Kind::Up, SHIFT));
  EXPECT_EQ(plot.scroll(), 0u);
  plot.handle(ch(U'J', SHIFT));
  EXPECT_EQ(plot.scroll(), 1u);
}

TEST_F(Histogram, KeysCloseOrPassOn) {
  HistogramPlot plot = numbered_bars(2);
  struct Case {
    kit::KeyEvent key;
    bool consumed;
    std::vector<ActionId> posts;
  };
  // Modifiers must match exactly: q and Esc close the plot only without any, and J without SHIFT
  // is passed on like a plain j. Enter is consumed but posts nothing, so it cannot reach whatever
  // lies behind the plot.
  for (const Case& c :
       {Case{ch(U'q'), true, {ActionId::CloseTabModal}}, Case{key(Kind::Esc), true, {ActionId::CloseTabModal}},
        Case{key(Kind::Enter), true, {}}, Case{ch(U'j'), false, {}}, Case{ch(U'J'), false, {}},
        Case{key(Kind::Down), false, {}}, Case{ch(U'q', SHIFT), false, {}}, Case{key(Kind::Esc, SHIFT), false, {}},
        Case{key(Kind::Enter, kit::KeyModifiers::CONTROL), false, {}}}) {
    EXPECT_EQ(plot.handle(c.key), c.consumed) << kit::describe(c.key);
    // Reading the queue also empties it, so each case sees only its own actions.
    EXPECT_EQ(posted(), c.posts) << kit::describe(c.key);
  }
  EXPECT_EQ(plot.scroll(), 0u);
}

TEST_F(Histogram, NerdFontHintIsTheIconAlone) {
  set_use_nerd_font(true);
  HistogramPlot plot = numbered_bars(1);
  kit::Buffer buf = draw(plot, 60, 10);
  // At 60 x 10 the box is 46 x 4 and begins at column 7 and row 3, so row 6 is its bottom border,
  // which carries the hint.
  std::string bottom = cells(buf, 7, 6, 46);
  EXPECT_THAT(bottom, ::testing::HasSubstr(" \uf07d  Shift+↓↑/JK "));
  EXPECT_THAT(bottom, ::testing::Not(::testing::HasSubstr("Scroll")));
}

}  // namespace
}  // namespace velmor
