#pragma once
// Titles and list labels with the Nerd Font icons of the setting `use_nerd_font`, read when they are built. An
// icon text is its glyph followed by one space.

#include <string>
#include <string_view>

namespace velmor {

// The icons the import and export wizards share for their separator and quote questions.
inline constexpr char32_t separator_glyph = 0xF142;
inline constexpr char32_t quote_glyph = 0xF10D;

// The glyph of a code point of the Nerd Font private use area, followed by one space.
std::string icon_text(char32_t glyph);

// With icons on: the icon text, one more space and the word; else the word alone.
std::string icon_title(char32_t glyph, std::string_view word);

// With icons on: a space, the icon text, a space and the name; else the name alone.
std::string icon_label(char32_t glyph, std::string_view name);

}  // namespace velmor
