/*
 * Collects the points of a scatter plot from two columns, split into groups when a colour column
 * is given, and finds the bounds of both axes. Column names are resolved first, then the rows are
 * scanned in parallel, with each row range filling its own storage. Without a colour column the
 * ranges are simply joined. With one, each range numbers the colour values it meets, the
 * numberings are merged, and the points are laid out group after group in one array. Bounds come
 * last, over the points of all groups together.
 */
#include "tui/plots/scatter_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "engine/row_scan.hpp"
#include "tui/misc/any_value_formatter.hpp"

namespace velmor {
namespace {

using engine::ColumnChunk;
using engine::TypeId;

Result<std::size_t> find_column(const engine::Frame& frame, std::string_view name) {
  if (auto index = frame.column_index(name)) return *index;
  return Error::format("column '{}' not found", name);
}

template <typename T>
void append_bytes(std::string& key, T value) {
  // Copies the raw bytes at a fixed size; the keys live only in memory during one call, so byte
  // order does not matter. Zero bytes are fine in a std::string.
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  key.append(bytes, sizeof(T));
}

// Bytes that tell the values of a colour column apart: a kind, then the value as stored.
void value_key(const ColumnChunk& c, std::size_t i, CellFormatter& formatter, std::string& key) {
  // The buffer is reused from row to row. The leading letter keeps kinds apart: a null is "n"
  // alone, while the text "n" becomes "sn".
  key.clear();
  if (!c.is_valid(i)) {
    key.push_back('n');
    return;
  }
  switch (c.dtype().id()) {
    case TypeId::String:
    case TypeId::Binary:
    case TypeId::Categorical:
      key.push_back('s');
      key.append(c.string_at(i));
      return;
    case TypeId::Boolean: key.push_back(c.bool_at(i) ? 't' : 'f'); return;
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
      key.push_back('i');
      append_bytes(key, c.int64_at(i));
      return;
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64:
      key.push_back('u');
      append_bytes(key, c.uint64_at(i));
      return;
    case TypeId::Int128:
    case TypeId::UInt128:
    case TypeId::Decimal: {
      key.push_back('w');
      engine::Wide w = c.wide_at(i);
      // Both halves are needed, since values that differ only in the upper one would otherwise
      // share a group.
      append_bytes(key, w.lo);
      append_bytes(key, w.hi);
      return;
    }
    default:
      key.push_back('v');
      // Remaining types are keyed by their text, so values that format alike fall into one group.
      key.append(formatter.format_any_value(c.value_at(i)));
      return;
  }
}

// The points of one range of rows, each with the range's own number of its colour value.
struct RangeParts {
  // From a value's key to its number in this range; the number is also its index in keys and
  // first_value.
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<std::string> keys;           // per part, in order of first occurrence
  std::vector<engine::Value> first_value;  // per part
  std::vector<ScatterPoint> points;
  // Runs parallel to points: entry p is the group number, local to this range, of point p.
  std::vector<std::uint32_t> part_of_point;
};

void add_row(RangeParts& out, std::span<const ColumnChunk> c, std::size_t i, CellFormatter& formatter,
             std::string& key) {
  // The colour value is registered before the coordinates are checked, so a value whose rows all
  // lack a coordinate still becomes a group, one without points.
  value_key(c[2], i, formatter, key);
  // The number offered is the next free one; for a known key try_emplace leaves the stored number
  // alone.
  auto [it, added] = out.ids.try_emplace(key, std::uint32_t(out.keys.size()));
  if (added) {
    out.keys.push_back(key);
    out.first_value.push_back(c[2].value_at(i));
  }
  // Only nulls are dropped here. NaN and infinite coordinates stay among the points and are passed
  // over when the bounds are taken.
  if (c[0].is_valid(i) && c[1].is_valid(i)) {
    out.points.emplace_back(c[0].double_at(i), c[1].double_at(i));
    out.part_of_point.push_back(it->second);
  }
}

struct Parts {
  std::vector<engine::Value> first_value;                 // per part, in order of first occurrence
  std::vector<std::vector<std::uint32_t>> range_to_part;  // per range: its part numbers to these
};

// Gives each key one number across all ranges. If range 0 met A, B and range 1 met B, C, the parts
// are A, B, C and the maps are {0, 1} and {1, 2}. Walking the ranges in order is what makes the
// numbering follow first occurrence.
Parts merge_parts(const std::vector<RangeParts>& ranges) {
  Parts parts;
  std::unordered_map<std::string, std::uint32_t> ids;
  for (const RangeParts& r : ranges) {
    auto& map = parts.range_to_part.emplace_back();
    for (std::size_t k = 0; k < r.keys.size(); ++k) {
      auto [it, added] = ids.try_emplace(r.keys[k], std::uint32_t(parts.first_value.size()));
      if (added) parts.first_value.push_back(r.first_value[k]);
      map.push_back(it->second);
    }
  }
  return parts;
}

// Groups ordered by name as bytes; equal names keep the order of first occurrence.
ScatterData group_points(std::vector<RangeParts> ranges) {
  Parts parts = merge_parts(ranges);
  CellFormatter formatter(current_precision());
  std::vector<std::string> names;
  for (const auto& v : parts.first_value) names.emplace_back(formatter.format_value(v));
  // Sorts part numbers instead of the names, because the points still refer to parts. For parts
  // named b, a the order is {1, 0}; position is its inverse, from a part to its place in the
  // sorted list.
  std::vector<std::uint32_t> order(names.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return names[a] < names[b]; });
  std::vector<std::uint32_t> position(order.size());
  for (std::size_t p = 0; p < order.size(); ++p) position[order[p]] = std::uint32_t(p);

