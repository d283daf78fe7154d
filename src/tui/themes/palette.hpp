#pragma once
// The colours from which every built-in theme but Terminal composes its fourteen styles.

#include <array>
#include <cstdint>
#include <memory>

#include "tui/themes/theme_kind.hpp"

namespace velmor {

class Styler;

// Every entry is an RGB colour as 0xRRGGBB.
struct ThemePalette {
  std::uint32_t background_color = 0;
  std::uint32_t foreground_color = 0;
  std::uint32_t highlight_color = 0;
  std::uint32_t subtext_color = 0;
  std::uint32_t error_background = 0;
  std::uint32_t row_highlight_foreground = 0;
  std::array<std::uint32_t, 2> row_backgrounds{};
  std::uint32_t tag_foreground = 0;
  std::array<std::uint32_t, 6> normal_colors{};
  std::array<std::uint32_t, 6> bright_colors{};
};

// The palette of a built-in kind other than Terminal.
const ThemePalette& theme_palette(ThemeKind kind);

// The styler of a palette theme: the fourteen styles by the one template, `describe` the theme's name.
std::shared_ptr<const Styler> make_palette_styler(ThemeKind kind);

}  // namespace velmor
