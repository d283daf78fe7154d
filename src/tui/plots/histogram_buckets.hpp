#pragma once
// What the histogram counts: equal-width buckets over the values of a number column, or the distinct values of a
// boolean or text column, and the bars drawn from either.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/frame.hpp"
#include "tui/kit/style.hpp"
#include "util/error.hpp"

namespace velmor {

struct HistogramBucket {
  std::string label;
  std::uint64_t count = 0;
  bool operator==(const HistogramBucket&) const = default;
};

// `count` buckets of equal width from `minimum`; the last one ends at the maximum and also holds it.
struct BucketGrid {
  double minimum = 0;
  double width = 0;
  std::size_t count = 0;
  // The range is wider than a double holds (from near the lowest to near the highest double): positions are
  // measured on halved values.
  bool halved = false;

  static BucketGrid over(double minimum, double maximum, std::size_t count);

  // The bucket of a value that is not NaN: (value - minimum) / width truncated, values below the minimum in the
  // first bucket, values at or beyond the maximum (and infinities) in the last; with width 0 all in the first.
  std::size_t index_of(double value) const;
  double lower_bound(std::size_t bucket) const;
};

// One label per bucket: a space, the lower bound, " - ", the upper bound, each bound with two decimals and padded
// on the left to `bound_width` characters (a longer one is not cut).
std::vector<HistogramBucket> bucket_labels(std::span<const std::uint64_t> counts, const BucketGrid& grid,
                                           std::size_t bound_width);

// `n` buckets over the finite values of a number column, cast to 64-bit floats (values that cannot be converted
// count as null). Nulls and NaNs are not counted; infinities fall into the first or last bucket.
// Errors: "Bucket count must be greater than zero"; "No value found" when no value is finite.
Result<std::vector<HistogramBucket>> histogram_buckets(const engine::Frame& frame, std::size_t column, std::size_t n);

// One bucket per distinct value of the column, most frequent first; the label is the value's cell text (empty for
// null).
Result<std::vector<HistogramBucket>> value_buckets(const engine::Frame& frame, std::size_t column);

struct HistogramBar {
  std::string label;  // cut to the label width and right-aligned to it
  std::uint64_t value = 0;
  std::string value_text;  // the count right-aligned to the widest count, then a space
  kit::Style style;        // the theme's chart style of the bar's position
};

// Bars of the buckets in their order: labels cut to at most 24 cells and right-aligned to the widest label.
std::vector<HistogramBar> histogram_bars(std::span<const HistogramBucket> buckets);

}  // namespace velmor
