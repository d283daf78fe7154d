#pragma once
// Key events for the tests of inputs and pickers.

#include <string_view>
#include <vector>

#include "tui/kit/input.hpp"
#include "tui/kit/unicode.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::testing_support {

using Mods = kit::KeyModifiers;
using KeyKind = kit::KeyCode::Kind;

inline kit::KeyEvent key(KeyKind kind, std::uint8_t mods = Mods::NONE) { return {kit::KeyCode(kind), mods}; }
inline kit::KeyEvent ch(char32_t c, std::uint8_t mods = Mods::NONE) { return {kit::KeyCode::character(c), mods}; }
inline kit::KeyEvent ctrl(char32_t c) { return ch(c, Mods::CONTROL); }
inline kit::KeyEvent alt(char32_t c) { return ch(c, Mods::ALT); }

// The key presses of typing `text` (UTF-8), upper-case letters with Shift as the terminal decoder reports them.
inline std::vector<kit::KeyEvent> typed(std::string_view text) {
  std::vector<kit::KeyEvent> keys;
  for (std::size_t i = 0; i < text.size();) {
    kit::Decoded d = kit::decode_utf8(text, i);
    i += d.length;
    keys.push_back(ch(d.code_point, kit::is_uppercase(d.code_point) ? Mods::SHIFT : Mods::NONE));
  }
  return keys;
}

template <typename Target>
void type_into(Target& target, std::string_view text) {
  for (const kit::KeyEvent& k : typed(text)) target.handle(k);
}

}  // namespace velmor::testing_support
