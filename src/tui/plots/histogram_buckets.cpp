/*
 * Turns one column into labelled counts, and those into bars ready to draw. Number columns take
 * two scans: the first finds the finite range, from which a grid is laid, and the second counts
 * each value into a bucket of that grid. Boolean and text columns skip the grid and take one
 * bucket per distinct value. Both routes give the same bucket type, so the bar step needs no
 * knowledge of where the buckets came from. The parallel scans write into one slot per row range
 * and join the slots afterwards in range order, which keeps them free of locks.
 */
#include "tui/plots/histogram_buckets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "config/settings.hpp"
#include "engine/row_scan.hpp"
#include "engine/value_counts.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/misc/any_value_formatter.hpp"

namespace velmor {
namespace {

constexpr std::size_t MAX_LABEL_WIDTH = 24;

std::string two_decimals(double value) { return fmt::format("{:.2f}", value); }

// Width is measured in terminal cells, not bytes, so that labels with wide characters still line
// up. The comparison comes before the unsigned subtraction, which would wrap for a text wider than
// the column.
std::string pad_left(std::string_view text, std::size_t width) {
  std::size_t w = kit::display_width(text);
  return std::string(w < width ? width - w : 0, ' ') + std::string(text);
}

// The smallest and the largest finite value; none when there is no finite value.
Result<std::optional<std::pair<double, double>>> finite_range(const engine::Frame& frame, std::size_t column) {
  struct Fold {
    // The infinities are the neutral starts for min and max: the first finite value replaces both.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool any = false;
  };
  std::vector<Fold> folds(engine::scan_range_count(frame));
  const engine::ScanColumn columns[] = {engine::as_float64(column)};
  VELMOR_TRY(engine::scan_rows_parallel(frame, columns, [&](std::size_t range, std::span<const engine::ColumnChunk> c) {
    Fold& f = folds[range];
    for (std::size_t i = 0; i < c[0].size(); ++i) {
      if (!c[0].is_valid(i)) continue;
      double v = c[0].double_at(i);
      // An infinite end would leave the grid without a usable bucket width, so only finite values
      // shape the range.
      if (!std::isfinite(v)) continue;
      f.low = std::min(f.low, v);
      f.high = std::max(f.high, v);
      f.any = true;
    }
    return true;
  }));
  Fold all;
  for (const Fold& f : folds) {
    if (!f.any) continue;
    all.low = std::min(all.low, f.low);
    all.high = std::max(all.high, f.high);
    all.any = true;
  }
  if (!all.any) return std::optional<std::pair<double, double>>();
  return std::optional(std::pair(all.low, all.high));
}

Result<std::vector<std::uint64_t>> bucket_counts(const engine::Frame& frame, std::size_t column,
                                                 const BucketGrid& grid) {
  // Each row range counts into its own full set of buckets, so memory grows with ranges times
  // buckets.
  std::vector<std::vector<std::uint64_t>> per_range(engine::scan_range_count(frame),
                                                    std::vector<std::uint64_t>(grid.count));
  const engine::ScanColumn columns[] = {engine::as_float64(column)};
  VELMOR_TRY(engine::scan_rows_parallel(frame, columns, [&](std::size_t range, std::span<const engine::ColumnChunk> c) {
    auto& counts = per_range[range];
    for (std::size_t i = 0; i < c[0].size(); ++i) {
      if (!c[0].is_valid(i)) continue;
      double v = c[0].double_at(i);
      // Infinities are counted here although finite_range skipped them; index_of clamps them into
      // an end bucket. A NaN has no place on the scale and is dropped.
      if (!std::isnan(v)) ++counts[grid.index_of(v)];
    }
    return true;
  }));
  std::vector<std::uint64_t> counts(grid.count);
  for (const auto& range : per_range)
    for (std::size_t b = 0; b < counts.size(); ++b) counts[b] += range[b];
  return counts;
}

}  // namespace

// For 0 to 10 in 5 buckets the width is 2. A count of zero returns early with width 0, and such a
// grid must not reach index_of, where count - 1 would wrap.
BucketGrid BucketGrid::over(double minimum, double maximum, std::size_t count) {
  BucketGrid grid;
  grid.minimum = minimum;
  grid.count = count;
  if (count == 0) return grid;
  double n = static_cast<double>(count);
  if (std::isfinite(maximum - minimum)) {
    grid.width = (maximum - minimum) / n;
  } else {
    // The difference of two finite doubles can overflow to infinity. From -1.5e308 to 1.5e308 in 3
    // buckets, the halved ends are 1.5e308 apart and the width is 5e307; index_of must then halve
    // values too, which puts 0 at position 1.5, in bucket 1.
    grid.halved = true;
    grid.width = (maximum * 0.5 - minimum * 0.5) / n;  // the width of a bucket of halved values
  }
  return grid;
}

std::size_t BucketGrid::index_of(double value) const {
  double position = halved ? (value * 0.5 - minimum * 0.5) / width : (value - minimum) / width;
  std::uint64_t index = 0;
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, so such positions,
  // infinity included, are caught before the cast.
  if (position >= 18446744073709551616.0)
    index = std::numeric_limits<std::uint64_t>::max();
  else if (position >= 0)
    index = static_cast<std::uint64_t>(position);  // NaN (0 / 0) is neither: bucket 0
  // The maximum itself lands one past the end: with 0 to 10 in 5 buckets, 10 / 2 gives 5, which is
  // pulled back to bucket 4.
  return static_cast<std::size_t>(std::min<std::uint64_t>(index, count - 1));
}

// Also called with bucket == count, which gives the end of the last bucket, the maximum up to
// rounding.
double BucketGrid::lower_bound(std::size_t bucket) const {
  double i = static_cast<double>(bucket);
  return halved ? (i * width + minimum * 0.5) * 2 : i * width + minimum;
}

std::vector<HistogramBucket> bucket_labels(std::span<const std::uint64_t> counts, const BucketGrid& grid,
                                           std::size_t bound_width) {
  std::vector<HistogramBucket> buckets;
  buckets.reserve(counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The upper bound is the next bucket's lower bound from the same formula, so neighbouring
    // labels show the same number. With 0 to 10 in 5 buckets and a bound width of 5, bucket 0
    // reads 0.00 to 2.00, each bound padded by one space.
    std::string label = " " + pad_left(two_decimals(grid.lower_bound(i)), bound_width) + " - " +
                        pad_left(two_decimals(grid.lower_bound(i + 1)), bound_width);
    buckets.push_back({std::move(label), counts[i]});
  }
  return buckets;
}

Result<std::vector<HistogramBucket>> histogram_buckets(const engine::Frame& frame, std::size_t column, std::size_t n) {
  // Checked before any scan, since the grid cannot index into zero buckets.
  if (n == 0) return Error("Bucket count must be greater than zero");
  auto range = finite_range(frame, column);
  if (!range.ok()) return std::move(range).error();
  if (!*range) return Error("No value found");
  auto [minimum, maximum] = **range;
  BucketGrid grid = BucketGrid::over(minimum, maximum, n);
  auto counts = bucket_counts(frame, column, grid);
  if (!counts.ok()) return std::move(counts).error();
  return bucket_labels(*counts, grid, two_decimals(maximum).size());
}

Result<std::vector<HistogramBucket>> value_buckets(const engine::Frame& frame, std::size_t column) {
  auto counted = engine::value_counts(frame, column);
  if (!counted.ok()) return std::move(counted).error();
  std::vector<std::vector<HistogramBucket>> per_range(engine::scan_range_count(*counted));
  const engine::ScanColumn columns[] = {{0, std::nullopt}, {1, std::nullopt}};
  // Read once before the parallel scan, so that all ranges format with the same precision.
  const Precision precision = current_precision();
  VELMOR_TRY(
      engine::scan_rows_parallel(*counted, columns, [&](std::size_t range, std::span<const engine::ColumnChunk> c) {
        // Made inside the callback, so no formatter is shared between threads.
        CellFormatter formatter(precision);
        auto& out = per_range[range];
        for (std::size_t i = 0; i < c[0].size(); ++i) {
          std::string label;
          if (c[0].is_valid(i))
            label = c[0].dtype().is_text() ? formatter.first_line(c[0].string_at(i))
                                           : formatter.format_value(c[0].value_at(i));
          out.push_back({std::move(label), c[1].uint64_at(i)});
        }
        return true;
      }));
  std::vector<HistogramBucket> buckets;
  buckets.reserve(counted->height());
  // Appending the ranges in order keeps the order in which value_counts returned its rows.
  for (auto& range : per_range) std::move(range.begin(), range.end(), std::back_inserter(buckets));
  return buckets;
}

// Two passes: the first finds the widest label and count, the second pads to them. Counts 7 and
// 120 give a width of 3, so the 7 gets two leading spaces.
std::vector<HistogramBar> histogram_bars(std::span<const HistogramBucket> buckets) {
  std::size_t label_width = 0, count_width = 1;
  for (const auto& b : buckets) {
    label_width = std::max(label_width, kit::display_width(b.label));
    count_width = std::max(count_width, std::to_string(b.count).size());
  }
  label_width = std::min(label_width, MAX_LABEL_WIDTH);
  std::vector<HistogramBar> bars;
  bars.reserve(buckets.size());
  for (std::size_t i = 0; i < buckets.size(); ++i) {
    const auto& b = buckets[i];
    // Cutting comes before padding, so a label that ends up narrower than the column is filled up
    // again.
    bars.push_back({pad_left(kit::truncate_to_width(b.label, label_width), label_width), b.count,
                    pad_left(std::to_string(b.count), count_width) + " ", current_theme().chart(i)});
  }
  return bars;
}

}  // namespace velmor
