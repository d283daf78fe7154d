#pragma once
// The popup that picks the colour theme: a search picker over every theme,
// whose highlighted entry is the current theme from the frame after it is
// highlighted. Enter keeps it and saves the configuration; Esc puts back the
// theme that was current when it opened.

#include "tui/component/component.hpp"
#include "tui/popups/pickers/search_picker.hpp"
#include "tui/themes/styler.hpp"

namespace velmor {

// Every kind in number order, labelled with its name, no title, the current
// theme's row selected.
SearchPicker<ThemeKind> theme_selector_items(ThemeKind current);

// Makes `kind` the current theme unless it is already; false when nothing was
// built.
bool preview_theme(ThemeKind kind);

class ThemeSelector : public Component {
public:
  // Keeps the current theme for Esc.
  ThemeSelector();

  // Draws the picker, then previews its selected theme.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override;

  SearchPicker<ThemeKind>& picker() { return picker_; }
  const Theme& opening_theme() const { return opening_; }

private:
  Theme opening_;
  SearchPicker<ThemeKind> picker_;
};

}  // namespace velmor
