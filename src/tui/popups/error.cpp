/*
 * Draws an error message in a centred box over the whole screen and answers keys by posting
 * actions, so the popup never closes itself. A failed Status starts the path in post_error, which
 * posts the message text as a ShowError action. The box is measured anew at every render from the
 * message and the current screen, so nothing has to be updated on a resize.
 */
#include "tui/popups/error.hpp"

#include <algorithm>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

namespace {

constexpr std::size_t MAX_WIDTH = 64;
constexpr std::string_view TITLE = " Error ";

}  // namespace

void ErrorPopup::render(kit::Rect, kit::Frame& frame, bool) {
  const kit::Rect screen = frame.area();
  kit::Text text(message_);
  kit::Block block = themed_block();
  block.style = current_theme().error();
  block.add_title(kit::Line(TITLE).align(kit::Alignment::Center));
  kit::Paragraph p(std::move(text));
  p.block = std::move(block);
  p.wrap = kit::Wrap{true};
  // A 5 column message gives max(5, 7) + 2 = 9 columns; a 200 column one is held to 64 and wraps.
  std::size_t widest = 0;
  for (const auto& line : p.text.lines) widest = std::max(widest, line.width());
  // At least as wide as the title, so that a short message still shows it.
  auto width = std::uint16_t(std::min<std::size_t>({MAX_WIDTH, std::max(widest, TITLE.size()) + 2, screen.width}));
  // Wrapping makes the height depend on the width, so the width is settled first. Neither exceeds
  // the screen, which keeps the subtractions below from going negative.
  auto height = std::uint16_t(std::min<std::size_t>(p.line_count(width), screen.height));
  kit::Rect box(std::uint16_t(screen.x + (screen.width - width) / 2),
                std::uint16_t(screen.y + (screen.height - height) / 2), width, height);
  frame.buffer().clear(box);
  p.render(box, frame.buffer());
}

bool ErrorPopup::handle(const kit::KeyEvent& key) {
  bool palette = key.code.kind == kit::KeyCode::Kind::Char && key.code.ch == U':';
  post_action(AppAction::plain(palette ? ActionId::ShowCommandPalette : ActionId::ClosePopup));
  return true;
}

void post_error(const Status& result) {
  if (!result.ok()) post_action(AppAction::show_error(result.error().message()));
}

}  // namespace velmor
