#pragma once
// The look every view and popup shares, styled from the current theme at the moment of drawing: bordered boxes,
// titled boxes, lines of key hints for a box's bottom border, styled texts and lists.

#include <string>
#include <vector>

#include "tui/kit/block.hpp"
#include "tui/kit/list.hpp"
#include "tui/kit/text.hpp"

namespace velmor {

// All four borders with rounded corners, the whole area in the theme's `block` style; no title.
kit::Block themed_block();
// The themed block with " title " on its top border (left after the corner unless the caller aligns it).
kit::Block titled_block(std::string title);

struct Hint {
  std::string label;
  std::string key;
};

// " label " then " key " reversed, in the theme's `block_tag` style, hints one plain space apart; centred, so that a
// line wider than its area loses equal parts at both ends. Placed as a title on a block's bottom border.
kit::Line hint_line(const std::vector<Hint>& hints);

// One line per list of pieces; the text and its lines carry no style or alignment of their own.
kit::Text styled_spans(std::vector<std::vector<kit::Span>> lines);

// Items in the theme's `text` style, the selected one in `row_highlight`, no highlight symbol.
kit::List themed_list(std::vector<kit::ListItem> items);

}  // namespace velmor
