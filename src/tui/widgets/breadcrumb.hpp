#pragma once
// The breadcrumb of a tab's steps on the left of the grid's bottom border: the base step, then every pushed step,
// each a coloured tag joined by arrow separators; when they do not fit, the oldest pushed steps give way to an
// ellipsis (the base step and the newest step always stay).

#include <cstdint>
#include <span>
#include <string_view>

#include "actions/step.hpp"
#include "tui/kit/text.hpp"

namespace velmor {

// The Nerd Font icon text of a step kind: its glyph followed by a space.
std::string_view step_kind_icon(StepKind kind);

// The line for a part `width` cells wide; `steps` is the base step first. Cut at the right end when even the base and
// the newest step do not fit.
kit::Line breadcrumb_line(std::span<const StepDescription> steps, std::uint16_t width, bool nerd_font);

}  // namespace velmor
