/*
 * Draws text row by row, either from lines wrapped to the inner width or from the text's own lines
 * with sideways scrolling. line_count() calls the same wrapping with the same arguments as
 * render(), which keeps the measured height in step with the drawing; a change to one must be made
 * in the other.
 */
#include "tui/kit/paragraph.hpp"

#include <algorithm>

#include "tui/kit/buffer.hpp"
#include "tui/kit/draw_text.hpp"
#include "tui/kit/reflow.hpp"

namespace velmor::kit {
namespace {

// Cells the block takes from the width and from the height.
Size insets(const std::optional<Block>& block) {
  // The block is laid out in a large trial rectangle and the loss on each axis is its inset, so no
  // knowledge of borders or padding is needed here.
  if (!block) return {};
  constexpr std::uint16_t big = 0x7FFF;
  Rect inner = block->inner(Rect(0, 0, big, big));
  return {std::uint16_t(big - inner.width), std::uint16_t(big - inner.height)};
}

// The text's alignment wins over the paragraph's; a line's own, where set, wins over both.
Alignment fallback_of(const Paragraph& p) { return p.text.alignment.value_or(p.alignment); }

void draw_wrapped(const detail::WrappedLine& line, Rect row, Buffer& buf) {
  detail::Placement p = detail::place_run(line.width, row.width, line.alignment);
  std::size_t col = p.offset;
  for (const auto& g : line.graphemes) {
    buf.put_cluster(std::uint16_t(row.x + col), row.y, g.placeholder ? CONTROL_PLACEHOLDER : g.symbol, g.width,
                    g.style);
    col += g.width;
  }
}

void draw_unwrapped(const Paragraph& par, const Line& line, Rect row, Buffer& buf) {
  Alignment align = line.alignment.value_or(fallback_of(par));
  std::size_t width = line.width();
  detail::Placement p = detail::place_run(width, row.width, align);
  // Only left-aligned lines scroll sideways; the others keep the skip that place_run chose.
  if (align == Alignment::Left) p.skip = par.scroll_x;
  detail::draw_spans(buf, std::uint16_t(row.x + p.offset), row.y, line.spans, line.style, p.skip, row.width - p.offset);
}

}  // namespace

std::size_t Paragraph::line_count(std::uint16_t width) const {
  if (width == 0) return 0;
  Size in = insets(block);
  // Stops at 0 when the block is wider than `width`; wrapped text then adds no rows and only the
  // block's height counts.
  std::uint16_t inner = sub_sat(width, in.width);
  std::size_t rows = 0;
  if (!wrap)
    rows = text.lines.size();
  else if (inner > 0)
    rows = detail::wrap_text(text, inner, wrap->trim, fallback_of(*this)).size();
  return rows + in.height;
}

std::size_t Paragraph::line_width() const { return text.width() + insets(block).width; }

void Paragraph::render(Rect area, Buffer& buf) const {
  Rect inner = render_block_frame(area, buf, style, block);
  if (inner.is_empty()) return;
  buf.set_style(inner, text.style);
  if (wrap) {
    auto lines = detail::wrap_text(text, inner.width, wrap->trim, fallback_of(*this));
    // scroll_y counts wrapped lines here but the text's own lines in the loop below. A scroll past
    // the end draws no lines.
    for (std::size_t r = 0; r < inner.height && scroll_y + r < lines.size(); ++r)
      draw_wrapped(lines[scroll_y + r], inner.row(std::uint16_t(r)), buf);
    return;
  }
  for (std::size_t r = 0; r < inner.height && scroll_y + r < text.lines.size(); ++r)
    draw_unwrapped(*this, text.lines[scroll_y + r], inner.row(std::uint16_t(r)), buf);
}

}  // namespace velmor::kit
