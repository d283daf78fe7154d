/*
 * Builds the breadcrumb in two passes: every step is first measured as a Segment, then the ones
 * that are kept are pushed as spans. The widths counted in the first pass must match the cells
 * pushed in the second, since the choice of steps to drop rests on them alone. Each segment hands
 * on the style of its last piece, from which the arrow after it takes its colour.
 */
#include "tui/widgets/breadcrumb.hpp"

#include <string>
#include <vector>

#include "config/settings.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor {

namespace {

struct Segment {
  std::string label;
  std::string text;       // trimmed; empty when not shown
  kit::Style tag;         // label part
  kit::Style last_style;  // the style of the segment's last piece
  std::size_t width = 0;
};

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\n\r\f\v";
  auto first = s.find_first_not_of(blanks);
  // Without this return a blank text would reach substr with npos as its start, which throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// Foreground and background swapped, absent colours read as the terminal's default, nothing else kept.
kit::Style inverted(const kit::Style& s) {
  kit::Style out;
  out.fg = s.bg.value_or(kit::Color::reset());
  out.bg = s.fg.value_or(kit::Color::reset());
  return out;
}

Segment step_segment(const StepDescription& step, std::size_t position, bool nerd_font) {
  Segment seg;
  seg.label = nerd_font ? std::string(step_kind_icon(step.kind)) : std::string(step_kind_label(step.kind));
  seg.text = std::string(trim(step.text));
  seg.tag = current_theme().table_tags(position);
  seg.last_style = seg.text.empty() ? seg.tag : inverted(seg.tag);
  // The two extra cells per part are the spaces push_segment puts around it, so both must change
  // together.
  seg.width = kit::display_width(seg.label) + 2 + (seg.text.empty() ? 0 : kit::display_width(seg.text) + 2);
  return seg;
}

void push_segment(kit::Line& line, const Segment& seg) {
  line.push(kit::Span(" " + seg.label + " ", seg.tag));
  if (!seg.text.empty()) line.push(kit::Span(" " + seg.text + " ", inverted(seg.tag)));
}

// The arrow is drawn in the background it leaves, on the background it enters, so the segment
// before it seems to end in a point.
void push_separator(kit::Line& line, std::string_view glyph, const kit::Style& before, const kit::Style& after) {
  kit::Style s;
  s.fg = before.bg.value_or(kit::Color::reset());
  s.bg = after.bg.value_or(kit::Color::reset());
  line.push(kit::Span(glyph, s));
}

}  // namespace

std::string_view step_kind_icon(StepKind kind) {
  switch (kind) {
    case StepKind::Table: return "\uf0ce ";
    case StepKind::Query: return "\uf1c0 ";
    case StepKind::Filter: return "\uf0b0 ";
    case StepKind::Order: return "\uf0dc ";
    case StepKind::Select: return "\uf0db ";
    case StepKind::Cast: return "\uf0ec ";
    case StepKind::Search: return "\uf002 ";
    case StepKind::FuzzySearch: return "\ued23 ";
  }
  return "\uf0ce ";
}

kit::Line breadcrumb_line(std::span<const StepDescription> steps, std::uint16_t width, bool nerd_font) {
  kit::Line line;
  if (steps.empty()) return line;
  const std::string_view glyph = nerd_font ? "\ue0b0" : "\u25b6";
  const std::size_t separator = kit::display_width(glyph);
  Segment base = step_segment(steps[0], 0, nerd_font);
  std::vector<Segment> pushed;
  std::size_t total = base.width;
  for (std::size_t p = 1; p < steps.size(); ++p) {
    pushed.push_back(step_segment(steps[p], p, nerd_font));
    total += pushed.back().width + separator;
  }
  Segment ellipsis;
  ellipsis.label = nerd_font ? "\uf141 " : "...";
  ellipsis.tag = ellipsis.last_style = current_theme().table_tags(1);
  ellipsis.width = kit::display_width(ellipsis.label) + 2;
  std::size_t first_shown = 0;
  bool truncated = false;
  // With a base of 10 cells, pushed steps of 12, 8 and 9, a separator of 1 and the "..." ellipsis
  // of 5, the total is 42. For a width of 30 the first round adds 6 and takes off 13, giving 35;
  // the second takes off 9, giving 26. The newest step is never dropped, even if the total is
  // still too wide.
  while (total > width && pushed.size() - first_shown >= 2) {
    if (!truncated) total += separator + ellipsis.width;
    truncated = true;
    total -= pushed[first_shown].width + separator;
    ++first_shown;
  }
  push_segment(line, base);
  const kit::Style* before = &base.last_style;
  if (truncated) {
    push_separator(line, glyph, *before, ellipsis.tag);
    push_segment(line, ellipsis);
    before = &ellipsis.last_style;
  }
  for (std::size_t i = first_shown; i < pushed.size(); ++i) {
    push_separator(line, glyph, *before, pushed[i].tag);
    push_segment(line, pushed[i]);
    before = &pushed[i].last_style;
  }
  return line;
}

}  // namespace velmor
