#pragma once
// A label with some of its characters highlighted: the matched characters of a search picker row.

#include <cstddef>
#include <string_view>
#include <vector>

#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor {

// One line in which the characters (Unicode scalar values) at `positions` (ascending) take `highlight` and all
// others `base`. Neighbouring characters of one style share a span, so a cluster of one style stays whole.
kit::Line highlighted_line(std::string_view text, const std::vector<std::size_t>& positions, kit::Style base,
                           kit::Style highlight);

}  // namespace velmor
