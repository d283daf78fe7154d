/*
 * Draws a box onto a buffer and works out the room left inside it. Rendering goes from back to
 * front: the block's style over the area, then border lines, corners and titles, each step
 * overwriting cells of the one before. The inner area is computed separately from the same border
 * and title tests, so a change to the rows a frame takes must be made in both places.
 */
#include "tui/kit/block.hpp"

#include "tui/kit/buffer.hpp"
#include "tui/kit/draw_text.hpp"

namespace velmor::kit {
namespace {

bool has_titles(const Block& b, TitlePosition pos) {
  for (const auto& t : b.titles)
    if (t.position.value_or(b.title_position) == pos) return true;
  return false;
}

// The side lines run over the whole edge, corner cells included, so the corners have to be drawn
// after them.
void draw_borders(const Block& b, Rect a, Buffer& buf) {
  const BorderSet& s = b.border_set;
  const Style& st = b.border_style;
  // Borders stand at the area's own edges; only the part inside the buffer is visited.
  Rect seen = a.intersection(buf.area());
  // Needs a non-empty area, which render ensures: a width of 0 at column 0 would wrap to 65535
  // here.
  std::uint16_t last_x = std::uint16_t(a.right() - 1), last_y = std::uint16_t(a.bottom() - 1);
  auto row = [&](std::uint16_t y, std::string_view g) {
    for (std::uint16_t x = seen.left(); x < seen.right(); ++x) buf.put_cluster(x, y, g, 1, st);
  };
  auto column = [&](std::uint16_t x, std::string_view g) {
    for (std::uint16_t y = seen.top(); y < seen.bottom(); ++y) buf.put_cluster(x, y, g, 1, st);
  };
  if (b.borders.has(Borders::TOP)) row(a.top(), s.horizontal_top);
  if (b.borders.has(Borders::BOTTOM)) row(last_y, s.horizontal_bottom);
  if (b.borders.has(Borders::LEFT)) column(a.left(), s.vertical_left);
  if (b.borders.has(Borders::RIGHT)) column(last_x, s.vertical_right);
  auto corner = [&](std::uint8_t sides, std::uint16_t x, std::uint16_t y, std::string_view g) {
    // Both sides must be present, while has() accepts a single shared bit. With only TOP set, 1 &
    // 9 gives 1, not 9, and the cell keeps its horizontal glyph.
    if ((b.borders.bits & sides) == sides) buf.put_cluster(x, y, g, 1, st);
  };
  // In areas one cell wide or high corners share cells: the top left one is drawn last and stays.
  corner(Borders::BOTTOM | Borders::RIGHT, last_x, last_y, s.bottom_right);
  corner(Borders::BOTTOM | Borders::LEFT, a.left(), last_y, s.bottom_left);
  corner(Borders::TOP | Borders::RIGHT, last_x, a.top(), s.top_right);
  corner(Borders::TOP | Borders::LEFT, a.left(), a.top(), s.top_left);
}

// Draws the titles of one alignment as a group joined by single spaces.
void draw_group(const std::vector<const Line*>& group, Alignment align, Rect row, const Style& title_style,
                Buffer& buf) {
  if (group.empty() || row.is_empty()) return;
  std::vector<Span> spans;
  for (std::size_t i = 0; i < group.size(); ++i) {
    if (i > 0) spans.emplace_back(" ");
    for (const Span& s : group[i]->spans) spans.emplace_back(s.content, s.style.patched_onto(group[i]->style));
  }
  std::size_t width = 0;
  for (const auto& s : spans) width += s.width();
  detail::Placement p = detail::place_run(width, row.width, align);
  // A centred group 10 wide in a row of 6 has skip 2 and offset 0, so min(8, 6) gives 6 columns to
  // restyle; the border beside a shorter group keeps its look.
  std::size_t shown = std::min<std::size_t>(width - p.skip, row.width - p.offset);
  buf.set_style(Rect(std::uint16_t(row.x + p.offset), row.y, std::uint16_t(shown), 1), title_style);
  detail::draw_spans(buf, std::uint16_t(row.x + p.offset), row.y, spans, title_style, p.skip, row.width - p.offset);
}

void draw_titles(const Block& b, Rect a, TitlePosition pos, Buffer& buf) {
  std::uint16_t y = pos == TitlePosition::Top ? a.top() : std::uint16_t(a.bottom() - 1);
  std::uint16_t left = b.borders.has(Borders::LEFT) ? 1 : 0;
  std::uint16_t right = b.borders.has(Borders::RIGHT) ? 1 : 0;
  // Titles keep clear of the side borders' columns. With both side borders and a width of 1,
  // sub_sat gives 0 instead of wrapping, and draw_group then draws nothing.
  Rect row(std::uint16_t(a.x + left), y, sub_sat(a.width, std::uint16_t(left + right)), 1);
  std::vector<const Line*> groups[3];
  for (const auto& t : b.titles) {
    if (t.position.value_or(b.title_position) != pos) continue;
    groups[static_cast<int>(t.content.alignment.value_or(b.title_alignment))].push_back(&t.content);
  }
  // What the title style leaves unset comes from the border style.
  Style st = b.title_style.patched_onto(b.border_style);
  draw_group(groups[static_cast<int>(Alignment::Right)], Alignment::Right, row, st, buf);
  draw_group(groups[static_cast<int>(Alignment::Center)], Alignment::Center, row, st, buf);
  draw_group(groups[static_cast<int>(Alignment::Left)], Alignment::Left, row, st, buf);
}

}  // namespace

Rect Block::inner(Rect area) const {
  std::uint16_t left = borders.has(Borders::LEFT) ? 1 : 0;
  std::uint16_t right = borders.has(Borders::RIGHT) ? 1 : 0;
  // A title sits in the border's own row, so both together still take 1.
  std::uint16_t top = (borders.has(Borders::TOP) || has_titles(*this, TitlePosition::Top)) ? 1 : 0;
  std::uint16_t bottom = (borders.has(Borders::BOTTOM) || has_titles(*this, TitlePosition::Bottom)) ? 1 : 0;
  left = add_sat(left, padding.left);
  right = add_sat(right, padding.right);
  top = add_sat(top, padding.top);
  bottom = add_sat(bottom, padding.bottom);
  // Insets larger than the area end in an empty rectangle at its far edge, not beyond it: width 3
  // with left 5 gives x + 3 and width 0.
  std::uint16_t x = std::min(add_sat(area.x, left), area.right());
  std::uint16_t y = std::min(add_sat(area.y, top), area.bottom());
  std::uint16_t w = sub_sat(area.width, add_sat(left, right));
  std::uint16_t h = sub_sat(area.height, add_sat(top, bottom));
  return Rect(x, y, w, h);
}

void Block::render(Rect area, Buffer& buf) const {
  const Rect& a = area;
  if (a.is_empty()) return;
  buf.set_style(a, style);
  draw_borders(*this, a, buf);
  draw_titles(*this, a, TitlePosition::Top, buf);
  // In an area one row high both title rows are the same row; top titles win it, and bottom ones
  // appear only when there are none.
  if (a.height > 1 || !has_titles(*this, TitlePosition::Top)) draw_titles(*this, a, TitlePosition::Bottom, buf);
}

Rect render_block_frame(Rect area, Buffer& buf, const Style& base, const std::optional<Block>& block) {
  buf.set_style(area, base);
  if (!block) return area;
  block->render(area, buf);
  return block->inner(area);
}

}  // namespace velmor::kit
