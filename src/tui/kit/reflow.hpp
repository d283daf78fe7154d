#pragma once
// Word wrapping of styled text into rows of a given width. Not part of the API.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tui/kit/text.hpp"

namespace velmor::kit::detail {

struct StyledGrapheme {
  std::string_view symbol;  // points into the text being wrapped
  Style style;
  std::uint8_t width = 0;
  bool placeholder = false;
};

struct WrappedLine {
  std::vector<StyledGrapheme> graphemes;
  std::size_t width = 0;
  Alignment alignment = Alignment::Left;
};

// The rows of `text` wrapped at `width` (> 0). `fallback` aligns lines that have no alignment of their own.
std::vector<WrappedLine> wrap_text(const Text& text, std::uint16_t width, bool trim, Alignment fallback);

}  // namespace velmor::kit::detail
