#pragma once
// What the scatter plot draws: the rows of two number columns as (x, y) points, optionally split into groups by
// the values of a third column, and the bounds of both axes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collections/ragged_vec.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor {

using ScatterPoint = std::pair<double, double>;
using ScatterPoints = collections::RaggedVec<ScatterPoint>;
using AxisBounds = std::array<double, 2>;  // minimum, maximum

struct ScatterData {
  ScatterPoints points;
  std::string x_column;
  std::string y_column;
  std::optional<std::vector<std::string>> groups;  // one name per group of `points`; none without a colour column
  AxisBounds x_bounds{};
  AxisBounds y_bounds{};
};

// The rows where both columns hold a value (read as 64-bit floats; a value that cannot be converted counts as
// null), in row order, as one group.
Result<ScatterPoints> xy_points(const engine::Frame& frame, std::string_view x, std::string_view y);

// The smallest and largest finite coordinate of each axis; "Empty dimension(s)" when an axis has none (no points
// at all, or only NaNs and infinities).
Result<std::pair<AxisBounds, AxisBounds>> scatter_bounds(const ScatterPoints& points);

// The points of `x` against `y`; with `color_by`, one group per distinct value of that column (nulls form one
// group, named by the empty text), named by the value's cell text and ordered by name as bytes, groups of equal
// names in the order their values first occur. A group may be empty: its value occurs only in rows without a
// point.
Result<ScatterData> scatter_points(const engine::Frame& frame, std::string_view x, std::string_view y,
                                   const std::optional<std::string>& color_by);

}  // namespace velmor
