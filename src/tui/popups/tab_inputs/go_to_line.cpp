/*
 * Turns typed digits into row selections while the input is open. Each key the input uses posts
 * the row for the whole text, so the table follows the typing; Enter then only closes, while Esc
 * closes and posts the remembered row.
 */
#include "tui/popups/tab_inputs/go_to_line.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "actions/action_queue.hpp"
#include "tui/kit/layout.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

std::size_t go_to_line_row(std::string_view text) {
  // "+12" becomes 12 and gives row 11; "+" alone becomes empty and gives row 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t number = 1;
  const char* end = text.data() + text.size();
  auto [stop, ec] = std::from_chars(text.data(), end, number);
  // A partial parse leaves its number behind, as "12a" leaves 12, so every failure resets it to 1.
  if (text.empty() || ec != std::errc() || stop != end) number = 1;
  // Zero is kept apart because subtracting one would wrap the unsigned number.
  return number == 0 ? 0 : static_cast<std::size_t>(number - 1);
}

GoToLine::GoToLine(int digit, std::size_t return_row) : input_(std::to_string(digit)), return_row_(return_row) {
  input_.char_filter = InputFilter::Digits;
  // Thirty digits can exceed 64 bits; such a text selects row 0 through the parse failure above.
  input_.max_chars = 30;
}

void GoToLine::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  using kit::Constraint;
  using kit::Layout;
  // In an area 100 wide starting at x 0, the column covers x 67 to 98.
  kit::Rect column = Layout::horizontal({Constraint::length(32)})
                         .with_flex(kit::Flex::End)
                         .with_margin(kit::Margin{1, 0})
                         .split(area)[0];
  kit::Rect box = Layout::vertical({Constraint::length(3)}).with_margin(kit::Margin{0, 1}).split(column)[0];
  kit::Buffer& buf = frame.buffer();
  buf.clear(box);
  kit::Block block = titled_block("Line");
  block.render(box, buf);
  input_.render(block.inner(box), buf, inactive);
}

bool GoToLine::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  if (input_.handle(key)) {
    post_action(AppAction::select_row(go_to_line_row(input_.value())));
    return true;
  }
  if (key.is(K::Enter)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    return true;
  }
  if (key.is(K::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::select_row(return_row_));
    return true;
  }
  return false;
}

std::unique_ptr<GoToLine> new_go_to_line_input(int digit, std::size_t return_row) {
  return std::make_unique<GoToLine>(digit, return_row);
}

}  // namespace velmor
