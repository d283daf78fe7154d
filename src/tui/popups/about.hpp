#pragma once
// The about popup: the logo with the program's version and this process's id below it, centred on the screen.

#include "tui/component/component.hpp"

namespace velmor {

class AboutPopup : public Component {
public:
  // Places itself on the whole frame; draws nothing when the frame is too small for the logo's smallest form.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // Esc or q closes it; other keys are not used.
  bool handle(const kit::KeyEvent& key) override;
};

}  // namespace velmor
