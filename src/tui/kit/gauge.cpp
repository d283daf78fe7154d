/*
 * Draws a progress bar in layers: the frame and base styles, then the filled cells, then the label
 * on top. The bar and the default label clamp the ratio the same way, so they agree on odd input.
 */
#include "tui/kit/gauge.hpp"

#include <cmath>

#include "tui/kit/buffer.hpp"

namespace velmor::kit {
namespace {

// std::clamp would pass NaN through, and rounding that to an integer has no usable result.
double clamp_ratio(double r) { return std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 1.0); }

// The block glyphs of one to seven eighths of a cell, filled from the left.
constexpr std::string_view EIGHTHS[] = {" ", "▏", "▎", "▍", "▌", "▋", "▊", "▉"};

}  // namespace

std::string gauge_label(double ratio) {
  return std::to_string(static_cast<long>(std::lround(clamp_ratio(ratio) * 100))) + "%";
}

void Gauge::render(Rect area, Buffer& buf) const {
  Rect g = render_block_frame(area, buf, style, block);
  if (g.is_empty()) return;
  buf.set_style(g, gauge_style);
  double r = clamp_ratio(ratio);
  double filled = r * g.width;
  // For ratio 0.37 and width 10, filled is 3.7: whole is 4, or with use_unicode 3 plus the
  // five-eighths glyph.
  std::uint16_t whole = use_unicode ? std::uint16_t(std::floor(filled)) : std::uint16_t(std::lround(filled));
  whole = std::min(whole, g.width);
  Style bar;
  bar.fg = gauge_style.bg.value_or(Color::reset());
  bar.bg = gauge_style.fg.value_or(Color::reset());
  for (std::uint16_t y = g.top(); y < g.bottom(); ++y) {
    for (std::uint16_t x = 0; x < whole; ++x) buf.put_cluster(std::uint16_t(g.x + x), y, " ", 1, bar);
    if (use_unicode && whole < g.width) {
      int eighths = int(std::floor((filled - whole) * 8));
      if (eighths > 0) buf.put_cluster(std::uint16_t(g.x + whole), y, EIGHTHS[eighths], 1, gauge_style);
    }
  }
  Span text = label ? *label : Span(gauge_label(r));
  std::size_t w = std::min<std::size_t>(text.width(), g.width);
  // An odd spare cell goes to the right, an odd spare row below.
  std::uint16_t lx = std::uint16_t(g.x + (g.width - w) / 2);
  std::uint16_t ly = std::uint16_t(g.y + (g.height - 1) / 2);
  buf.set_stringn(lx, ly, text.content, w, text.style);
}

}  // namespace velmor::kit
