// The start screen: shown while no tab is open.

#include <unistd.h>

#include <algorithm>

#include "config/settings.hpp"
#include "tui/kit/clear.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/tabs_view.hpp"
#include "tui/widgets/logo.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

// The command names this process by its own id, so the text is built at run time rather than kept
// as a constant.
std::string start_screen_text() {
  return "Press : and choose Import to import and open a file\n"
         "or run `zv ctl import <FORMAT> --pid " +
         std::to_string(::getpid()) + " <PATH>` from another terminal";
}

void render_start_screen(kit::Rect area, kit::Frame& frame) {
  kit::Clear{}.render(area, frame.buffer());
  kit::Block block = themed_block();
  frame.render_widget(block, area);
  kit::Rect inner = block.inner(area);
  std::uint16_t w = inner.width, h = inner.height;

  kit::Paragraph text{kit::Text(start_screen_text(), current_theme().subtext())};
  text.alignment = kit::Alignment::Center;
  text.wrap = kit::Wrap{true};
  // Capped before the narrowing, since a larger count would wrap round to a small one.
  auto t = std::uint16_t(std::min<std::size_t>(text.line_count(w), 0xFFFF));

  // One row stays free between logo and text: 20 rows with 3 of text leave 16 for the logo.
  // Without the test, a small area would give a negative height that the cast turns into a huge
  // one.
  auto logo_height = std::uint16_t(h > t + 1 ? h - t - 1 : 0);
  auto logo = pick_logo(kit::Rect(inner.x, inner.y, w, logo_height));
  std::uint16_t lines = logo ? std::uint16_t(logo->size()) : 0;
  std::uint16_t gap = logo ? std::uint16_t(lines + 1) : 0;
  // Never more than h, so the centring below cannot go negative. With h 20, t 3 and a logo of 5
  // lines, the gap is 6, the block 9, and the text starts 11 rows down.
  std::uint16_t block_height = std::min<std::uint16_t>(h, kit::add_sat(t, gap));
  auto top = std::uint16_t(inner.y + (h - block_height) / 2);

  if (logo) {
    auto logo_width = std::uint16_t(std::min<std::size_t>(kit::Line(logo->front()).width(), w));
    render_logo(kit::Rect(std::uint16_t(inner.x + (w - logo_width) / 2), top, logo_width, lines), frame);
  }
  frame.render_widget(text, kit::Rect(inner.x, kit::add_sat(top, gap), w, kit::sub_sat(block_height, gap)));
}

}  // namespace velmor
