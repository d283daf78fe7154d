/*
 * Draws a table in one pass: row heights are measured, the state is settled against the space
 * below the header, the columns are solved once, and rows are drawn from the offset until the area
 * is full. Header and rows share the same column segments, which keeps them lined up.
 */
#include "tui/kit/table.hpp"

#include <algorithm>

#include "tui/kit/buffer.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor::kit {
namespace {

std::size_t column_count(const Table& t) {
  std::size_t n = t.header ? t.header->cells.size() : 0;
  for (const auto& r : t.rows) n = std::max(n, r.cells.size());
  return n;
}

std::uint16_t symbol_width(const Table& t, bool selection) {
  bool reserve = t.highlight_spacing == HighlightSpacing::Always ||
                 (t.highlight_spacing == HighlightSpacing::WhenSelected && selection);
  return reserve ? saturate_u16(display_width(t.highlight_symbol)) : 0;
}

// Cells beyond the last column are not drawn; columns without a cell keep the row's style.
void draw_cells(const Row& row, const std::vector<Segment>& cols, Rect area, Buffer& buf) {
  for (std::size_t c = 0; c < cols.size() && c < row.cells.size(); ++c) {
    const TableCell& cell = row.cells[c];
    Rect r(std::uint16_t(area.x + cols[c].start), area.y, cols[c].size, area.height);
    buf.set_style(r, cell.style);
    cell.content.render(r, buf);
  }
}

}  // namespace

std::vector<Segment> Table::column_segments(std::uint16_t width, bool selection) const {
  std::uint16_t sym = symbol_width(*this, selection);
  std::vector<Constraint> cs = widths;
  if (cs.empty()) cs.assign(column_count(*this), Constraint::fill(1));
  // Columns are solved without the symbol's cells and then shifted past them: with width 30 and a
  // symbol of 2, they share 28 cells and the first start of 0 becomes 2.
  auto segs = solve_segments(cs, sub_sat(width, sym), column_spacing, flex);
  for (auto& s : segs) s.start = add_sat(s.start, sym);
  return segs;
}

void Table::render(Rect area, Buffer& buf) const {
  TableState state;
  render(area, buf, state);
}

void Table::render(Rect area, Buffer& buf, TableState& state) const {
  Rect inner = render_block_frame(area, buf, style, block);
  // Capped at the inner height, so that the subtraction passed to settle cannot wrap below zero.
  std::uint16_t header_rows =
      header ? std::min<std::uint16_t>(add_sat(header->height, header->bottom_margin), inner.height) : 0;
  std::vector<std::size_t> heights;
  heights.reserve(rows.size());
  // A row of height 0 still counts as one line, here and in the drawing loop, so scrolling and
  // drawing agree.
  for (const auto& r : rows) heights.push_back(std::size_t(std::max<std::uint16_t>(r.height, 1)) + r.bottom_margin);
  state.settle(heights, std::size_t(inner.height - header_rows));

  // Read after settle, which may change the selection and with it the space reserved for the
  // symbol.
  std::uint16_t sym = std::min(symbol_width(*this, state.selected.has_value()), inner.width);
  auto cols = column_segments(inner.width, state.selected.has_value());
  std::uint16_t y = inner.y;
  if (header && !inner.is_empty()) {
    Rect hr(inner.x, y, inner.width, std::min(header->height, inner.height));
    buf.set_style(hr, header->style);
    draw_cells(*header, cols, hr, buf);
    y = std::uint16_t(y + header_rows);
  }
  for (std::size_t i = state.offset; i < rows.size() && y < inner.bottom(); ++i) {
    const Row& row = rows[i];
    std::uint16_t h =
        std::min<std::uint16_t>(std::max<std::uint16_t>(row.height, 1), std::uint16_t(inner.bottom() - y));
    Rect rr(inner.x, y, inner.width, h);
    buf.set_style(rr, row.style);
    bool selected = state.selected == i;
    if (selected && sym > 0) buf.set_stringn(inner.x, y, highlight_symbol, sym, row.style);
    draw_cells(row, cols, rr, buf);
    // Comes after the cells so that the highlight overrides their colours.
    if (selected) buf.set_style(rr, row_highlight_style);
    // Never passes the bottom edge, which keeps inner.bottom() - y from wrapping.
    y = std::min<std::uint16_t>(add_sat(y, saturate_u16(heights[i])), inner.bottom());
  }
}

}  // namespace velmor::kit
