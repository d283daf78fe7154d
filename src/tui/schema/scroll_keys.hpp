#pragma once
// The keys that scroll the column statistics, in the schema view and the info panel alike.

#include <cstddef>

#include "tui/kit/input.hpp"

namespace velmor {

// Shift+Up or K (with any modifiers) one row up, not above the first; Shift+Down or J (with any modifiers) one row
// down, which the next drawing pulls back when it went too far. True for these keys.
inline bool scroll_table_info(std::size_t& scroll, const kit::KeyEvent& key) {
  using Kind = kit::KeyCode::Kind;
  auto letter = [&](char32_t c) { return key.code.kind == Kind::Char && key.code.ch == c; };
  if (key.is(Kind::Up, kit::KeyModifiers::SHIFT) || letter(U'K')) {
    if (scroll > 0) --scroll;
    return true;
  }
  if (key.is(Kind::Down, kit::KeyModifiers::SHIFT) || letter(U'J')) {
    ++scroll;
    return true;
  }
  return false;
}

}  // namespace velmor
