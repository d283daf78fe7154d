/*
 * Clears and frames the box, then gives the input only the area inside the borders.
 */
#include "tui/popups/inputs/text_input_dialog.hpp"

#include "tui/popups/inputs/icons.hpp"
#include "tui/popups/inputs/popup_box.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {

void TextInputDialog::render(kit::Rect, kit::Frame& frame, bool inactive) {
  // Placed from the whole frame, ignoring the area passed in. The 3 rows are two borders and the
  // text line between them.
  kit::Rect box = popup_box(frame.area(), 3);
  kit::Buffer& buf = frame.buffer();
  buf.clear(box);
  kit::Block block = title ? titled_block(*title) : themed_block();
  block.render(box, buf);
  input.render(block.inner(box), buf, inactive);
}

TextInputDialog icon_text_dialog(char32_t glyph, std::string_view title, std::string initial) {
  return TextInputDialog(TextInput(std::move(initial)), icon_title(glyph, title));
}

}  // namespace velmor
