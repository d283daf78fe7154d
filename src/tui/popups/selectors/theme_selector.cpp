/*
 * Previews themes while the user searches them by name. Rendering applies the selected theme,
 * handling keys only moves the selection or edits the query, and the Theme copied at construction
 * undoes the preview on Esc.
 */
#include "tui/popups/selectors/theme_selector.hpp"

#include "config/settings.hpp"
#include "tui/popups/selectors/selector_close.hpp"

namespace velmor {

SearchPicker<ThemeKind> theme_selector_items(ThemeKind current) {
  std::vector<ThemeKind> kinds;
  std::vector<std::string> names;
  kinds.reserve(kThemeKindCount);
  names.reserve(kThemeKindCount);
  for (std::size_t i = 0; i < kThemeKindCount; ++i) {
    kinds.push_back(static_cast<ThemeKind>(i));
    names.emplace_back(theme_kind_name(kinds.back()));
  }
  // Kinds are pushed in number order, so a kind's number is also its row.
  return SearchPicker<ThemeKind>(std::move(kinds), std::move(names), std::nullopt, static_cast<std::size_t>(current));
}

bool preview_theme(ThemeKind kind) {
  // Render calls this every frame; the check keeps it from rebuilding an unchanged theme.
  if (current_theme().kind() == kind) return false;
  set_theme(build_theme(kind));
  return true;
}

ThemeSelector::ThemeSelector() : opening_(current_theme_value()), picker_(theme_selector_items(opening_.kind)) {}

void ThemeSelector::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  picker_.render(area, frame, inactive);
  if (const ThemeKind* kind = picker_.selected_value()) preview_theme(*kind);
}

bool ThemeSelector::handle(const kit::KeyEvent& key) {
  if (picker_.query_input.handle(key)) return true;
  if (handle_selector_close(key, [&] { set_theme(opening_); })) return true;
  return picker_.navigate(key);
}

}  // namespace velmor
