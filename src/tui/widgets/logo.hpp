#pragma once
// The program's logo on the start screen and in the about popup, in the largest of four forms that fits: the icon
// box beside the name in block letters, the icon beside the command name, the icon alone, the name as plain text.

#include <optional>
#include <string>
#include <vector>

#include "tui/kit/rect.hpp"
#include "tui/kit/terminal.hpp"

namespace velmor {

// The lines of the first form whose widest line fits the area's width and whose lines fit its height (every line
// of a form is as wide as its widest); none when not even the name fits.
std::optional<std::vector<std::string>> pick_logo(kit::Rect area);

// The chosen form centred in the area: light box drawing in the theme's `block` style, double lines in `subtext`,
// everything else in `text`. Nothing when no form fits.
void render_logo(kit::Rect area, kit::Frame& frame);

}  // namespace velmor
