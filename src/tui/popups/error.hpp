#pragma once
// The error popup, where every failure shown to the user ends up, and the helper that sends a failed result there.

#include <string>

#include "tui/component/component.hpp"
#include "util/error.hpp"

namespace velmor {

class ErrorPopup : public Component {
public:
  explicit ErrorPopup(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

  // The message wrapped at word boundaries in a box at most 64 columns wide, centred on the screen, all in the
  // theme's `error` style under the title " Error ".
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // ":" opens the command palette in its place; any other key closes it. Every key is used.
  bool handle(const kit::KeyEvent& key) override;

private:
  std::string message_;
};

// Posts ShowError with the error's text when the result failed; nothing otherwise.
void post_error(const Status& result);
template <typename T>
void post_error(const Result<T>& result) {
  if (!result.ok()) post_error(Status(result.error()));
}

}  // namespace velmor
