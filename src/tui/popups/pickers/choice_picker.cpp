/*
 * Offers each key to the query first, answers Enter and Esc by posting actions, and leaves the
 * rest to the picker's navigation.
 */
#include "tui/popups/pickers/choice_picker.hpp"

#include "actions/action_queue.hpp"

namespace velmor {

bool ChoicePicker::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  if (picker_.query_input.handle(key)) return true;
  if (key.is(K::Enter)) {
    // Posted first, so that the closing comes ahead of whatever the choice opens.
    post_action(AppAction::plain(close_));
    if (const ActionId* action = picker_.selected_value()) post_action(AppAction::plain(*action));
    return true;
  }
  if (key.is(K::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  return picker_.navigate(key);
}

}  // namespace velmor
