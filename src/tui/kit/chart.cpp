/*
 * Turns data sets into a plot with axes, labels and a legend. layout_chart first divides the inner
 * area into rows and columns, and the drawing functions then read that layout, painting axes,
 * labels, points and legend in turn so that later parts cover earlier ones. graph_area and cell_of
 * use the same layout and mapping code as the drawing, so positions they report agree with
 * whole-cell markers on screen.
 */
#include "tui/kit/chart.hpp"

#include <algorithm>
#include <cmath>

#include "tui/kit/buffer.hpp"
#include "tui/kit/draw_text.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor::kit {
namespace {

// An optional member left unset means that the part is not wanted or found no room, and its
// drawing is skipped.
struct ChartLayout {
  Rect graph;                           // where points go
  std::optional<Rect> y_title;          // row for the y axis title
  std::optional<std::uint16_t> axis_x;  // column of the y axis line
  std::optional<std::uint16_t> axis_y;  // row of the x axis line
  std::optional<Rect> x_labels;         // row of the x labels, from the y axis on
  std::uint16_t y_label_width = 0;
};

std::size_t widest(const std::vector<Span>& spans) {
  std::size_t w = 0;
  for (const auto& s : spans) w = std::max(w, s.width());
  return w;
}

// The order of claims decides what survives in a small area: title row, x labels, x axis line,
// then the graph. For a 40x10 area at (0, 0) with all parts and y labels 3 wide, the title takes
// row 0, the labels row 9, the axis lines row 8 and column 3, and the graph is 36x7 at (4, 1).
ChartLayout layout_chart(const Chart& c, Rect inner) {
  ChartLayout l;
  std::uint16_t top = inner.y, bottom = inner.bottom(), left = inner.x;
  if (!c.y_axis.title.spans.empty() && c.y_axis.title.width() > 0 && bottom > top) {
    l.y_title = Rect(inner.x, top, inner.width, 1);
    ++top;
  }
  if (!c.x_axis.labels.empty() && bottom > top) {
    --bottom;
    l.x_labels = Rect(inner.x, bottom, inner.width, 1);
  }
  if (bottom > top) l.axis_y = --bottom;
  // Labels as wide as the area leave no column for the axis line, and the graph is then empty.
  l.y_label_width = std::min<std::uint16_t>(saturate_u16(widest(c.y_axis.labels)), inner.width);
  left = std::uint16_t(left + l.y_label_width);
  if (left < inner.right()) l.axis_x = left++;
  l.graph = Rect(left, top, std::uint16_t(inner.right() - std::min(left, inner.right())), std::uint16_t(bottom - top));
  // Has to wait until the axis column is known; the x labels then start under the y axis line
  // instead of under the y labels.
  if (l.x_labels && l.axis_x) l.x_labels = Rect(*l.axis_x, l.x_labels->y, std::uint16_t(inner.right() - *l.axis_x), 1);
  return l;
}

// A title over what the row already shows: only its own cells take its style.
void draw_title(const Line& title, Rect row, Alignment fallback, Buffer& buf) {
  detail::Placement p = detail::place_run(title.width(), row.width, title.alignment.value_or(fallback));
  detail::draw_spans(buf, std::uint16_t(row.x + p.offset), row.y, title.spans, title.style, p.skip,
                     row.width - p.offset);
}

void draw_axes(const Chart& c, const ChartLayout& l, Rect inner, Buffer& buf) {
  if (l.axis_x)
    for (std::uint16_t y = l.graph.top(); y < l.graph.bottom(); ++y)
      buf.put_cluster(*l.axis_x, y, "│", 1, c.y_axis.style);
  if (l.axis_y) {
    std::uint16_t from = l.axis_x ? *l.axis_x : l.graph.x;
    for (std::uint16_t x = from; x < inner.right(); ++x) buf.put_cluster(x, *l.axis_y, "─", 1, c.x_axis.style);
    // Replaces the line glyph just drawn in this column, so it must follow the loop.
    if (l.axis_x) buf.put_cluster(*l.axis_x, *l.axis_y, "└", 1, c.x_axis.style);
    Rect title_row(l.graph.x, *l.axis_y, l.graph.width, 1);
    // Written over the axis line, so the line shows on where the title does not cover it.
    draw_title(c.x_axis.title, title_row, Alignment::Right, buf);
  }
  if (l.y_title) {
    std::uint16_t from = l.axis_x ? *l.axis_x : inner.x;
    Rect row(from, l.y_title->y, std::uint16_t(inner.right() - from), 1);
    draw_title(c.y_axis.title, row, Alignment::Left, buf);
  }
}

void draw_labels(const Chart& c, const ChartLayout& l, Buffer& buf) {
  const auto& ys = c.y_axis.labels;
  // The emptiness test also protects the height - 1 below from wrapping. A graph with any width
  // implies an axis column just left of it, which the label position relies on.
  if (!ys.empty() && !l.graph.is_empty() && l.y_label_width > 0) {
    std::size_t n = ys.size();
    std::size_t span = l.graph.height - 1u;
    for (std::size_t i = 0; i < n; ++i) {
      // The first label stands at the bottom and the last at the top. With 7 rows and 3 labels the
      // distances are 0, 3 and 6; a single label avoids the division by zero.
      std::size_t from_bottom = n == 1 ? 0 : span * i / (n - 1);
      std::uint16_t y = std::uint16_t(l.graph.bottom() - 1 - from_bottom);
      Line(ys[i]).render_aligned(Rect(std::uint16_t(l.graph.x - l.y_label_width - 1), y, l.y_label_width, 1), buf,
                                 Alignment::Right);
    }
  }
  const auto& xs = c.x_axis.labels;
  if (!l.x_labels || xs.empty()) return;
  Rect row = *l.x_labels;
  std::size_t n = xs.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t w = xs[i].width();
    std::size_t at;  // leftmost column of the label within the row
    // The first label is flush left and the last flush right, while those between are centred on
    // evenly spaced columns. In a row of 37 with three labels 4 wide, they start at 0, 18 - 2 = 16
    // and 33. Overlaps are not prevented: a later label overwrites an earlier one.
    if (i == 0) {
      at = 0;
    } else if (i + 1 == n) {
      at = row.width > w ? row.width - w : 0;
    } else {
      std::size_t centre = (row.width - 1u) * i / (n - 1);
      at = centre > w / 2 ? centre - w / 2 : 0;
    }
    if (at >= row.width) continue;
    buf.set_span(std::uint16_t(row.x + at), row.y, xs[i], row.width - at);
  }
}

