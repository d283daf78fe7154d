/*
 * Stores the cell grid and carries out drawing on it. Text is split into measured clusters that
 * pass through put_cluster, which clips and filters them, and then place, which writes the cells;
 * put_ascii writes its run directly for speed of access to consecutive cells. Both writing paths
 * repair wide clusters they cut, so a continuation cell is not left without its lead. The
 * functions at the end turn a buffer into text for test output.
 */
#include "tui/kit/buffer.hpp"

#include <cstdio>
#include <ostream>

#include "tui/kit/draw_text.hpp"
#include "tui/kit/text.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor::kit {
namespace {

// Valid UTF-8 without control characters: safe to send to the terminal as it is.
bool is_printable(std::string_view s) {
  // Checks the whole string, not just its first character; an empty string passes.
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode_utf8(s, i);
    if (!d.valid || is_control(d.code_point)) return false;
    i += d.length;
  }
  return true;
}

// A style that changes nothing: most cells and rows come with one.
bool is_noop(const Style& s) {
  return !s.fg && !s.bg && !s.underline_color && s.add_modifier.empty() && s.sub_modifier.empty();
}

}  // namespace

Buffer Buffer::with_lines(std::initializer_list<std::string_view> lines) {
  std::size_t width = 0;
  // The width is measured in screen columns, not bytes. Shorter lines leave default blanks at
  // their right.
  for (auto l : lines) width = std::max(width, display_width(l));
  Buffer buf(Rect(0, 0, saturate_u16(width), saturate_u16(lines.size())));
  std::uint16_t y = 0;
  for (auto l : lines) buf.set_string(0, y++, l, Style{});
  return buf;
}

void Buffer::reset() {
  static const Cell blank;
  std::fill(cells_.begin(), cells_.end(), blank);
}

// Old contents are dropped, not moved to their new positions, and pointers obtained from cell()
// must not be used afterwards.
void Buffer::resize(Rect area) {
  area_ = area;
  cells_.assign(area.area(), Cell());
}

void Buffer::clear(Rect area) {
  Rect r = area.intersection(area_);
  for (std::uint16_t y = r.top(); y < r.bottom(); ++y) {
    for (std::uint16_t x = r.left(); x < r.right(); ++x) {
      // Going through place also blanks the half of a wide cluster that lies outside the cleared
      // part; that outer cell keeps its colours.
      place(x, y, " ", 1);
      Cell& c = cells_[index_of({x, y})];
      c.fg = c.bg = c.underline_color = Color::reset();
      c.modifier = Modifier();
    }
  }
}

void Buffer::set_style(Rect area, const Style& style) {
  if (is_noop(style)) return;
  Rect r = area.intersection(area_);
  const bool fg = style.fg.has_value(), bg = style.bg.has_value(), ul = style.underline_color.has_value();
  // The optionals are unpacked once for the whole area. The fallback colours are not used, since
  // the flags guard each assignment below.
  const Color f = style.fg.value_or(Color()), b = style.bg.value_or(Color()),
              u = style.underline_color.value_or(Color());
  const std::uint16_t keep = std::uint16_t(~style.sub_modifier.bits), add = style.add_modifier.bits;
  for (std::uint16_t y = r.top(); y < r.bottom(); ++y) {
    Cell* row = &cells_[index_of({r.x, y})];
    for (std::uint16_t i = 0; i < r.width; ++i) {
      Cell& c = row[i];
      if (fg) c.fg = f;
      if (bg) c.bg = b;
      if (ul) c.underline_color = u;
      // Removal comes before addition, so a modifier named in both sets ends up on. Bits 001 with
      // 001 removed and 100 added become 100.
      c.modifier.bits = std::uint16_t((c.modifier.bits & keep) | add);
    }
  }
}

// Blanks the wide cluster whose continuation cell is at (x, y), so that no half of it is left behind.
void Buffer::blank_left_owner(std::uint16_t x, std::uint16_t y) {
  // Walks left to the lead cell and blanks from there up to, but not including, x; the caller
  // writes x itself.
  std::uint16_t ox = x;
  while (ox > area_.x && cells_[index_of({ox, y})].is_continuation()) --ox;
  for (std::uint16_t i = ox; i < x; ++i) cells_[index_of({i, y})].set_symbol(" ", 1);
}

// Continuation cells from (x, y) on whose cluster was overwritten become blanks.
void Buffer::blank_orphans(std::uint16_t x, std::uint16_t y) {
  for (; x < area_.right(); ++x) {
    Cell& c = cells_[index_of({x, y})];
    if (!c.is_continuation()) break;
    c.set_symbol(" ", 1);
  }
}

