#pragma once
// The tab modal that registers the current view's frame as a named table of the
// catalogue, for SQL, the schema view and the info panel.

#include <memory>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"

namespace velmor {

// Registers `frame` under `typed` with white space trimmed, as a table made by
// the user. Posts the error popup for an empty name or a table of that name,
// else the status with the name the catalogue gave it.
void register_view(std::string_view typed, const engine::Frame& frame);

class RegisterPopup : public Component {
public:
  explicit RegisterPopup(engine::Frame frame);

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override { dialog_.render(area, frame, inactive); }
  bool handle(const kit::KeyEvent& key) override;

  TextInputDialog& dialog() { return dialog_; }

private:
  engine::Frame frame_;
  TextInputDialog dialog_;
};

std::unique_ptr<RegisterPopup> new_register_popup(engine::Frame frame);

}  // namespace velmor
