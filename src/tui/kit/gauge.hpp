#pragma once
// A progress bar filling its area from the left, with a centred label.

#include <optional>

#include "tui/kit/block.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

struct Gauge {
  std::optional<Block> block;
  double ratio = 0;           // 0 to 1; anything else (NaN included) is clamped
  std::optional<Span> label;  // default: the ratio as a whole percentage, rounded, followed by "%"
  Style style;                // laid over the whole area
  Style gauge_style;          // the bar: the filled part shows its foreground as background
  bool use_unicode = false;   // eighth-cell blocks at the end of the filled part instead of whole cells

  // Filled cells are ratio × width, rounded to whole cells (or cut down to eighths with use_unicode).
  void render(Rect area, Buffer& buf) const;
};

// The default label of a gauge at this ratio ("50%").
std::string gauge_label(double ratio);

}  // namespace velmor::kit
