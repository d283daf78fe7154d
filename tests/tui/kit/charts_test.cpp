/*
 * Draws gauges, bar charts and point charts into small buffers and checks symbols and colours cell
 * by cell or as whole pictures. The sizes are chosen so that positions can be worked out by hand:
 * a ratio or data value is scaled to the cells left after labels, borders and axes. histogram and
 * scatter build the shared starting charts, which tests then change, and areas with little or no
 * room are covered for each kind of widget.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "kit_test_support.hpp"
#include "support/case_printer.hpp"
#include "tui/kit/barchart.hpp"
#include "tui/kit/chart.hpp"
#include "tui/kit/gauge.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

// filled is the number of coloured cells out of the ten drawn, so 0.29 gives 2.9 cells, rounded to
// 3.
struct GaugeCase {
  const char* name;
  double ratio;
  std::uint16_t filled;
  std::string label;
};
using velmor::testing_support::PrintTo;

class GaugeFill : public ::testing::TestWithParam<GaugeCase> {};

TEST_P(GaugeFill, WholeCellsAndDefaultLabel) {
  const auto& c = GetParam();
  Gauge g;
  g.ratio = c.ratio;
  g.gauge_style = fg(RED);
  Buffer buf = render(g, 10, 1);
  for (std::uint16_t x = 0; x < 10; ++x)
    EXPECT_EQ(buf.cell({x, 0})->bg, x < c.filled ? RED : Color::reset()) << "column " << x;
  EXPECT_EQ(gauge_label(c.ratio), c.label);
  EXPECT_NE(row_text(buf, 0).find(c.label), std::string::npos);
}

// Out-of-range ratios must give the same bar and label as the nearest limit, and NaN the same as
// 0.
INSTANTIATE_TEST_SUITE_P(Cases, GaugeFill,
                         ::testing::Values(GaugeCase{"empty", 0.0, 0, "0%"}, GaugeCase{"half", 0.5, 5, "50%"},
                                           GaugeCase{"rounds_cells", 0.29, 3, "29%"},
                                           GaugeCase{"full", 1.0, 10, "100%"},
                                           GaugeCase{"above_one_clamped", 7.0, 10, "100%"},
                                           GaugeCase{"negative_clamped", -1.0, 0, "0%"},
                                           GaugeCase{"nan_is_zero", std::nan(""), 0, "0%"}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Gauge, LabelCentredAndInvertedOverTheBar) {
  Gauge g;
  g.ratio = 0.5;
  g.gauge_style = Style().set_fg(RED).set_bg(BLUE);
  Buffer buf = render(g, 10, 3);
  // The label has 3 of 10 columns and starts at column 3, in the middle row. The bar ends after
  // column 4, so the label straddles its edge.
  EXPECT_EQ(row_text(buf, 1), "   50%    ");
  EXPECT_EQ(row_text(buf, 0), "          ");
  // Over the filled part the bar's colours are swapped; the label sits on them.
  EXPECT_EQ(buf.cell({4, 1})->fg, BLUE);
  EXPECT_EQ(buf.cell({4, 1})->bg, RED);
  // Column 6 is past both the bar and the label and keeps the colours as they were set.
  EXPECT_EQ(buf.cell({6, 1})->fg, RED);
  EXPECT_EQ(buf.cell({6, 1})->bg, BLUE);
}

TEST(Gauge, InBlockAndTinyAreas) {
  Gauge g;
  g.ratio = 1;
  g.block = Block::bordered();
  g.label = Span("x");
  EXPECT_EQ(render(g, 5, 3), Buffer::with_lines({"┌───┐", "│ x │", "└───┘"}));
  // The border uses up the whole area, so neither bar nor label may be drawn over it.
  EXPECT_EQ(render(g, 2, 2), Buffer::with_lines({"┌┐", "└┘"}));
  Gauge wide;
  wide.ratio = 0.5;
  wide.label = Span("a long label");
  EXPECT_EQ(row_text(render(wide, 4, 1), 0), "a lo");
}

TEST(Gauge, EighthsWithUnicode) {
  Gauge g;
  g.ratio = 0.55;  // 2.2 of 4 cells
  g.use_unicode = true;
  // An empty label replaces the default "55%", which would otherwise cover three of the four
  // cells.
  g.label = Span("");
  Buffer buf = render(g, 4, 1);
  // Two cells are full and 0.2 of the third remains. That is 1.6 eighths, drawn as one eighth.
  EXPECT_EQ(buf.cell({2, 0})->symbol(), "▏");
  EXPECT_EQ(buf.cell({3, 0})->symbol(), " ");
}

// The value texts end in a space, which keeps the number apart from the rest of its bar. With no
// gap, the bars take consecutive rows.
BarChart histogram() {
  BarChart c;
  c.bar_gap = 0;
  c.max = 8;
  c.bars = {Bar{8, Line(" a"), "8 ", fg(RED), {}}, Bar{4, Line(" b"), "4 ", fg(GREEN), {}},
            Bar{0, Line("cc"), "0 ", fg(BLUE), {}}};
  return c;
}

TEST(BarChart, HorizontalBarsWithLabelsAndValues) {
  Buffer buf = render(histogram(), 11, 3);
  // clang-format off
  EXPECT_EQ(buf, [] {
    Buffer e = Buffer::with_lines({
        " a 8 ██████",
        " b 4 ██    ",
        "cc 0       "});
    // Two columns of label and a space leave 8 for bars, so 8 of 8 fills columns 3 to 10 and 4 of
    // 8 fills 3 to 6. The value text sits over the first two bar cells and is reversed there to
    // stay readable; the zero bar has nothing beneath its text, so that keeps the plain colour.
    e.set_style(Rect(3, 0, 8, 1), fg(RED));
    e.set_style(Rect(3, 0, 2, 1), mod(Modifier::REVERSED));
    e.set_style(Rect(3, 1, 4, 1), fg(GREEN));
    e.set_style(Rect(3, 1, 2, 1), mod(Modifier::REVERSED));
    e.set_style(Rect(3, 2, 2, 1), fg(BLUE));
    return e;
  }());
  // clang-format on
}

TEST(BarChart, RowsLimitTheBarsAndMaxDefaultsToTheLargest) {
  BarChart c = histogram();
  c.max.reset();
  // Four columns are left for bars. With the maximum taken from the data, 8 fills all four and 4
  // fills two; the third bar has no row.
  Buffer buf = render(c, 7, 2);
  EXPECT_EQ(row_text(buf, 0), " a 8 ██");
  EXPECT_EQ(row_text(buf, 1), " b 4   ");  // two filled cells, both under the value text
  c.bars.clear();
  EXPECT_EQ(render(c, 4, 1), blank(4, 1));
  EXPECT_EQ(render(histogram(), 0, 0), Buffer(Rect()));
  EXPECT_EQ(row_text(render(histogram(), 2, 1), 0), " a");  // no room for bars: only the label
}

// Builds one red set with both axes labelled and titled. The x range 0 to 4 and y range 0 to 2 are
// what the tests' cell positions are worked out from.
Chart scatter(const std::vector<std::pair<double, double>>& points) {
  Chart c;
  Dataset d;
  d.data = points;
  d.style = fg(RED);
  c.datasets.push_back(d);
  c.x_axis.bounds[0] = 0;
  c.x_axis.bounds[1] = 4;
  c.y_axis.bounds[0] = 0;
  c.y_axis.bounds[1] = 2;
  c.x_axis.labels = {Span("0.00"), Span("4.00")};
  c.y_axis.labels = {Span("0"), Span("2")};
  c.x_axis.title = Line("x");
  c.y_axis.title = Line("y");
  return c;
}

TEST(Chart, AxesLabelsTitlesAndDots) {
  // Seven columns have six steps between them, so x 2 is 3 steps along, in column 5, and x 4 is in
  // column 8. The last two points check the x limit and NaN.
  std::vector<std::pair<double, double>> pts = {{0, 0}, {4, 2}, {2, 1}, {5, 1}, {std::nan(""), 1}};
  Buffer buf = render(scatter(pts), 9, 6);
  // Graph: columns 2 to 8 (x 0 to 4 over 7 columns), rows 1 to 3 (y 2 down to 0); points outside or NaN left out.
  // clang-format off
  Buffer expected = Buffer::with_lines({
      " y       ",
      "2│      •",
      " │   •   ",
      "0│•      ",
      " └──────x",
      " 0.004.00"});
  // clang-format on
  expected.set_style(Rect(8, 1, 1, 1), fg(RED));
  expected.set_style(Rect(5, 2, 1, 1), fg(RED));
  expected.set_style(Rect(2, 3, 1, 1), fg(RED));
  EXPECT_EQ(buf, expected);
  // Too narrow for both x labels: the last one ends at the right edge over the first.
  EXPECT_EQ(row_text(render(scatter(pts), 8, 6), 5), " 0.04.00");
}

TEST(Chart, FlatRangeDrawsNoPoints) {
  std::vector<std::pair<double, double>> pts = {{1, 1}, {2, 1}};
  Chart c = scatter(pts);
  // Both points have y 1 and so lie within the bounds; what must keep them out is the zero range,
  // which can't be scaled to rows.
  c.y_axis.bounds[0] = c.y_axis.bounds[1] = 1;
  Buffer buf = render(c, 8, 6);
  for (const Cell& cell : buf.content()) EXPECT_NE(cell.symbol(), "•");
}

TEST(Chart, BrailleMarkersShareCells) {
  // With 8 dots across there are 7 steps, so x 1 is 1.75 steps along and must land on dot 1, still
  // in the first cell. Rounding up would move it into the next one.
  std::vector<std::pair<double, double>> pts = {{0, 2}, {1, 2}, {0, 0}};
  Chart c;
  Dataset d;
  d.data = pts;
  d.marker = Marker::Braille;
  c.datasets.push_back(d);
  c.x_axis.bounds[1] = 4;
  c.y_axis.bounds[1] = 2;
  Buffer buf = render(c, 5, 3);                // graph 4 x 2 cells = 8 x 8 dots; no labels, no titles
  EXPECT_EQ(buf.cell({1, 0})->symbol(), "⠉");  // (0, 2) and (1, 2): the two top dots of the first cell
  EXPECT_EQ(buf.cell({1, 1})->symbol(), "⡀");  // (0, 0): bottom left dot
}

TEST(Chart, LaterSetsColourTheCellsTheyShare) {
  // Graph of 4 x 2 cells, x 0 to 3 and y 0 to 1; many points of one set in one cell are one dot.
  std::vector<std::pair<double, double>> first(1000, {0, 1}),
      second = {{1, 1}, {1, 1}, {3, 0}}, third = {{3, 0}, {0, 0}}, braille = {{1, 0}}, over = {{1, 0}};
  first.push_back({1, 1});
  Chart c;
  const std::pair<std::span<const std::pair<double, double>>, Marker> sets[] = {{first, Marker::Dot},
                                                                                {second, Marker::Block},
                                                                                {third, Marker::Dot},
                                                                                {braille, Marker::Braille},
                                                                                {over, Marker::Dot}};
  // Matched to the sets by index, which is also the order they are added and drawn in.
  const Color colours[] = {RED, BLUE, GREEN, RED, BLUE};
  for (std::size_t i = 0; i < 5; ++i) {
    Dataset d;
    d.data = sets[i].first;
    d.marker = sets[i].second;
    d.style = fg(colours[i]);
    c.datasets.push_back(d);
  }
  c.x_axis.bounds[1] = 3;
  c.y_axis.bounds[1] = 1;
  Buffer buf = render(c, 5, 3);  // no labels, no titles: graph columns 1 to 4, rows 0 and 1
  const std::tuple<Position, const char*, Color> cells[] = {
      {{1, 0}, "•", RED}, {{2, 0}, "█", BLUE}, {{4, 1}, "•", GREEN}, {{1, 1}, "•", GREEN}, {{2, 1}, "•", BLUE}};
  for (const auto& [at, symbol, colour] : cells) {
    EXPECT_EQ(buf.cell(at)->symbol(), symbol) << at.x << "," << at.y;
    EXPECT_EQ(buf.cell(at)->fg, colour) << at.x << "," << at.y;
  }
}

TEST(Chart, LegendListsNamedSetsUnlessTooLarge) {
  std::vector<std::pair<double, double>> a = {{1, 1}}, b = {{3, 1}};
  Chart c = scatter(a);
  c.datasets[0].name = Line("10");
  Dataset second;
  second.data = b;
  second.name = Line("2");
  second.style = fg(GREEN);
  c.datasets.push_back(second);
  c.hidden_legend_constraints = {Constraint::min(0), Constraint::min(0)};
  Buffer buf = render(c, 12, 8);  // graph: 10 x 5
  std::string top = row_text(buf, 1);
  // The lengths are in bytes and box characters take three each, so the expected text's own size
  // is used to cut the row's tail. This checks that the legend touches the right edge.
  EXPECT_EQ(top.substr(top.size() - std::string("┌──┐").size()), "┌──┐");
  EXPECT_NE(row_text(buf, 2).find("│10│"), std::string::npos);
  EXPECT_NE(row_text(buf, 3).find("│2 │"), std::string::npos);
  // The legend fills columns 8 to 11, so column 9 holds the "2", drawn in its set's own colour.
  EXPECT_EQ(buf.cell({9, 3})->fg, GREEN);
  Chart small = c;
  // The legend box is 4 by 4: the longer name or the two rows, plus borders. A quarter of the 10
  // by 5 graph is smaller than that, so the legend is left out.
  small.hidden_legend_constraints = {Constraint::ratio(1, 4), Constraint::ratio(1, 4)};
  Buffer hidden = render(small, 12, 8);
  EXPECT_EQ(row_text(hidden, 2).find("│10│"), std::string::npos);
}

TEST(Chart, TinyAreas) {
  std::vector<std::pair<double, double>> pts = {{1, 1}};
  Chart c = scatter(pts);
  // These sizes leave no room for both axes and labels. The point is that drawing returns
  // normally, down to an area of 0 by 0.
  for (std::uint16_t w : {0, 1, 2}) {
    for (std::uint16_t h : {0, 1, 2}) {
      Buffer buf = render(c, w, h);
      EXPECT_EQ(buf.area(), Rect(0, 0, w, h));
    }
  }
}

}  // namespace
}  // namespace velmor::kit
