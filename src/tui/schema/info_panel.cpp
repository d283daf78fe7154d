/*
 * Draws the statistics it holds in a centred modal and lets keys scroll or close it.
 */
#include "tui/schema/info_panel.hpp"

#include "actions/action_queue.hpp"
#include "tui/schema/scroll_keys.hpp"
#include "tui/widgets/modal_area.hpp"

namespace velmor {

using Kind = kit::KeyCode::Kind;

void InfoPanel::render(kit::Rect, kit::Frame& frame, bool) {
  kit::Rect area = modal_area(frame.area());
  if (!area.is_empty()) render_table_info(view_, area, frame);
}

bool InfoPanel::handle(const kit::KeyEvent& key) {
  // Scrolling comes first, so the closing keys see only what it declined.
  if (scroll_table_info(view_.scroll, key)) return true;
  if (key.is_char(U'q') || key.is_char(U'i') || key.is(Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    return true;
  }
  // Enter counts as used, so the caller does not treat it as unhandled.
  return key.is(Kind::Enter);
}

}  // namespace velmor
