#pragma once
// A text input shown alone: a bordered box of 3 rows near the top of the screen, titled when it has a title.

#include <optional>
#include <string>
#include <string_view>

#include "tui/component/component.hpp"
#include "tui/popups/inputs/text_input.hpp"

namespace velmor {

class TextInputDialog : public Component {
public:
  TextInputDialog() = default;
  TextInputDialog(TextInput input_, std::optional<std::string> title_)
      : input(std::move(input_)), title(std::move(title_)) {}

  // Places the box on the whole frame; `inactive` hides the cursor.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override { return input.handle(key); }

  TextInput input;
  std::optional<std::string> title;
};

// Titled with its icon when Nerd Font icons are on (read now), holding `initial` with the cursor after it.
TextInputDialog icon_text_dialog(char32_t glyph, std::string_view title, std::string initial = {});

}  // namespace velmor
