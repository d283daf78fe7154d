/*
 * Checks which form of the logo is picked for an area and how it is drawn. pick_logo is asked
 * about sizes on both sides of each limit; render_logo then draws into buffers whose cells are
 * read back for glyph and colour. The forms measure 70x6, 32x6, 12x5 and 6x1 columns and rows, and
 * the widest one that fits in both directions wins.
 */
#include "tui/widgets/logo.hpp"

#include <gtest/gtest.h>

#include "support/test_theme.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/kit/unicode.hpp"

namespace velmor {
namespace {

using kit::Rect;

// Measures in terminal columns, not bytes: a box-drawing character takes three bytes in UTF-8 but
// one column.
std::size_t widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, kit::display_width(l));
  return w;
}

struct Fit {
  std::uint16_t width, height;
  std::size_t lines, logo_width;  // 0 lines: none
};

TEST(Logo, LargestFormThatFits) {
  // One row can cost more than one column: 69x6 still gets the 32-column form, while 70x5 drops to
  // the 12-column icon because both larger forms need six rows.
  const Fit cases[] = {{200, 40, 6, 70}, {70, 6, 6, 70}, {69, 6, 6, 32}, {70, 5, 5, 12}, {32, 6, 6, 32}, {31, 6, 5, 12},
                       {12, 5, 5, 12},   {11, 5, 1, 6},  {100, 4, 1, 6}, {6, 1, 1, 6},   {5, 1, 0, 0},   {6, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The origin away from zero shows that only the size of the area counts.
    auto logo = pick_logo(Rect(3, 4, c.width, c.height));
    if (c.lines == 0) {
      EXPECT_FALSE(logo.has_value());
      continue;
    }
    ASSERT_TRUE(logo.has_value());
    EXPECT_EQ(logo->size(), c.lines);
    EXPECT_EQ(widest(*logo), c.logo_width);
    // Lines of equal width keep the drawing aligned when it is centred.
    for (const auto& line : *logo) EXPECT_EQ(kit::display_width(line), c.logo_width) << line;
  }
  EXPECT_EQ(pick_logo(Rect(0, 0, 6, 1))->front(), "velmor");
  auto icon = pick_logo(Rect(0, 0, 12, 5));
  EXPECT_EQ((*icon)[1], "│ >_ ▀▀ ▀▀ │");
  auto wide = pick_logo(Rect(0, 0, 70, 6));
  EXPECT_EQ((*wide)[0].substr(0, 12), std::string(12, ' '));  // the icon stands on rows 1 to 5
  // rfind from position 0 can match only at the start, so this tests a prefix: the 12-column icon,
  // a gap of 5, then the first letter.
  EXPECT_EQ((*wide)[1].rfind("╭──────────╮     ██", 0), 0u);
}

TEST(Logo, CentredAndColouredByGlyph) {
  testing_support::TestThemeScope theme;
  // The 12x5 icon leaves 2 spare columns and 2 spare rows, so it starts at (1, 1).
  kit::Buffer buf(Rect(0, 0, 14, 7));
  kit::Frame frame(buf, buf.area());
  render_logo(buf.area(), frame);
  EXPECT_EQ(buf.cell({1, 1})->symbol(), "╭");
  EXPECT_EQ(buf.cell({1, 1})->fg, kit::Color::named(kit::Color::Kind::Cyan));  // block
  EXPECT_EQ(buf.cell({3, 2})->symbol(), ">");
  EXPECT_EQ(buf.cell({3, 2})->fg, kit::Color::named(kit::Color::Kind::White));  // text
  EXPECT_EQ(buf.cell({0, 0})->symbol(), " ");
  EXPECT_EQ(buf.cell({0, 0})->fg, kit::Color::reset());

  kit::Buffer big(Rect(0, 0, 80, 8));
  kit::Frame f2(big, big.area());
  render_logo(big.area(), f2);
  // The wide form starts at column 5 and row 1; the letters' shadows are double lines in the subtext style.
  EXPECT_EQ(big.cell({5, 2})->symbol(), "╭");
  // Column 5 is the margin, 12 the icon and 5 the gap; the first letter's stroke is 2 wide, which
  // puts its shadow at column 24.
  const kit::Cell* shadow = big.cell({5 + 12 + 5 + 2, 1});
  EXPECT_EQ(shadow->symbol(), "╗");
  EXPECT_EQ(shadow->fg, kit::Color::named(kit::Color::Kind::Gray));
  EXPECT_EQ(big.cell({5 + 12 + 5, 1})->symbol(), "█");
  EXPECT_EQ(big.cell({5 + 12 + 5, 1})->fg, kit::Color::named(kit::Color::Kind::White));
}

TEST(Logo, NothingWhenNothingFits) {
  kit::Buffer buf(Rect(0, 0, 5, 2));
  // Five columns are one too few for the six-letter form. The x's would disappear if the area were
  // cleared anyway.
  buf.set_string(0, 0, "xxxxx", {});
  kit::Frame frame(buf, buf.area());
  render_logo(buf.area(), frame);
  EXPECT_EQ(buf.cell({0, 0})->symbol(), "x");
}

}  // namespace
}  // namespace velmor