  // A counting sort by group. Sizes are tallied one slot to the right, so that the running sum
  // turns them into start offsets: groups of 3 and 2 points give {0, 3, 2}, then {0, 3, 5}. The
  // last entry is the total.
  std::vector<std::size_t> starts(order.size() + 1, 0);
  for (std::size_t r = 0; r < ranges.size(); ++r)
    for (std::uint32_t local : ranges[r].part_of_point) ++starts[position[parts.range_to_part[r][local]] + 1];
  std::partial_sum(starts.begin(), starts.end(), starts.begin());
  std::vector<ScatterPoint> values(starts.back());
  // The next free slot of each group, kept apart from starts because it moves as points are
  // placed.
  std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
  for (std::size_t r = 0; r < ranges.size(); ++r) {
    const RangeParts& range = ranges[r];
    for (std::size_t p = 0; p < range.points.size(); ++p)
      values[next[position[parts.range_to_part[r][range.part_of_point[p]]]]++] = range.points[p];
    // Frees the range once it is copied, so that both copies of all points are not held until the
    // end.
    ranges[r] = RangeParts();
  }
  // Drops the total, leaving one start per group. A group without points has the same start as the
  // one after it.
  starts.pop_back();

  ScatterData data;
  data.points = ScatterPoints(std::move(values), std::move(starts));
  data.groups.emplace();
  // The names follow the same order as the starts, so group g has name g. Each name is moved out
  // once and not read again.
  for (std::uint32_t part : order) data.groups->push_back(std::move(names[part]));
  return data;
}

Result<ScatterData> grouped_points(const engine::Frame& frame, std::size_t x, std::size_t y, std::size_t by) {
  std::vector<RangeParts> ranges(engine::scan_range_count(frame));
  // The coordinates are read as doubles, but the colour column keeps its own type, so that its
  // keys are built from the stored values.
  const engine::ScanColumn columns[] = {engine::as_float64(x), engine::as_float64(y), {by, std::nullopt}};
  const Precision precision = current_precision();
  VELMOR_TRY(engine::scan_rows_parallel(frame, columns, [&](std::size_t range, std::span<const ColumnChunk> c) {
    // Formatter and key buffer belong to this callback, so threads share neither.
    CellFormatter formatter(precision);
    std::string key;
    for (std::size_t i = 0; i < c[0].size(); ++i) add_row(ranges[range], c, i, formatter, key);
    return true;
  }));
  return group_points(std::move(ranges));
}

// The points of the rows where both columns hold a value, in row order, as one group.
Result<ScatterPoints> points_of(const engine::Frame& frame, std::size_t x, std::size_t y) {
  std::vector<std::vector<ScatterPoint>> per_range(engine::scan_range_count(frame));
  const engine::ScanColumn columns[] = {engine::as_float64(x), engine::as_float64(y)};
  VELMOR_TRY(engine::scan_rows_parallel(frame, columns, [&](std::size_t range, std::span<const ColumnChunk> c) {
    auto& out = per_range[range];
    for (std::size_t i = 0; i < c[0].size(); ++i)
      if (c[0].is_valid(i) && c[1].is_valid(i)) out.emplace_back(c[0].double_at(i), c[1].double_at(i));
    return true;
  }));
  std::size_t total = 0;
  // The sizes are summed first, so that joining the ranges allocates once.
  for (const auto& r : per_range) total += r.size();
  std::vector<ScatterPoint> values;
  values.reserve(total);
  for (auto& r : per_range) {
    values.insert(values.end(), r.begin(), r.end());
    r = {};
  }
  // A single group starting at 0, also when there are no points.
  return ScatterPoints(std::move(values), {0});
}

// A coordinate lowers or raises a bound only when it is finite; a bound that is not yet set takes it.
void widen(AxisBounds& bounds, bool& set, double v) {
  if (!std::isfinite(v)) return;
  if (!set) {
    // The first finite value sets both ends, so an axis with a single value gets bounds of zero
    // width.
    bounds = {v, v};
    set = true;
    return;
  }
  bounds[0] = std::min(bounds[0], v);
  bounds[1] = std::max(bounds[1], v);
}

}  // namespace

