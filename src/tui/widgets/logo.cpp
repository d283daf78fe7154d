/*
 * Holds the logo's forms as text and draws the largest that fits, trying them from the widest down
 * to the plain name. The two block-letter forms are assembled once, on first use, and kept for the
 * life of the process. Colour is not part of the stored text: when drawing, each line is cut into
 * runs by the kind of glyph, and each run takes its style from the current theme.
 */
#include "tui/widgets/logo.hpp"

#include <array>
#include <string_view>

#include "config/settings.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/text.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor {

namespace {

using Letter = std::array<std::string_view, 6>;

// Block letters six rows high, full blocks shadowed by double lines.
constexpr Letter V = {"██╗   ██╗", "██║   ██║", "██║   ██║", "╚██╗ ██╔╝", " ╚████╔╝ ", "  ╚═══╝  "};
constexpr Letter E = {"███████╗", "██╔════╝", "█████╗  ", "██╔══╝  ", "███████╗", "╚══════╝"};
constexpr Letter L = {"██╗     ", "██║     ", "██║     ", "██║     ", "███████╗", "╚══════╝"};
constexpr Letter M = {"███╗   ███╗", "████╗ ████║", "██╔████╔██║", "██║╚██╔╝██║", "██║ ╚═╝ ██║", "╚═╝     ╚═╝"};
constexpr Letter O = {" ██████╗ ", "██╔═══██╗", "██║   ██║", "██║   ██║", "╚██████╔╝", " ╚═════╝ "};
constexpr Letter R = {"██████╗ ", "██╔══██╗", "██████╔╝", "██╔══██╗", "██║  ██║", "╚═╝  ╚═╝"};
constexpr Letter Z = {"███████╗", "╚══███╔╝", "  ███╔╝ ", " ███╔╝  ", "███████╗", "╚══════╝"};

// Each row has to fill exactly ICON_WIDTH cells, or the letters beside the icon would not line up
// with the blank top row.
constexpr std::array<std::string_view, 5> ICON = {"╭──────────╮", "│ >_ ▀▀ ▀▀ │", "│ ▀▀ ▀▀ ▀▀ │", "│ ▀▀ ▀▀ ▀▀ │",
                                                  "╰──────────╯"};
constexpr std::size_t ICON_WIDTH = 12;
constexpr std::string_view NAME = "velmor";

// The icon on rows 1 to 5 (row 0 blank beside the letters' top), `gap` spaces, then the letters.
std::vector<std::string> icon_and_letters(std::initializer_list<const Letter*> letters, std::size_t gap) {
  std::vector<std::string> lines(6);
  for (std::size_t row = 0; row < 6; ++row) {
    lines[row] = row == 0 ? std::string(ICON_WIDTH, ' ') : std::string(ICON[row - 1]);
    lines[row].append(gap, ' ');
    for (const Letter* l : letters) lines[row] += (*l)[row];
  }
  return lines;
}

const std::vector<std::string>& wide_logo() {
  // The letters take 9 + 8 + 8 + 11 + 9 + 8 = 53 cells; with the icon's 12 and the gap of 5 this
  // form needs 70 columns and 6 rows.
  static const auto lines = icon_and_letters({&V, &E, &L, &M, &O, &R}, 5);
  return lines;
}

const std::vector<std::string>& narrow_logo() {
  // Here 12 + 3 + 8 + 9 makes 32 columns, again on 6 rows.
  static const auto lines = icon_and_letters({&Z, &V}, 3);
  return lines;
}

std::size_t widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  // Measured in cells, not bytes: a box-drawing glyph takes several bytes in UTF-8.
  for (const auto& l : lines) w = std::max(w, kit::display_width(l));
  return w;
}

bool fits(const std::vector<std::string>& lines, kit::Rect area) {
  return area.width >= widest(lines) && area.height >= lines.size();
}

enum class Glyph { Light, Double, Other };

// Full blocks, spaces and the icon's ">_" all fall under Other. A new box glyph in the art must be
// added to one of these lists to get a border style.
Glyph glyph_class(std::string_view g) {
  for (std::string_view light : {"─", "│", "╭", "╮", "╯", "╰"})
    if (g == light) return Glyph::Light;
  for (std::string_view dbl : {"═", "║", "╔", "╗", "╚", "╝"})
    if (g == dbl) return Glyph::Double;
  return Glyph::Other;
}

kit::Style glyph_style(Glyph g) {
  switch (g) {
    case Glyph::Light: return current_theme().block();
    case Glyph::Double: return current_theme().subtext();
    case Glyph::Other: break;
  }
  return current_theme().text();
}

// The line split into runs of one glyph class, each its own span.
kit::Line styled_line(std::string_view text) {
  kit::Line line;
  kit::GraphemeCursor cursor(text);
  kit::Grapheme g;
  std::size_t run_start = 0;
  std::optional<Glyph> run;
  while (true) {
    // The position is read before the cursor advances, so it is the start of the glyph about to be
    // classified and the end of the run before it. The row " ╚████╔╝ " gives five spans: a space,
    // "╚", the four blocks, "╔╝" and a space. At the end of the text `more` is false, which
    // flushes the last run; an empty text pushes nothing.
    std::size_t at = cursor.position();
    bool more = cursor.next(g);
    std::optional<Glyph> kind = more ? std::optional<Glyph>(glyph_class(g.text)) : std::nullopt;
    if (run && (!more || kind != run)) line.push(kit::Span(text.substr(run_start, at - run_start), glyph_style(*run)));
    if (!more) break;
    if (kind != run) {
      run = kind;
      run_start = at;
    }
  }
  return line;
}

}  // namespace

std::optional<std::vector<std::string>> pick_logo(kit::Rect area) {
  if (fits(wide_logo(), area)) return wide_logo();
  if (fits(narrow_logo(), area)) return narrow_logo();
  std::vector<std::string> icon(ICON.begin(), ICON.end());
  if (fits(icon, area)) return icon;
  std::vector<std::string> name{std::string(NAME)};
  if (fits(name, area)) return name;
  return std::nullopt;
}

void render_logo(kit::Rect area, kit::Frame& frame) {
  auto lines = pick_logo(area);
  if (!lines) return;
  auto width = static_cast<std::uint16_t>(widest(*lines));
  auto height = static_cast<std::uint16_t>(lines->size());
  // The chosen form is no larger than the area, so these subtractions cannot go below zero. In an
  // area of 80 by 24 at the origin the widest form starts at column 5, row 9; an odd cell left
  // over goes to the right or the bottom.
  auto x = static_cast<std::uint16_t>(area.x + (area.width - width) / 2);
  auto y = static_cast<std::uint16_t>(area.y + (area.height - height) / 2);
  kit::Rect box(x, y, width, height);
  frame.buffer().set_style(box, current_theme().text());
  for (std::uint16_t i = 0; i < height; ++i) styled_line((*lines)[i]).render(box.row(i), frame.buffer());
}

}  // namespace velmor
