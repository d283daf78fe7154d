/*
 * Turns Enter and Esc into a posted popup close plus a save or the caller's restore.
 */
#include "tui/popups/selectors/selector_close.hpp"

#include "actions/action_queue.hpp"
#include "config/config_file.hpp"
#include "tui/popups/error.hpp"

namespace velmor {

bool handle_selector_close(const kit::KeyEvent& key, const std::function<void()>& restore) {
  using K = kit::KeyCode::Kind;
  if (key.code.kind != K::Enter && key.code.kind != K::Esc) return false;
  // Posted before the save, so the popup closes even when saving fails.
  post_action(AppAction::plain(ActionId::ClosePopup));
  if (key.code.kind == K::Enter)
    post_error(save_config());
  else
    restore();
  return true;
}

}  // namespace velmor
