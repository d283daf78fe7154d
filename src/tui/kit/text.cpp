/*
 * Draws spans, lines and texts without wrapping. Text::render hands each line one row,
 * render_aligned measures the line, place_run turns the alignment into an offset or a number of
 * columns to skip, and draw_spans writes the visible cells. Positions and widths count cells, not
 * bytes.
 */
#include "tui/kit/text.hpp"

#include <algorithm>

#include "tui/kit/buffer.hpp"
#include "tui/kit/draw_text.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor::kit {

namespace detail {

namespace {

// Length of the run of printable ASCII at the start of `s`, at most `limit` long, that surely stands alone: its last
// byte is left out when a non-ASCII byte follows, which might be a combining mark joining it. Looking no further
// than needed keeps a long line linear to draw.
std::size_t ascii_run(std::string_view s, std::size_t limit) {
  std::size_t n = 0, stop = std::min(s.size(), limit);
  while (n < stop && s[n] >= 0x20 && s[n] < 0x7F) ++n;
  // For "cafe" followed by a combining accent the run is 3, not 4: the "e" goes to the cursor
  // together with its mark. A result of 0 sends the caller down that slower path.
  if (n < s.size() && n > 0 && static_cast<unsigned char>(s[n]) >= 0x80) --n;
  return n;
}

}  // namespace

// Draws the columns from `skip` up to `skip + max_width` of the joined spans, starting at x, and
// returns how many columns were covered, at most max_width.
std::size_t draw_spans(Buffer& buf, std::uint16_t x, std::uint16_t y, const std::vector<Span>& spans, const Style& base,
                       std::size_t skip, std::size_t max_width) {
  std::size_t col = 0;  // column within the whole line
  std::size_t end = skip + max_width;
  for (const Span& span : spans) {
    Style style = span.style.patched_onto(base);
    std::string_view text = span.content;
    std::size_t pos = 0;
    while (pos < text.size()) {
      if (col >= end) return max_width;
      // A run ends at the left edge while skipping, so it is either wholly hidden or wholly drawn.
      // With skip 3 and max_width 5, "hello world" passes over "hel" and then draws "lo wo".
      std::size_t wanted = col < skip ? skip - col : end - col;
      if (std::size_t run = ascii_run(text.substr(pos), wanted); run > 0) {
        if (col >= skip) buf.put_ascii(std::uint16_t(x + (col - skip)), y, text.substr(pos, run), style);
        col += run;
        pos += run;
        continue;
      }
      // The cursor starts afresh on the rest of the span, so its position is relative to pos.
      GraphemeCursor cursor(text.substr(pos));
      Grapheme g;
      cursor.next(g);
      pos += cursor.position();
      if (g.width == 0) continue;
      std::size_t from = col, to = col + g.width;
      col = to;
      if (to <= skip) continue;
      // With skip 1, a two-cell cluster at column 0 shows only its second cell, drawn as one blank
      // at x.
      if (from < skip || to > end) {
        // A wide cluster cut by an edge: its visible cells become blanks.
        for (std::size_t c = std::max(from, skip); c < std::min(to, end); ++c)
          buf.put_cluster(std::uint16_t(x + (c - skip)), y, " ", 1, style);
        continue;
      }
      buf.put_cluster(std::uint16_t(x + (from - skip)), y, g.placeholder ? CONTROL_PLACEHOLDER : g.text, g.width,
                      style);
    }
  }
  return std::min(col > skip ? col - skip : 0, max_width);
}

// At most one of offset and skip is non-zero. Centred, a width of 4 in 10 cells gets offset 3; a
// width of 13 in 10 skips 1 column and loses the other 2 on the right.
Placement place_run(std::size_t width, std::size_t avail, Alignment alignment) {
  if (width <= avail) {
    std::size_t spare = avail - width;
    switch (alignment) {
      case Alignment::Left: return {0, 0};
      case Alignment::Center: return {spare / 2, 0};
      case Alignment::Right: return {spare, 0};
    }
  }
  std::size_t over = width - avail;
  switch (alignment) {
    case Alignment::Left: return {0, 0};
    case Alignment::Center: return {0, over / 2};
    case Alignment::Right: return {0, over};
  }
  return {};
}

}  // namespace detail

std::size_t Span::width() const { return display_width(content); }

std::size_t Line::width() const {
  std::size_t w = 0;
  for (const auto& s : spans) w += s.width();
  return w;
}

std::string Line::plain() const {
  std::string out;
  for (const auto& s : spans) out += s.content;
  return out;
}

void Line::render(Rect area, Buffer& buf) const { render_aligned(area, buf, Alignment::Left); }

void Line::render_aligned(Rect area, Buffer& buf, Alignment fallback) const {
  const Rect& a = area;
  // A row above or below the buffer is dropped before its width is measured.
  if (a.is_empty() || a.y < buf.area().top() || a.y >= buf.area().bottom()) return;
  Rect row(a.x, a.y, a.width, 1);
  buf.set_style(row, style);
  detail::Placement p = detail::place_run(width(), a.width, alignment.value_or(fallback));
  detail::draw_spans(buf, std::uint16_t(a.x + p.offset), a.y, spans, style, p.skip, a.width - p.offset);
}

Text::Text(std::string_view text, Style st) : style(st) {
  // The loop below would add no line for empty text.
  if (text.empty()) {
    lines.emplace_back("");
    return;
  }
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::size_t cut = end;
    // "a\r\nb\n" gives "a" and "b"; a carriage return elsewhere stays in the line. The check
    // against start keeps the look back inside the current line.
    if (nl != std::string_view::npos && cut > start && text[cut - 1] == '\r') --cut;
    lines.emplace_back(text.substr(start, cut - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

std::size_t Text::width() const {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.width());
  return w;
}

void Text::render(Rect area, Buffer& buf) const {
  // Covers the whole area, including rows below the last line.
  buf.set_style(area, style);
  for (std::size_t i = 0; i < lines.size() && i < area.height; ++i)
    lines[i].render_aligned(area.row(std::uint16_t(i)), buf, alignment.value_or(Alignment::Left));
}

}  // namespace velmor::kit
