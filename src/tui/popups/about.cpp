/*
 * Draws a centred box with the logo above the version and process id rows, fitted to the whole
 * frame instead of the area passed in. Rows too wide for the screen are dropped first, the logo is
 * picked for the height that remains, and the box is then sized around both. Nothing is painted
 * until all sizes are known to fit. Esc or q posts the close action.
 */
#include "tui/popups/about.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/widgets/logo.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

namespace {

struct AboutRow {
  std::string label;
  std::string value;
};

std::vector<AboutRow> about_rows(bool nerd_font) {
  return {{nerd_font ? "\uf02b  Version" : "Version", VELMOR_VERSION},
          {nerd_font ? "\U000f0454  PID" : "PID", std::to_string(::getpid())}};
}

// Subtraction that stops at 0, since an unsigned difference would wrap: 5 less 6 gives 0. The
// result is also capped to 16 bits.
std::uint16_t sub0(std::size_t a, std::size_t b) { return kit::saturate_u16(a > b ? a - b : 0); }

}  // namespace

void AboutPopup::render(kit::Rect, kit::Frame& frame, bool) {
  const kit::Rect screen = frame.area();
  const bool nerd = use_nerd_font();
  auto rows = about_rows(nerd);
  // Taken over both rows before any is dropped, so the values line up in one column.
  std::size_t label_width = 0;
  for (const auto& r : rows) label_width = std::max(label_width, kit::display_width(r.label));
  // Six columns go to the box: three on each side of the content, matching the `box.x + 3` below.
  const std::size_t room = sub0(screen.width, 6);
  std::vector<AboutRow> kept;
  std::size_t rows_width = 0;
  for (auto& r : rows) {
    std::size_t w = label_width + 2 + kit::display_width(r.value);
    // A row is left out whole, not cut; the 2 in its width is the space between label and value.
    if (w > room) continue;
    rows_width = std::max(rows_width, w);
    kept.push_back(std::move(r));
  }
  // The blank line between logo and rows exists only when a row is left.
  const std::size_t gap = kept.empty() ? 0 : 1;
  // The 4 is two lines above and two below the content. On a screen 24 high with both rows kept,
  // 24 - (2 + 1 + 4) leaves 17 lines for the logo.
  auto logo_height = sub0(screen.height, kept.size() + gap + 4);
  auto logo = pick_logo(kit::Rect(screen.x, screen.y, kit::saturate_u16(room), logo_height));
  if (!logo) return;
  std::size_t logo_width = 0;
  for (const auto& l : *logo) logo_width = std::max(logo_width, kit::display_width(l));
  const std::size_t inner = std::max(rows_width, logo_width);
  const std::size_t box_w = inner + 6, box_h = logo->size() + kept.size() + gap + 4;
  // Past this check the box is no larger than the screen, so the centring subtractions below
  // cannot wrap.
  if (box_w > screen.width || box_h > screen.height) return;
  kit::Rect box(std::uint16_t(screen.x + (screen.width - box_w) / 2),
                std::uint16_t(screen.y + (screen.height - box_h) / 2), std::uint16_t(box_w), std::uint16_t(box_h));
  kit::Buffer& buf = frame.buffer();
  buf.clear(box);
  titled_block(nerd ? "\uf05a  About" : "About").render(box, buf);
  kit::Rect logo_area(std::uint16_t(box.x + 3), std::uint16_t(box.y + 2), std::uint16_t(inner),
                      std::uint16_t(logo->size()));
  render_logo(logo_area, frame);
  // The rows are centred as one block under the logo: with `inner` 40 and `rows_width` 20 they
  // start 10 columns in.
  kit::Rect rows_area(std::uint16_t(logo_area.x + (inner - rows_width) / 2), std::uint16_t(logo_area.bottom() + 1),
                      std::uint16_t(rows_width), std::uint16_t(kept.size()));
  buf.set_style(rows_area, current_theme().text());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string label = kept[i].label;
    // Padded by display width, not by bytes, because an icon takes several bytes but few columns.
    label.append(label_width - kit::display_width(label), ' ');
    kit::Line line(std::vector<kit::Span>{kit::Span(label + "  ", current_theme().subtext()),
                                          kit::Span(kept[i].value, current_theme().text())});
    line.render(rows_area.row(std::uint16_t(i)), buf);
  }
}

bool AboutPopup::handle(const kit::KeyEvent& key) {
  if (key.is(kit::KeyCode::Kind::Esc) || key.is_char('q')) {
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  return false;
}

}  // namespace velmor
