#pragma once
// Key events for the tests of inputs and pickers.

#include "tui/kit/input.hpp"

namespace velmor::testing_support {

using Mods = kit::KeyModifiers;
using KeyKind = kit::KeyCode::Kind;

inline kit::KeyEvent key(KeyKind kind, std::uint8_t mods = Mods::NONE) { return {kit::KeyCode(kind), mods}; }
inline kit::KeyEvent ch(char32_t c, std::uint8_t mods = Mods::NONE) { return {kit::KeyCode::character(c), mods}; }
inline kit::KeyEvent ctrl(char32_t c) { return ch(c, Mods::CONTROL); }
inline kit::KeyEvent alt(char32_t c) { return ch(c, Mods::ALT); }

}  // namespace velmor::testing_support
