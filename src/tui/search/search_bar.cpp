/*
 * A search prompt that keeps a search job in step with its text input. Each key goes to the input
 * first; Enter and Esc act here only if the input leaves them unhandled, and they work by posting
 * actions.
 */
#include "tui/search/search_bar.hpp"

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

using kit::KeyCode;

// `job_` starts from the member because the parameter has been moved from, so `searched_` must be
// declared before `job_`.
SearchBar::SearchBar(engine::Frame searched, search::SearchMode mode)
    : searched_(std::move(searched)), mode_(mode), job_(search::start_search(searched_, "", mode)) {}

std::string SearchBar::title() const {
  const char* label = fuzzy() ? "Fuzzy Search" : "Search";
  if (!use_nerd_font()) return label;
  // The icon text (glyph and space), one more space, the label.
  return std::string(fuzzy() ? "\uED23 " : "\uF002 ") + " " + label;
}

void SearchBar::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  kit::Buffer& buf = frame.buffer();
  buf.clear(area);
  kit::Block block = titled_block(title());
  block.render(area, buf);
  input_.render(block.inner(area), buf, inactive);
}

bool SearchBar::handle(const kit::KeyEvent& key) {
  if (input_.handle(key)) {
    // Keys that leave the text unchanged keep the running job and its results.
    if (input_.value() != job_.query()) job_ = search::start_search(searched_, input_.value(), mode_);
    return true;
  }
  if (key.is(KeyCode::Kind::Enter)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    return true;
  }
  if (key.is(KeyCode::Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::PopView));
    return true;
  }
  return false;
}

}  // namespace velmor
