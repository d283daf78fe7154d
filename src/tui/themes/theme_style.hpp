#pragma once
// Shorthand for the styles the built-in themes answer.

#include <optional>

#include "tui/kit/style.hpp"

namespace velmor::theme_style {

// Colours and added modifiers; no underline colour and nothing removed.
inline kit::Style make(std::optional<kit::Color> fg, std::optional<kit::Color> bg, kit::Modifier add = {}) {
  kit::Style s;
  s.fg = fg;
  s.bg = bg;
  s.add_modifier = add;
  return s;
}

}  // namespace velmor::theme_style