// Callers must have checked that all the cells from x to x + width - 1 lie in the row. The left
// owner is blanked before the new symbol is written, because that write erases the mark showing
// that x belonged to a cluster.
void Buffer::place(std::uint16_t x, std::uint16_t y, std::string_view symbol, std::uint8_t width) {
  std::size_t at = index_of({x, y});
  if (cells_[at].is_continuation()) blank_left_owner(x, y);
  cells_[at].set_symbol(symbol, width);
  for (std::uint8_t i = 1; i < width; ++i) cells_[at + i].set_continuation();
  std::uint16_t next = std::uint16_t(x + width);
  // A wide cluster put at columns 3 and 4 over one at 4 and 5 leaves column 5 orphaned. The edge
  // test comes first because the next index would otherwise belong to the following row or lie
  // past the end.
  if (next < area_.right() && cells_[at + width].is_continuation()) blank_orphans(next, y);
}

bool Buffer::put_cluster(std::uint16_t x, std::uint16_t y, std::string_view symbol, std::uint8_t width,
                         const Style& style) {
  if (width == 0 || !area_.contains({x, y})) return false;
  width = std::min<std::uint8_t>(width, 2);
  // The sum is taken in 32 bits so that a column near 65535 cannot wrap and appear to fit.
  if (std::uint32_t(x) + width > area_.right()) return false;
  // The measured width is kept, so a rejected wide cluster still takes two cells and the text
  // after it stays in place.
  if (!is_printable(symbol)) symbol = CONTROL_PLACEHOLDER;
  place(x, y, symbol, width);
  if (!is_noop(style))
    for (std::uint8_t i = 0; i < width; ++i) cells_[index_of({std::uint16_t(x + i), y})].set_style(style);
  return true;
}

bool Buffer::put_symbol(std::uint16_t x, std::uint16_t y, std::string_view symbol, const Style& style) {
  GraphemeCursor cursor(symbol);
  Grapheme g;
  if (!cursor.next(g)) return false;
  return put_cluster(x, y, g.placeholder ? CONTROL_PLACEHOLDER : g.text, g.width, style);
}

std::size_t Buffer::put_ascii(std::uint16_t x, std::uint16_t y, std::string_view ascii, const Style& style) {
  if (y < area_.top() || y >= area_.bottom() || x >= area_.right()) return 0;
  if (x < area_.x) {
    // One byte is one column, so clipping at the left cuts bytes: with the area starting at 10 and
    // x at 7, "abcdef" loses 3 and "def" starts at 10.
    std::size_t cut = std::size_t(area_.x - x);
    if (cut >= ascii.size()) return 0;
    ascii.remove_prefix(cut);
    x = area_.x;
  }
  std::size_t n = std::min<std::size_t>(ascii.size(), std::size_t(area_.right() - x));
  if (n == 0) return 0;
  std::size_t at = index_of({x, y});
  // Only the two ends of the run can cut a wide cluster; one lying wholly inside is overwritten in
  // both halves.
  if (cells_[at].is_continuation()) blank_left_owner(x, y);
  bool styled = !is_noop(style);
  for (std::size_t i = 0; i < n; ++i) {
    Cell& c = cells_[at + i];
    // Bytes from 0x80 up fail one of these tests whether char is signed or not.
    if (ascii[i] >= 0x20 && ascii[i] < 0x7F)
      c.set_ascii(ascii[i]);
    else
      c.set_symbol(CONTROL_PLACEHOLDER, 1);
    if (styled) c.set_style(style);
  }
  std::uint16_t next = std::uint16_t(x + n);
  if (next < area_.right() && cells_[at + n].is_continuation()) blank_orphans(next, y);
  return n;
}

std::uint16_t Buffer::set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                                  const Style& style) {
  if (y < area_.y || y >= area_.bottom() || x >= area_.right()) return x;
  // The limit counts from x, so columns hidden left of the area use up part of it.
  std::size_t limit = std::min<std::size_t>(max_width, std::size_t(area_.right() - x));
  std::size_t used = 0;
  GraphemeCursor cursor(text);
  for (Grapheme g; cursor.next(g);) {
    if (g.width == 0) continue;
    // Stops instead of skipping, so that a narrower cluster further on cannot slip into the gap.
    if (used + g.width > limit) break;
    std::uint16_t cx = std::uint16_t(x + used);
    used += g.width;
    // Hidden clusters still advance the column: with the area starting at 10 and x at 8, the third
    // letter of "abcd" lands at 10. A wide cluster starting at 9 is dropped whole.
    if (cx < area_.x) continue;
    put_cluster(cx, y, g.placeholder ? CONTROL_PLACEHOLDER : g.text, g.width, style);
  }
  return std::uint16_t(x + used);
}

std::uint16_t Buffer::set_span(std::uint16_t x, std::uint16_t y, const Span& span, std::size_t max_width) {
  return set_stringn(x, y, span.content, max_width, span.style);
}

// The line's alignment plays no part here; drawing starts at x.
std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width) {
  return std::uint16_t(x + detail::draw_spans(*this, x, y, line.spans, line.style, 0, max_width));
}

