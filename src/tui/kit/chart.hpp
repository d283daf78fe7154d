#pragma once
// A scatter chart: data sets of (x, y) points drawn as markers over two axes, with labels, titles and a legend.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tui/kit/block.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

enum class Marker : std::uint8_t {
  Dot,      // "•", one point per cell
  Braille,  // braille dots, two by four points per cell
  Block,    // "█", one point per cell
};

struct Dataset {
  std::optional<Line> name;                         // listed in the legend; unnamed sets are not
  std::span<const std::pair<double, double>> data;  // not owned: must outlive the drawing
  Marker marker = Marker::Dot;
  Style style;
};

struct Axis {
  Line title;
  double bounds[2] = {0, 0};  // the values at the two ends of the axis
  std::vector<Span> labels;   // spread evenly from the first end to the second
  Style style;                // the axis line
};

struct Chart {
  std::vector<Dataset> datasets;
  std::optional<Block> block;
  Axis x_axis;
  Axis y_axis;
  Style style;  // laid over the whole area
  bool legend = true;
  // The legend box (top right of the plotting area) is left out when it is wider or taller than these grant of
  // the plotting area's width and height.
  std::pair<Constraint, Constraint> hidden_legend_constraints{Constraint::ratio(1, 4), Constraint::ratio(1, 4)};

  // Layout inside the block: the y title on the top row; the y labels right-aligned in a column left of the y
  // axis line; the x axis line on the second row from the bottom with the x title at its right end; the x labels
  // on the bottom row (first one starting at the axis, last one ending at the right edge). A point is drawn only
  // when both bounds are ordered and apart and the point lies within them; the lower bound maps to the first
  // column or the bottom row, the upper bound to the last column or the top row.
  void render(Rect area, Buffer& buf) const;

  // Where the points go when the chart is drawn into `area`.
  Rect graph_area(Rect area) const;
  // The cell a point of a whole-cell marker (Dot, Block) takes in a graph of this size, counted row by row from the
  // top left; none when the point is not drawn. A set's points that share a cell draw the same as one of them.
  std::optional<std::uint32_t> cell_of(std::pair<double, double> point, Size graph) const;
};

}  // namespace velmor::kit
