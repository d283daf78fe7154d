/*
 * Draws scatter plots into in-memory buffers and compares the resulting cells, and checks which
 * keys the plot handles. A query goes through scatter_points into a ScatterPlot, which is then
 * rendered over a whole buffer and places its own box inside it. Expected cells come from literal
 * pictures or from scatter_chart drawing the same data directly. Key tests read the shared action
 * queue, which the fixture empties first.
 */
#include "tui/plots/scatter_plot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/action_queue.hpp"
#include "support/buffer_text.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"
#include "tui/widgets/modal_area.hpp"

namespace velmor {
namespace {

using ::testing::HasSubstr;
using testing_support::cells;
using testing_support::screen;
using testing_support::sql_frame;
using testing_support::TestStyler;
using Kind = kit::KeyCode::Kind;

// Takes the plot by reference, so repeated calls draw the same object at different sizes, along
// with whatever it keeps between renders.
kit::Buffer draw(ScatterPlot& plot, std::uint16_t width, std::uint16_t height) {
  kit::Buffer buf(kit::Rect(0, 0, width, height));
  kit::Frame frame(buf, buf.area());
  plot.render(buf.area(), frame, false);
  return buf;
}

ScatterPlot plot_of(const std::string& sql, std::optional<std::string> colour = std::nullopt) {
  auto data = scatter_points(sql_frame(sql), "x", "y", colour);
  // ASSERT cannot be used here because it returns without a value. A failed query is recorded
  // instead, and the test goes on with empty data.
  EXPECT_TRUE(data.ok()) << (data.ok() ? "" : data.error().message());
  return ScatterPlot(data.ok() ? std::move(*data) : ScatterData());
}

// Counts cells, not points: several points that fall into one cell add one. The loops start at 0,
// so the buffer has to begin at the origin.
std::size_t count_of(const kit::Buffer& buf, const std::string& symbol) {
  std::size_t n = 0;
  for (std::uint16_t y = 0; y < buf.area().height; ++y)
    for (std::uint16_t x = 0; x < buf.area().width; ++x) n += buf.cell({x, y})->symbol() == symbol;
  return n;
}

class Scatter : public ::testing::Test {
protected:
  void SetUp() override {
    // Reads until the queue is empty, since the key test compares its exact contents.
    while (take_action()) {
    }
  }
  testing_support::TestThemeScope theme;
};

TEST_F(Scatter, DrawsTheBoxAxesAndPoints) {
  ScatterPlot plot = plot_of("SELECT * FROM (VALUES (0, 0), (1234.5, 10), (600, 5)) t(x, y)");
  kit::Buffer buf = draw(plot, 60, 20);
  std::string text = screen(buf);
  EXPECT_THAT(text, HasSubstr("Scatter Plot"));
  EXPECT_THAT(text, HasSubstr("0.00"));
  EXPECT_THAT(text, HasSubstr("1234.50"));
  EXPECT_THAT(text, HasSubstr("10.00"));
  // The three points are far enough apart at this size to get a cell each.
  EXPECT_EQ(count_of(buf, "•"), 3u);
  EXPECT_EQ(cells(buf, 0, 2, 60), std::string(60, ' ')) << "three rows of margin at the top";
}

TEST_F(Scatter, ManyPointsPerCellDrawAsEveryPointAtEverySize) {
  // Three groups over the same 35 positions, each position many times in each group, and points apart by less
  // than a cell: the plot draws what the chart draws of every point, also after the size changed.
  auto data = scatter_points(sql_frame("SELECT i % 7 + (i % 11) / 100 AS x, (i * 3) % 5 AS y, (i % 3)::VARCHAR AS g "
                                       "FROM range(3000) r(i)"),
                             "x", "y", std::string("g"));
  ASSERT_TRUE(data.ok());
  // The data is not moved into the plot, because the loop below still draws the reference from it.
  ScatterPlot plot(*data);
  // The first size comes back at the end, so anything the plot keeps for one size must be right
  // again after others were drawn.
  for (auto [width, height] : {std::pair<std::uint16_t, std::uint16_t>{60, 20}, {90, 30}, {30, 12}, {60, 20}}) {
    kit::Buffer every(kit::Rect(0, 0, width, height));
    // The reference chart gets the same inner area that the plot takes for itself; any other area
    // would shift the cells.
    scatter_chart(*data).render(modal_area(every.area()), every);
    kit::Buffer drawn = draw(plot, width, height);
    EXPECT_EQ(drawn, every) << width << "x" << height;
    // Keeps two equally blank buffers from passing as a match.
    EXPECT_GT(count_of(drawn, "•"), 5u);
  }
}

TEST_F(Scatter, LegendListsTheGroupsInTheirChartStyles) {
  // Group b has two points but shows one dot: (10, 10) falls into the top right corner, which the
  // legend covers, so only (5, 5) is seen.
  ScatterPlot plot = plot_of("SELECT * FROM (VALUES (0, 0, 'a'), (10, 10, 'b'), (5, 5, 'b')) t(x, y, c)", "c");
  kit::Buffer buf = draw(plot, 40, 16);
  // clang-format off
  const std::vector<std::string> expected = {
      "       ╭───── Scatter Plot ─────╮       ",
      "       │      y                 │       ",
      "       │ 10.00│            ┌─┐  │       ",
      "       │      │            │a│  │       ",
      "       │      │       •    │b│  │       ",
      "       │      │            └─┘  │       ",
      "       │  0.00│•                │       ",
      "       │      └──────────────x  │       ",
      "       │      0.00       10.00  │       ",
      "       ╰────────────────────────╯       ",
  };
  // clang-format on
  for (std::uint16_t y = 0; y < 16; ++y)
    EXPECT_EQ(cells(buf, 0, y, 40), y >= 3 && y < 13 ? expected[y - 3u] : std::string(40, ' ')) << "row " << y;
  // Column 28 holds the legend names in rows 6 and 7. The position of a group in the list selects
  // its chart style, and its points must have the same colour as its name.
  EXPECT_EQ(buf.cell({28, 6})->fg, TestStyler().chart(0).fg);
  EXPECT_EQ(buf.cell({28, 7})->fg, TestStyler().chart(1).fg);
  EXPECT_EQ(buf.cell({15, 9})->fg, TestStyler().chart(0).fg) << "the point of group a";
  EXPECT_EQ(buf.cell({22, 7})->fg, TestStyler().chart(1).fg) << "the point of group b";
}

TEST_F(Scatter, OneGroupHasNoLegend) {
  ScatterPlot plot = plot_of("SELECT * FROM (VALUES (0, 0), (10, 10)) t(x, y)");
  kit::Buffer buf = draw(plot, 40, 16);
  // This corner belongs to the legend alone; the plot's own box has rounded corners.
  EXPECT_EQ(count_of(buf, "┌"), 0u);
  EXPECT_EQ(count_of(buf, "•"), 2u);
  EXPECT_EQ(buf.cell({15, 9})->fg, TestStyler().chart(0).fg);
}

TEST_F(Scatter, LegendLeftOutWhenTallerThanThePlottingArea) {
  // Twelve groups need 14 rows with the legend's border. At height 16 the plotting area has only
  // five, while at height 30 there is enough room.
  ScatterPlot plot = plot_of("SELECT range AS x, range AS y, range AS c FROM range(12)", "c");
  kit::Buffer buf = draw(plot, 40, 16);
  EXPECT_EQ(count_of(buf, "┌"), 0u);
  ScatterPlot roomy = plot_of("SELECT range AS x, range AS y, range AS c FROM range(12)", "c");
  kit::Buffer tall = draw(roomy, 40, 30);
  EXPECT_EQ(count_of(tall, "┌"), 1u);
}

TEST_F(Scatter, PointsOnOneLineAreNotDrawnButLabelled) {
  // With x always 3 the axis runs from 3 to 3 and has no width to place points on. Both ends still
  // get their label.
  ScatterPlot plot = plot_of("SELECT 3 AS x, range AS y FROM range(5)");
  kit::Buffer buf = draw(plot, 40, 16);
  EXPECT_EQ(count_of(buf, "•"), 0u);
  EXPECT_THAT(cells(buf, 0, 11, 40), HasSubstr("│     3.00         3.00  │"));
}

TEST_F(Scatter, TooSmallAreasDrawNothing) {
  ScatterPlot plot = plot_of("SELECT * FROM (VALUES (0, 0), (10, 10)) t(x, y)");
  // Each size fails in one direction only: 13 columns are too few despite 20 rows, and 5 rows too
  // few despite 40 columns.
  for (auto [w, h] : {std::pair{13, 20}, std::pair{40, 5}}) {
    kit::Buffer buf = draw(plot, std::uint16_t(w), std::uint16_t(h));
    EXPECT_EQ(screen(buf), screen(kit::Buffer(buf.area()))) << w << "x" << h;
  }
}

TEST_F(Scatter, KeysCloseOrPassOn) {
  ScatterPlot plot = plot_of("SELECT 1 AS x, 2 AS y");
  // Removes the actions it returns, so the second check sees only what was posted after the first.
  auto take = [] {
    std::vector<ActionId> ids;
    while (auto a = take_action()) ids.push_back(a->id());
    return ids;
  };
  EXPECT_TRUE(plot.handle({kit::KeyCode::character(U'q'), 0}));
  EXPECT_TRUE(plot.handle({kit::KeyCode(Kind::Esc), 0}));
  EXPECT_EQ(take(), (std::vector<ActionId>{ActionId::CloseTabModal, ActionId::CloseTabModal}));
  // Enter is consumed without an action, unlike Down, which is passed on.
  EXPECT_TRUE(plot.handle({kit::KeyCode(Kind::Enter), 0}));
  EXPECT_FALSE(plot.handle({kit::KeyCode(Kind::Down), 0}));
  EXPECT_FALSE(plot.handle({kit::KeyCode::character(U'q'), kit::KeyModifiers::ALT}));
  EXPECT_TRUE(take().empty());
}

}  // namespace
}  // namespace velmor