void Buffer::copy_from(const Buffer& src, Position src_origin, Rect dst) {
  Rect d = dst.intersection(area_);
  for (std::uint16_t y = d.top(); y < d.bottom(); ++y) {
    // Offsets are taken from the unclipped dst, so clipping does not shift the picture: dst.x 5
    // clipped to 8 starts at source column src_origin.x + 3. The 32-bit sums keep large origins
    // from wrapping.
    std::uint32_t sy = std::uint32_t(src_origin.y) + (y - dst.y);
    for (std::uint16_t x = d.left(); x < d.right();) {
      std::uint32_t sx = std::uint32_t(src_origin.x) + (x - dst.x);
      const Cell* s = (sx > 0xFFFF || sy > 0xFFFF) ? nullptr : src.cell({std::uint16_t(sx), std::uint16_t(sy)});
      // Where the source has no cell, the destination keeps what it shows.
      if (!s) {
        ++x;
        continue;
      }
      Style look = s->style();
      // Removing each modifier the source cell lacks makes the copy exact; otherwise the old
      // cell's modifiers would remain.
      look.sub_modifier = Modifier(0xFFFF).without(s->modifier);
      // Since x advances by whole clusters, a continuation cell is met only when its lead lies
      // before the copied range.
      if (s->is_continuation() || std::uint32_t(x) + s->width() > d.right()) {
        put_cluster(x, y, " ", 1, look);
        ++x;
        continue;
      }
      place(x, y, s->symbol(), s->width());
      for (std::uint8_t i = 0; i < s->width(); ++i) cells_[index_of({std::uint16_t(x + i), y})].set_style(look);
      x = std::uint16_t(x + s->width());
    }
  }
}

namespace {

std::string color_name(const Color& c) {
  static constexpr const char* names[] = {
      "Reset",    "Black",    "Red",        "Green",       "Yellow",    "Blue",         "Magenta",   "Cyan", "Gray",
      "DarkGray", "LightRed", "LightGreen", "LightYellow", "LightBlue", "LightMagenta", "LightCyan", "White"};
  if (c.kind == Color::Kind::Rgb) {
    char out[16];
    std::snprintf(out, sizeof out, "#%02X%02X%02X", c.r, c.g, c.b);
    return out;
  }
  if (c.kind == Color::Kind::Indexed) return "Indexed(" + std::to_string(c.r) + ")";
  // Indexed by the kind's numeric value, so the table must follow the enum's order; Rgb and
  // Indexed have returned already.
  return names[static_cast<int>(c.kind)];
}

std::string modifier_names(Modifier m) {
  static constexpr const char* names[] = {"BOLD",        "DIM",      "ITALIC", "UNDERLINED", "SLOW_BLINK",
                                          "RAPID_BLINK", "REVERSED", "HIDDEN", "CROSSED_OUT"};
  std::string out;
  for (int i = 0; i < 9; ++i) {
    // The names follow bit order: bits 0 and 2 give "BOLD | ITALIC". Bits above 8 are not shown.
    if (m.bits & (1u << i)) out += (out.empty() ? "" : " | ") + std::string(names[i]);
  }
  return out.empty() ? "NONE" : out;
}

}  // namespace

std::string debug_string(const Buffer& buf) {
  Rect a = buf.area();
  std::string out = "Buffer { area: (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ") " +
                    std::to_string(a.width) + "x" + std::to_string(a.height) + "\n  content:\n";
  for (std::uint16_t y = a.top(); y < a.bottom(); ++y) {
    out += "    \"";
    // A continuation cell has an empty symbol, so a wide cluster appears once and the row keeps
    // its screen width.
    for (std::uint16_t x = a.left(); x < a.right(); ++x) out += buf.cell({x, y})->symbol();
    out += "\"\n";
  }
  out += "  styles:\n";
  // Kept across row ends: an entry is written only where the look changes in reading order, and it
  // holds until the next entry.
  const Cell* last = nullptr;
  for (std::uint16_t y = a.top(); y < a.bottom(); ++y) {
    for (std::uint16_t x = a.left(); x < a.right(); ++x) {
      const Cell* c = buf.cell({x, y});
      if (last && c->fg == last->fg && c->bg == last->bg && c->underline_color == last->underline_color &&
          c->modifier == last->modifier)
        continue;
      last = c;
      out += "    x: " + std::to_string(x) + ", y: " + std::to_string(y) + ", fg: " + color_name(c->fg) +
             ", bg: " + color_name(c->bg);
      if (!(c->underline_color == Color::reset())) out += ", underline: " + color_name(c->underline_color);
      out += ", modifier: " + modifier_names(c->modifier) + "\n";
    }
  }
  return out + "}";
}

void PrintTo(const Buffer& buffer, std::ostream* os) { *os << "\n" << debug_string(buffer); }

}  // namespace velmor::kit
