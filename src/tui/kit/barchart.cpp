/*
 * Draws the bars from top to bottom inside the optional block. One scale and one label column are
 * worked out for the whole chart first, so that the bars share a start and can be compared. Each
 * bar then fills its rows, and its label and value text go on the middle row.
 */
#include "tui/kit/barchart.hpp"

#include <algorithm>

#include "tui/kit/buffer.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor::kit {
namespace {

std::uint16_t filled_cells(std::uint64_t value, std::uint64_t max, std::uint16_t width) {
  if (max == 0) return 0;
  // Multiplied in 128 bits, since value times width can exceed 64, and rounded down: 7 of 10 over
  // 15 columns gives 10 cells.
  unsigned __int128 cells = static_cast<unsigned __int128>(std::min(value, max)) * width / max;
  return std::uint16_t(cells);
}

// The value text from the bar's start: the part over the filled cells in `on_bar`, the rest in `off_bar`.
void draw_value(std::string_view text, Rect row, std::uint16_t filled, const Style& on_bar, const Style& off_bar,
                Buffer& buf) {
  std::uint16_t col = 0;
  GraphemeCursor cursor(text);
  for (Grapheme g; cursor.next(g);) {
    // Clusters without width take up no column and are skipped.
    if (g.width == 0) continue;
    if (col + g.width > row.width) break;
    buf.put_cluster(std::uint16_t(row.x + col), row.y, g.placeholder ? CONTROL_PLACEHOLDER : g.text, g.width,
                    col < filled ? on_bar : off_bar);
    col = std::uint16_t(col + g.width);
  }
}

}  // namespace

void BarChart::render(Rect area, Buffer& buf) const {
  Rect inner = render_block_frame(area, buf, style, block);
  if (inner.is_empty() || bars.empty()) return;
  std::uint64_t top = 0;
  for (const auto& b : bars) top = std::max(top, b.value);
  std::uint64_t full = max.value_or(top);

  std::size_t widest = 0;
  for (const auto& b : bars) widest = std::max(widest, b.label.width());
  std::uint16_t label_w = std::min<std::uint16_t>(saturate_u16(widest), inner.width);
  // Held at the right edge, so the width subtracted on the next line cannot wrap when labels fill
  // the area.
  std::uint16_t bar_x = std::min(add_sat(inner.x, std::uint16_t(label_w + (label_w > 0 ? 1 : 0))), inner.right());
  Rect bars_area(bar_x, inner.y, std::uint16_t(inner.right() - bar_x), inner.height);
  std::uint16_t rows = std::max<std::uint16_t>(bar_width, 1);

  // Wider than the coordinates, so that adding rows and gap cannot wrap back into the area.
  std::uint32_t y = inner.y;
  for (const Bar& bar : bars) {
    if (y >= inner.bottom()) break;
    std::uint16_t h = std::min<std::uint16_t>(rows, std::uint16_t(inner.bottom() - y));
    std::uint16_t filled = filled_cells(bar.value, full, bars_area.width);
    Style bar_style = bar.style.patched_onto(style);
    for (std::uint16_t r = 0; r < h; ++r)
      for (std::uint16_t x = 0; x < filled; ++x)
        buf.put_cluster(std::uint16_t(bars_area.x + x), std::uint16_t(y + r), "█", 1, bar_style);
    // The middle row, or the upper of two: a height of 3 gives y + 1, a height of 2 gives y.
    std::uint16_t mid = std::uint16_t(y + (h - 1) / 2);
    Rect label_row(inner.x, mid, label_w, 1);
    buf.set_style(label_row, label_style);
    bar.label.render(label_row, buf);
    Style on_bar = bar.value_style == Style{} ? Style(bar_style).add(Modifier::REVERSED) : bar.value_style;
    std::string value = bar.text_value ? *bar.text_value : std::to_string(bar.value);
    draw_value(value, Rect(bars_area.x, mid, bars_area.width, 1), filled, on_bar, bar_style, buf);
    y += std::uint32_t(rows) + bar_gap;
  }
}

}  // namespace velmor::kit
