/*
 * Asks for a name and registers the held frame under it. The dialog sees each key first; Enter
 * hands its text to register_view, which checks the name and posts the result as an error or a
 * status. Every catalogue access takes the lock anew.
 */
#include "tui/popups/tab_inputs/register_popup.hpp"

#include <fmt/format.h>

#include "actions/action_queue.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/popups/inputs/icons.hpp"
#include "tui/popups/sql_input/completion_catalogue.hpp"
#include "util/unicode.hpp"

namespace velmor {

void register_view(std::string_view typed, const engine::Frame& frame) {
  std::string name(unicode::trim_white_space(typed));
  if (name.empty()) {
    post_action(AppAction::show_error(fmt::format("'{}' is not a valid name", name)));
    return;
  }
  // The temporary guard lasts to the end of this statement. Only the comparison's result is kept,
  // so no pointer into the catalogue outlives the lock.
  bool taken = find_table_info(*sql::lock_catalogue(), name) != nullptr;
  if (taken) {
    post_action(AppAction::show_error(fmt::format("Table name '{}' already exists in the backed", name)));
    return;
  }
  std::string registered = sql::lock_catalogue()->register_frame(name, frame, readers::origin::User{});
  // Shows the name register_frame returned, not the one typed.
  post_action(AppAction::show_status(fmt::format("Data frame registered with name '{}'", registered)));
}

RegisterPopup::RegisterPopup(engine::Frame frame)
    : frame_(std::move(frame)), dialog_(TextInput(), icon_title(0xF02B, "Name")) {}

bool RegisterPopup::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  if (dialog_.handle(key)) return true;
  if (key.is(K::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    return true;
  }
  if (!key.is(K::Enter)) return false;
  register_view(dialog_.input.value(), frame_);
  // Posted after register_view's own message, and also when the name was refused, so a new attempt
  // means opening the modal again.
  post_action(AppAction::plain(ActionId::CloseTabModal));
  return true;
}

std::unique_ptr<RegisterPopup> new_register_popup(engine::Frame frame) {
  return std::make_unique<RegisterPopup>(std::move(frame));
}

}  // namespace velmor
