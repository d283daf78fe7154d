/*
 * Builds the icon prefixes. icon_text already ends in a space and its callers add another, so a
 * title reads glyph, two spaces, word, and a label has one more space in front.
 */
#include "tui/popups/inputs/icons.hpp"

#include "config/settings.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor {

std::string icon_text(char32_t glyph) {
  std::string out;
  kit::append_utf8(out, glyph);
  out += ' ';
  return out;
}

std::string icon_title(char32_t glyph, std::string_view word) {
  if (!use_nerd_font()) return std::string(word);
  return icon_text(glyph) + " " + std::string(word);
}

std::string icon_label(char32_t glyph, std::string_view name) {
  if (!use_nerd_font()) return std::string(name);
  return " " + icon_text(glyph) + " " + std::string(name);
}

}  // namespace velmor
