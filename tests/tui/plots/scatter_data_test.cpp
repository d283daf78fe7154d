/*
 * Checks the way from a frame to the data of a scatter plot. xy_points turns two columns into
 * number pairs, scatter_bounds finds the range of each axis, and scatter_points combines both and
 * can split the points by a third column. Points lie in one flat sequence with a list of group
 * start offsets, and group(i) gives the slice of one group. Failures come back as results whose
 * message the tests compare.
 */
#include "tui/plots/scatter_data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/frames.hpp"

namespace velmor {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using testing_support::sql_frame;

// Copies the slice into a vector that owns its points, so the matchers can compare it as an
// ordinary container.
std::vector<ScatterPoint> group(const ScatterPoints& points, std::size_t i) {
  auto g = points.group(i);
  return {g.begin(), g.end()};
}

TEST(XyPoints, RowsWithBothValuesInRowOrder) {
  // The second and third rows lack one value and drop out whole. The rest keep their row order and
  // are not sorted by x: 4 comes before 2.
  auto points = xy_points(sql_frame("SELECT * FROM (VALUES (1, 10.5), (NULL, 2.0), (3, NULL), (4, -1.0), (2, 0.0)) "
                                    "t(x, y)"),
                          "x", "y");
  ASSERT_TRUE(points.ok()) << points.error().message();
  ASSERT_EQ(points->group_count(), 1u);
  EXPECT_THAT(group(*points, 0), ElementsAre(Pair(1, 10.5), Pair(4, -1), Pair(2, 0)));
}

TEST(XyPoints, ValuesThatCannotBeConvertedCountAsNull) {
  // Text columns are converted, not refused. 'x' is no number, so its row is dropped although its
  // y would read as 3.
  auto points = xy_points(sql_frame("SELECT * FROM (VALUES ('1', '2'), ('x', '3'), ('4.5', '5')) t(x, y)"), "x", "y");
  ASSERT_TRUE(points.ok()) << points.error().message();
  EXPECT_THAT(group(*points, 0), ElementsAre(Pair(1, 2), Pair(4.5, 5)));
}

TEST(XyPoints, MissingColumnIsNamed) {
  auto points = xy_points(sql_frame("SELECT 1 AS x, 2 AS y"), "x", "z");
  ASSERT_FALSE(points.ok());
  EXPECT_EQ(points.error().message(), "column 'z' not found");
}

TEST(XyPoints, ManyRowsStayInOrder) {
  // A million rows make it likely that work split into parts would show up as points out of order.
  auto points = xy_points(sql_frame("SELECT range AS x, -range AS y FROM range(1000000)"), "x", "y");
  ASSERT_TRUE(points.ok());
  const auto& values = points->values();
  ASSERT_EQ(values.size(), 1000000u);
  bool ordered = true;
  // Folding the comparisons into one flag gives a single failure instead of up to a million. At i
  // = 0 the expected y is -0.0, which compares equal to 0.
  for (std::size_t i = 0; i < values.size(); ++i) ordered = ordered && values[i] == ScatterPoint(double(i), -double(i));
  EXPECT_TRUE(ordered);
}

TEST(ScatterBounds, FiniteCoordinatesOnly) {
  const double nan = std::nan(""), inf = INFINITY;
  // The offsets 0, 2, 2 make three groups: the first two points, none, and the last three. Each
  // coordinate counts by itself, so (3, inf) still adds x = 3 and (nan, 1) still adds y = 1. The
  // finite x values are 3, -2 and 7, the finite y values 1, 5 and 0.
  ScatterPoints points({{nan, 1}, {3, inf}, {-2, 5}, {7, -inf}, {inf, 0}}, {0, 2, 2});
  auto bounds = scatter_bounds(points);
  ASSERT_TRUE(bounds.ok());
  EXPECT_EQ(bounds->first, (AxisBounds{-2, 7}));
  EXPECT_EQ(bounds->second, (AxisBounds{0, 5}));
}

TEST(ScatterBounds, NoPointIsAnError) {
  // Covers no points at all, two empty groups, and points without a finite x. In the last case the
  // y values 1 and 2 are finite, yet one axis without a range is enough to fail.
  for (const ScatterPoints& points :
       {ScatterPoints(), ScatterPoints({}, {0, 0}), ScatterPoints({{std::nan(""), 1}, {INFINITY, 2}}, {0})}) {
    auto bounds = scatter_bounds(points);
    ASSERT_FALSE(bounds.ok());
    EXPECT_EQ(bounds.error().message(), "Empty dimension(s)");
  }
}

TEST(ScatterPoints, WithoutColourOneUnnamedGroup) {
  auto data = scatter_points(sql_frame("SELECT * FROM (VALUES (0, 1), (1234.5, 3)) t(a, b)"), "a", "b", std::nullopt);
  ASSERT_TRUE(data.ok());
  // The group names are absent, not an empty list, while the points still form one group. Code
  // that reads the names has to check for them first.
  EXPECT_FALSE(data->groups);
  EXPECT_EQ(data->points.group_count(), 1u);
  // The bounds are the exact extremes of the data, without rounding or padding.
  EXPECT_EQ(data->x_bounds, (AxisBounds{0, 1234.5}));
  EXPECT_EQ(data->y_bounds, (AxisBounds{1, 3}));
  EXPECT_EQ(data->x_column, "a");
  EXPECT_EQ(data->y_column, "b");
}

TEST(ScatterPoints, GroupsNamedByTheirTextAndOrderedAsBytes) {
  // Group values are compared as text, so "10" sorts before "2". The NULL colour becomes the empty
  // string and therefore comes first, while a NULL coordinate removes the point.
  auto data = scatter_points(sql_frame("SELECT * FROM (VALUES (1, 1, 9), (2, 2, 10), (3, 3, 2), (4, 4, 9), "
                                       "(5, 5, NULL), (NULL, 6, 7)) t(x, y, c)"),
                             "x", "y", "c");
  ASSERT_TRUE(data.ok()) << data.error().message();
  ASSERT_TRUE(data->groups);
  // 7 occurs only in a row without x: its group is empty but listed.
  EXPECT_THAT(*data->groups, ElementsAre("", "10", "2", "7", "9"));
  ASSERT_EQ(data->points.group_count(), 5u);
  EXPECT_THAT(group(data->points, 0), ElementsAre(Pair(5, 5)));
  EXPECT_THAT(group(data->points, 1), ElementsAre(Pair(2, 2)));
  EXPECT_THAT(group(data->points, 2), ElementsAre(Pair(3, 3)));
  EXPECT_TRUE(group(data->points, 3).empty());
  // Rows 1 and 4 share the colour 9 and stay in row order inside their group.
  EXPECT_THAT(group(data->points, 4), ElementsAre(Pair(1, 1), Pair(4, 4)));
}

TEST(ScatterPoints, TextAndBooleanColours) {
  // Here "None" is an ordinary column name and groups the points. Only an absent optional, as in
  // the test without colour, turns grouping off.
  auto text = scatter_points(sql_frame("SELECT * FROM (VALUES (1, 1, 'b'), (2, 2, 'a'), (3, 3, 'b')) t(x, y, None)"),
                             "x", "y", "None");
  ASSERT_TRUE(text.ok());
  EXPECT_THAT(*text->groups, ElementsAre("a", "b"));
  EXPECT_THAT(group(text->points, 1), ElementsAre(Pair(1, 1), Pair(3, 3)));
  // Booleans are named by their text, so "false" sorts first and group 0 holds the odd x values.
  auto flags =
      scatter_points(sql_frame("SELECT range AS x, range AS y, range % 2 = 0 AS f FROM range(4)"), "x", "y", "f");
  ASSERT_TRUE(flags.ok());
  EXPECT_THAT(*flags->groups, ElementsAre("false", "true"));
  EXPECT_THAT(group(flags->points, 0), ElementsAre(Pair(1, 1), Pair(3, 3)));
}

TEST(ScatterPoints, GroupsOfManyRowsKeepRowOrder) {
  auto data =
      scatter_points(sql_frame("SELECT range AS x, range AS y, range % 3 AS c FROM range(1000000)"), "x", "y", "c");
  ASSERT_TRUE(data.ok());
  ASSERT_EQ(data->points.group_count(), 3u);
  for (std::size_t g = 0; g < 3; ++g) {
    auto points = data->points.group(g);
    // 1000000 is 3 * 333333 + 1, and the extra row, x = 999999, is divisible by 3, so group 0 has
    // one point more.
    ASSERT_EQ(points.size(), g == 0 ? 333334u : 333333u);
    bool ordered = true;
    // The member at index i of group g must be 3 * i + g; in group 2, for example, index 1 holds
    // 5.
    for (std::size_t i = 0; i < points.size(); ++i) ordered = ordered && points[i].first == double(3 * i + g);
    EXPECT_TRUE(ordered) << "group " << g;
  }
}

TEST(ScatterPoints, Failures) {
  struct Case {
    const char* sql;
    std::optional<std::string> colour;
    const char* error;
  };
  // The first three cases leave no point to take bounds from: x is NULL throughout, or there are
  // no rows. The third also shows that an axis column may serve as the colour. The last has a
  // valid point, so only the missing colour column can make it fail.
  for (const Case& c : {Case{"SELECT NULL::INTEGER AS x, 1 AS y FROM range(3)", std::nullopt, "Empty dimension(s)"},
                        Case{"SELECT 1 AS x, 1 AS y WHERE false", std::nullopt, "Empty dimension(s)"},
                        Case{"SELECT 1 AS x, 1 AS y WHERE false", "x", "Empty dimension(s)"},
                        Case{"SELECT 1 AS x, 1 AS y", "c", "column 'c' not found"}}) {
    auto data = scatter_points(sql_frame(c.sql), "x", "y", c.colour);
    ASSERT_FALSE(data.ok()) << c.sql;
    EXPECT_EQ(data.error().message(), c.error) << c.sql;
  }
}

}  // namespace
}  // namespace velmor
