#pragma once
// A text drawn in an area, optionally in a block, optionally wrapped at word boundaries, scrolled, aligned.

#include <cstdint>
#include <optional>

#include "tui/kit/block.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"
#include "tui/kit/text.hpp"

namespace velmor::kit {

class Buffer;

// Lines wider than the area break between words; a word wider than the area breaks between clusters. The blanks
// at a break are dropped. With `trim` the blanks at the start and end of every drawn line go as well (also the
// indentation of the text's own lines); without it a line keeps its leading blanks.
struct Wrap {
  bool trim = true;
};

struct Paragraph {
  Text text;
  std::optional<Block> block;
  Style style;  // laid over the whole area first
  std::optional<Wrap> wrap;
  std::uint16_t scroll_y = 0;             // lines skipped at the top
  std::uint16_t scroll_x = 0;             // cells skipped at the left of left-aligned lines; not used when wrapping
  Alignment alignment = Alignment::Left;  // for lines and texts without their own

  Paragraph() = default;
  Paragraph(Text t) : text(std::move(t)) {}

  // Rows this paragraph needs when drawn `width` cells wide, block included; 0 for width 0. It is exactly the
  // number of lines the drawing produces at that width.
  std::size_t line_count(std::uint16_t width) const;
  // Cells the widest line needs, block included.
  std::size_t line_width() const;

  void render(Rect area, Buffer& buf) const;
};

}  // namespace velmor::kit