// The cell (or sub-cell dot) of a point, or false when it is not drawn.
bool map_point(const Chart& c, std::pair<double, double> p, std::uint32_t cols, std::uint32_t rows, std::uint32_t& col,
               std::uint32_t& row) {
  double x0 = c.x_axis.bounds[0], x1 = c.x_axis.bounds[1];
  double y0 = c.y_axis.bounds[0], y1 = c.y_axis.bounds[1];
  // Written as negated comparisons so that NaN fails too. Equal or reversed bounds draw nothing,
  // and points on a bound are accepted.
  if (!(x1 - x0 > 0) || !(y1 - y0 > 0)) return false;
  if (!(p.first >= x0 && p.first <= x1 && p.second >= y0 && p.second <= y1)) return false;
  // Scaling by cols - 1 puts the upper bound in the last column: for bounds 0 to 10 and 5 columns,
  // 5 maps to 2 and 10 to 4. Rows count downwards, so the highest y maps to row 0.
  col = std::uint32_t((p.first - x0) * (cols - 1) / (x1 - x0));
  row = std::uint32_t((y1 - p.second) * (rows - 1) / (y1 - y0));
  return col < cols && row < rows;
}

void draw_points(const Chart& c, Rect g, Buffer& buf) {
  if (g.is_empty()) return;
  // Braille dots of one cell pile up across data sets; the last set to touch a cell colours it.
  std::vector<std::uint8_t> dots(g.area(), 0);
  static constexpr std::uint8_t BITS[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  // A set of whole-cell markers writes each of its cells once, however many of its points fall there: a plot of
  // millions of points costs a pass over them and a write per cell.
  std::vector<std::uint32_t> stamp(g.area(), 0);
  std::vector<std::uint32_t> touched;
  // Numbering starts at 1 because 0 in stamp means untouched; a new number for each set saves
  // clearing stamp between sets.
  std::uint32_t set_number = 0;
  for (const Dataset& d : c.datasets) {
    ++set_number;
    bool braille = d.marker == Marker::Braille;
    // A braille cell is split into 2 columns by 4 rows of dots, so points are mapped at that finer
    // resolution.
    std::uint32_t cols = g.width * (braille ? 2u : 1u), rows = g.height * (braille ? 4u : 1u);
    touched.clear();
    for (const auto& p : d.data) {
      std::uint32_t col, row;
      if (!map_point(c, p, cols, rows, col, row)) continue;
      if (!braille) {
        std::uint32_t at = row * cols + col;
        if (stamp[at] != set_number) {
          stamp[at] = set_number;
          touched.push_back(at);
        }
        continue;
      }
      // With a graph 20 wide, dot row 9 and column 5 belong to cell row 2 and column 2, index 42,
      // and the remainders 1 and 1 pick the dot within it.
      std::size_t at = std::size_t(row / 4) * g.width + col / 2;
      dots[at] |= BITS[row % 4][col % 2];
      std::string glyph;
      // The Unicode braille patterns start at U+2800, and the low eight bits select the raised
      // dots.
      append_utf8(glyph, char32_t(0x2800 + dots[at]));
      buf.put_cluster(std::uint16_t(g.x + col / 2), std::uint16_t(g.y + row / 4), glyph, 1, d.style);
    }
    std::string_view glyph = d.marker == Marker::Dot ? "•" : "█";
    // Empty for braille sets, whose cells were written above. For the others cols equals the graph
    // width, so division and remainder give back row and column.
    for (std::uint32_t at : touched)
      buf.put_cluster(std::uint16_t(g.x + at % g.width), std::uint16_t(g.y + at / g.width), glyph, 1, d.style);
  }
}

void draw_legend(const Chart& c, Rect g, Buffer& buf) {
  std::vector<const Dataset*> named;
  std::size_t w = 0;
  for (const auto& d : c.datasets) {
    if (!d.name) continue;
    named.push_back(&d);
    w = std::max(w, d.name->width());
  }
  if (!c.legend || named.empty()) return;
  std::size_t box_w = w + 2, box_h = named.size() + 2;
  // A legend that is too large is left out whole, not shrunk. Names 5 and 8 wide need a box of
  // 10x4. Passing these tests also keeps the subtraction below from going left of the graph.
  if (box_w > c.hidden_legend_constraints.first.apply(g.width) ||
      box_h > c.hidden_legend_constraints.second.apply(g.height) || box_w > g.width || box_h > g.height)
    return;
  Rect box(std::uint16_t(g.right() - box_w), g.y, std::uint16_t(box_w), std::uint16_t(box_h));
  // Points under the box are wiped first; clearing also resets the colours, so the chart's style
  // has to be laid on again.
  buf.clear(box);
  buf.set_style(box, c.style);
  Block::bordered().render(box, buf);
  for (std::size_t i = 0; i < named.size(); ++i) {
    Line name = *named[i]->name;
    // The data set's style wins over the name's own line style, which ties the entry to its
    // plotted colour.
    name.style = named[i]->style.patched_onto(name.style);
    name.render(Rect(std::uint16_t(box.x + 1), std::uint16_t(box.y + 1 + i), std::uint16_t(w), 1), buf);
  }
}

}  // namespace

// Follows the same steps as render without drawing, and gives an empty rectangle when the block
// leaves no room.
Rect Chart::graph_area(Rect area) const {
  Rect inner = block ? block->inner(area) : area;
  return inner.is_empty() ? Rect() : layout_chart(*this, inner).graph;
}

std::optional<std::uint32_t> Chart::cell_of(std::pair<double, double> point, Size graph) const {
  std::uint32_t col, row;
  // Zero sizes are rejected before mapping, where cols - 1 would wrap. The result counts cells row
  // by row: row 2, column 5 in a graph 20 wide is 45.
  if (graph.width == 0 || graph.height == 0 || !map_point(*this, point, graph.width, graph.height, col, row))
    return std::nullopt;
  return row * graph.width + col;
}

void Chart::render(Rect area, Buffer& buf) const {
  Rect inner = render_block_frame(area, buf, style, block);
  // The layout and drawing steps below can count on at least one cell.
  if (inner.is_empty()) return;
  ChartLayout l = layout_chart(*this, inner);
  draw_axes(*this, l, inner, buf);
  draw_labels(*this, l, buf);
  draw_points(*this, l.graph, buf);
  draw_legend(*this, l.graph, buf);
}

}  // namespace velmor::kit