Result<ScatterPoints> xy_points(const engine::Frame& frame, std::string_view x, std::string_view y) {
  auto xi = find_column(frame, x);
  if (!xi.ok()) return std::move(xi).error();
  auto yi = find_column(frame, y);
  if (!yi.ok()) return std::move(yi).error();
  return points_of(frame, *xi, *yi);
}

Result<std::pair<AxisBounds, AxisBounds>> scatter_bounds(const ScatterPoints& points) {
  AxisBounds xs{}, ys{};
  bool x_set = false, y_set = false;
  // Each axis is judged by itself: the points (1, NaN) and (5, 2) give x from 1 to 5 and y from 2
  // to 2.
  for (const auto& [x, y] : points.values()) {
    widen(xs, x_set, x);
    widen(ys, y_set, y);
  }
  // One axis without a finite value is enough to fail, even when the other has a range.
  if (!x_set || !y_set) return Error("Empty dimension(s)");
  return std::pair(xs, ys);
}

Result<ScatterData> scatter_points(const engine::Frame& frame, std::string_view x, std::string_view y,
                                   const std::optional<std::string>& color_by) {
  auto xi = find_column(frame, x);
  if (!xi.ok()) return std::move(xi).error();
  auto yi = find_column(frame, y);
  if (!yi.ok()) return std::move(yi).error();
  ScatterData data;
  if (color_by) {
    auto by = find_column(frame, *color_by);
    if (!by.ok()) return std::move(by).error();
    auto grouped = grouped_points(frame, *xi, *yi, *by);
    if (!grouped.ok()) return std::move(grouped).error();
    // Replaces the whole struct, so bounds and column names have to be filled in after this point.
    data = std::move(*grouped);
  } else {
    auto points = points_of(frame, *xi, *yi);
    if (!points.ok()) return std::move(points).error();
    // The group names stay unset on this path; only group_points fills them.
    data.points = std::move(*points);
  }
  auto bounds = scatter_bounds(data.points);
  if (!bounds.ok()) return std::move(bounds).error();
  std::tie(data.x_bounds, data.y_bounds) = *bounds;
  data.x_column = std::string(x);
  data.y_column = std::string(y);
  return data;
}

}  // namespace velmor
