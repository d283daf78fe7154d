#pragma once
// Drawing runs of styled clusters into a buffer, shared by lines, paragraphs and tables. Not part of the API.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tui/kit/buffer.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit::detail {

// Draws the spans from column `skip` of the line on, at most `max_width` cells, from (x, y). Each cell gets
// `base` patched by its span's style. A wide cluster cut by either end shows as blanks in its style.
// Returns the number of cells written.
std::size_t draw_spans(Buffer& buf, std::uint16_t x, std::uint16_t y, const std::vector<Span>& spans, const Style& base,
                       std::size_t skip, std::size_t max_width);

// Where a run of `width` cells starts inside `avail` cells, and how much of it is cut off at its start.
struct Placement {
  std::size_t offset = 0;  // cells from the left of the area
  std::size_t skip = 0;    // cells of the run not shown at its start
};
Placement place_run(std::size_t width, std::size_t avail, Alignment alignment);

}  // namespace velmor::kit::detail
