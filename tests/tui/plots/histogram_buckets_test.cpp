/*
 * Checks the steps that turn a column into histogram bars. For numbers, BucketGrid splits the
 * range from minimum to maximum into equal buckets and finds the one for a value, and
 * bucket_labels joins the counts with the bounds as text; histogram_buckets gives the result for a
 * whole column. For other columns value_buckets counts each distinct value instead. Either list of
 * buckets then goes to histogram_bars, which fits the labels and counts to a common width and
 * gives each bar its style.
 */
#include "tui/plots/histogram_buckets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/case_printer.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using testing_support::sql_frame;
using velmor::testing_support::PrintTo;
constexpr double INF = std::numeric_limits<double>::infinity();

// A range, its number of buckets, and the bucket in which a value must land. The name becomes part
// of the test's name, so it may hold only letters, digits and underscores.
struct IndexCase {
  const char* name;
  double minimum, maximum;
  std::size_t n;
  double value;
  std::size_t bucket;
};

class BucketIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(BucketIndex, FallsIntoItsBucket) {
  const IndexCase& c = GetParam();
  EXPECT_EQ(BucketGrid::over(c.minimum, c.maximum, c.n).index_of(c.value), c.bucket);
}

// With 0 to 100 in 4 buckets each is 25 wide and holds its lower bound, so 25 / 25 = 1 opens
// bucket 1. The maximum would give 100 / 25 = 4, one past the end, and is held in bucket 3, as are
// larger values. A range of one value has width 0 and everything goes to bucket 0. From -1e308 to
// 1e308 the plain difference overflows to infinity, yet 4e307 must still land in bucket 2, since
// it lies 1.4e308 above the minimum and a bucket is 5e307 wide.
INSTANTIATE_TEST_SUITE_P(Values, BucketIndex,
                         ::testing::Values(IndexCase{"minimum_first", 0, 100, 4, 0, 0},
                                           IndexCase{"lower_bound_opens_bucket", 0, 100, 4, 25, 1},
                                           IndexCase{"just_below_the_maximum", 0, 100, 4, 99.99, 3},
                                           IndexCase{"maximum_in_the_last_bucket", 0, 100, 4, 100, 3},
                                           IndexCase{"below_the_range", 0, 100, 4, -5, 0},
                                           IndexCase{"beyond_the_range", 0, 100, 4, 1e9, 3},
                                           IndexCase{"plus_infinity_last", 0, 100, 4, INF, 3},
                                           IndexCase{"minus_infinity_first", 0, 100, 4, -INF, 0},
                                           IndexCase{"negative_range", -10, -2, 2, -6, 1},
                                           IndexCase{"one_value_everything_first", 5, 5, 4, 5, 0},
                                           IndexCase{"huge_range_low_end", -1e308, 1e308, 4, -1e308, 0},
                                           IndexCase{"huge_range_middle", -1e308, 1e308, 4, 4e307, 2},
                                           IndexCase{"huge_range_maximum", -1e308, 1e308, 4, 1e308, 3}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BucketLabels, BoundsWithTwoDecimalsPaddedToTheMaximum) {
  BucketGrid grid = BucketGrid::over(0, 100, 4);
  std::vector<std::uint64_t> counts = {1, 2, 3, 4};
  // The last argument is the least width of a bound. At 6, "0.00" gets two spaces, and the label
  // adds one more in front.
  auto buckets = bucket_labels(counts, grid, 6);
  EXPECT_THAT(buckets,
              ::testing::ElementsAre(HistogramBucket{"   0.00 -  25.00", 1}, HistogramBucket{"  25.00 -  50.00", 2},
                                     HistogramBucket{"  50.00 -  75.00", 3}, HistogramBucket{"  75.00 - 100.00", 4}));
}

TEST(BucketLabels, LongerBoundsAreNotCut) {
  BucketGrid grid = BucketGrid::over(-1000, 5, 1);
  auto buckets = bucket_labels(std::vector<std::uint64_t>{7}, grid, 4);
  // "-1000.00" has 8 characters where 4 were asked for. It is kept whole, as the width only pads.
  EXPECT_EQ(buckets[0].label, " -1000.00 - 5.00");
}

// A query whose only column is counted, and the full list of buckets expected from it.
struct FrameCase {
  const char* name;
  const char* sql;  // one column `v`
  std::size_t n;
  std::vector<HistogramBucket> expected;
};

class NumberBuckets : public ::testing::TestWithParam<FrameCase> {};

TEST_P(NumberBuckets, CountsEveryFiniteValueOnce) {
  const FrameCase& c = GetParam();
  auto buckets = histogram_buckets(sql_frame(c.sql), 0, c.n);
  ASSERT_TRUE(buckets.ok()) << buckets.error().message();
  EXPECT_EQ(*buckets, c.expected);
}

// For 1, 2, null, 2, 3 in two buckets the width is 1: the first holds the 1, the second both 2s
// and the 3, and the null is left out. The infinities do not stretch the range, which stays 1 to
// 3, but they are counted in the end buckets: 1 and -inf make 2, while 2, 3 and inf make 3. Bounds
// are padded to the text of the maximum, so with a maximum of 0.00 the longer -10.00 simply sticks
// out.
INSTANTIATE_TEST_SUITE_P(
    Frames, NumberBuckets,
    ::testing::Values(FrameCase{"integers_and_a_null",
                                "SELECT * FROM (VALUES (1), (2), (NULL), (2), (3)) t(v)",
                                2,
                                {{" 1.00 - 2.00", 1}, {" 2.00 - 3.00", 3}}},
                      FrameCase{"single_value",
                                "SELECT 7 AS v FROM range(5)",
                                3,
                                {{" 7.00 - 7.00", 5}, {" 7.00 - 7.00", 0}, {" 7.00 - 7.00", 0}}},
                      FrameCase{"negative_values",
                                "SELECT * FROM (VALUES (-10), (-5), (0)) t(v)",
                                2,
                                {{" -10.00 - -5.00", 1}, {" -5.00 - 0.00", 2}}},
                      FrameCase{
                          "nan_skipped_infinities_at_the_ends",
                          "SELECT v::DOUBLE AS v FROM (VALUES ('1'), ('2'), ('3'), ('nan'), ('inf'), ('-inf')) t(v)",
                          2,
                          {{" 1.00 - 2.00", 2}, {" 2.00 - 3.00", 3}}},
                      FrameCase{"decimals",
                                "SELECT v::DECIMAL(10, 2) AS v FROM (VALUES (1.5), (2.25), (3.5)) t(v)",
                                2,
                                {{" 1.50 - 2.50", 2}, {" 2.50 - 3.50", 1}}},
                      FrameCase{"wide_integers",
                                "SELECT v::HUGEINT AS v FROM (VALUES (0), (10)) t(v)",
                                2,
                                {{"  0.00 -  5.00", 1}, {"  5.00 - 10.00", 1}}},
                      FrameCase{"unsigned_bytes",
                                "SELECT (range % 4)::UTINYINT AS v FROM range(8)",
                                4,
                                {{" 0.00 - 0.75", 2}, {" 0.75 - 1.50", 2}, {" 1.50 - 2.25", 2}, {" 2.25 - 3.00", 2}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(NumberBuckets, ManyRowsAcrossScanRanges) {
  // A million rows span many chunks, so the partial counts must add up with no row lost or counted
  // twice. The inner edges lie at 249999.75, 499999.5 and 749999.25, which puts 250000 whole
  // numbers in each bucket.
  auto buckets = histogram_buckets(sql_frame("SELECT range AS v FROM range(1000000)"), 0, 4);
  ASSERT_TRUE(buckets.ok());
  std::vector<std::uint64_t> counts;
  for (const auto& b : *buckets) counts.push_back(b.count);
  // Width 249999.75: the bucket of v is floor(v / 249999.75).
  EXPECT_THAT(counts, ::testing::ElementsAre(250000, 250000, 250000, 250000));
}

TEST(NumberBuckets, HugeRangeKeepsEveryValueInItsBucket) {
  // The distance between the ends is more than a double can hold. Zero lies on the middle edge and
  // so belongs to the upper bucket, together with the maximum.
  auto buckets = histogram_buckets(sql_frame("SELECT * FROM (VALUES (-1e308), (0.0), (1e308)) t(v)"), 0, 2);
  ASSERT_TRUE(buckets.ok());
  ASSERT_EQ(buckets->size(), 2u);
  EXPECT_EQ((*buckets)[0].count, 1u);
  EXPECT_EQ((*buckets)[1].count, 2u);
  // The bound is written out in full, with over three hundred digits, so only its beginning is
  // compared.
  EXPECT_EQ((*buckets)[0].label.substr(0, 4), " -10");
}

TEST(NumberBuckets, Failures) {
  struct Case {
    const char* sql;
    std::size_t n;
    const char* error;
  };
  // Null, missing and NaN values give no minimum or maximum, so there is no range to divide. A
  // bucket count of zero is an error of its own, even though the column has a value.
  for (const Case& c :
       {Case{"SELECT NULL::INTEGER AS v FROM range(3)", 4, "No value found"},
        Case{"SELECT 1 AS v WHERE false", 4, "No value found"}, Case{"SELECT 'nan'::DOUBLE AS v", 4, "No value found"},
        Case{"SELECT 1 AS v", 0, "Bucket count must be greater than zero"}}) {
    auto buckets = histogram_buckets(sql_frame(c.sql), 0, c.n);
    ASSERT_FALSE(buckets.ok()) << c.sql;
    EXPECT_EQ(buckets.error().message(), c.error) << c.sql;
  }
}

TEST(ValueBuckets, MostFrequentFirstNullAsEmptyLabel) {
  auto strings = value_buckets(sql_frame("SELECT * FROM (VALUES ('b'), ('a'), (NULL), ('a'), ('b'), ('a'), "
                                         "('first\nsecond')) t(v)"),
                               0);
  ASSERT_TRUE(strings.ok());
  // Ordered by falling count, with the null after the text that has the same count of 1. A text of
  // several lines is labelled by its first line alone.
  EXPECT_THAT(*strings, ::testing::ElementsAre(HistogramBucket{"a", 3}, HistogramBucket{"b", 2},
                                               HistogramBucket{"first", 1}, HistogramBucket{"", 1}));
  auto booleans = value_buckets(sql_frame("SELECT * FROM (VALUES (true), (false), (NULL), (true)) t(v)"), 0);
  ASSERT_TRUE(booleans.ok());
  EXPECT_THAT(*booleans,
              ::testing::ElementsAre(HistogramBucket{"true", 2}, HistogramBucket{"false", 1}, HistogramBucket{"", 1}));
  auto none = value_buckets(sql_frame("SELECT 'x' AS v WHERE false"), 0);
  ASSERT_TRUE(none.ok());
  // Having no rows is not an error here, unlike for numbers, because counting distinct values
  // needs no range.
  EXPECT_TRUE(none->empty());
}

TEST(HistogramBars, LabelsCutAndRightAlignedCountsPadded) {
  testing_support::TestThemeScope theme;
  std::vector<HistogramBucket> buckets = {{"short", 5}, {"a label much longer than twenty-four", 120}, {"東京", 0}};
  auto bars = histogram_bars(buckets);
  ASSERT_EQ(bars.size(), 3u);
  // Labels are brought to 24 cells: "short" gets 19 spaces in front, and the long one is cut after
  // 24 characters. The two wide characters take 4 cells in 6 bytes, so they get 20 spaces; padding
  // by bytes would put them out of line.
  EXPECT_EQ(bars[0].label, std::string(19, ' ') + "short");
  EXPECT_EQ(bars[1].label, "a label much longer than");
  EXPECT_EQ(bars[2].label, std::string(20, ' ') + "東京") << "aligned by the cells it takes";
  // Counts are padded to the longest one, "120", and end in a space that separates them from the
  // bar.
  EXPECT_EQ(bars[0].value_text, "  5 ");
  EXPECT_EQ(bars[1].value_text, "120 ");
  EXPECT_EQ(bars[2].value_text, "  0 ");
  EXPECT_EQ(bars[2].value, 0u);
  EXPECT_EQ(bars[0].style, testing_support::TestStyler().chart(0));
  EXPECT_EQ(bars[2].style, testing_support::TestStyler().chart(2));
  EXPECT_TRUE(histogram_bars({}).empty());
}

}  // namespace
}  // namespace velmor
