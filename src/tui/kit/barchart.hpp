#pragma once
// Horizontal bars, one or more rows each: the label at the left, the bar after it, the value text on the bar.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tui/kit/block.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

struct Bar {
  std::uint64_t value = 0;
  Line label;
  std::optional<std::string> text_value;  // shown on the bar; the value in decimal when unset
  Style style;                            // the bar's cells
  Style value_style;  // the value text where it lies on the filled part; reversed bar style when empty
};

struct BarChart {
  std::optional<Block> block;
  std::vector<Bar> bars;
  std::uint16_t bar_width = 1;       // rows per bar
  std::uint16_t bar_gap = 1;         // blank rows between bars
  std::optional<std::uint64_t> max;  // the value of a bar spanning the whole width; the largest value when unset
  Style style;                       // laid over the whole area
  Style label_style;                 // laid under every label

  // Labels take as many columns as the widest one, then one blank column, then the bars: a bar of value v takes
  // v × width / max whole cells (all of them at or above max). Bars that do not fit below each other are left out.
  void render(Rect area, Buffer& buf) const;
};

}  // namespace velmor::kit
