/*
 * Checks the palettes and the template that turns a palette into styles. build_theme joins the two
 * for a kind; the Monokai suite puts its questions to one theme, and the later tests compare
 * chosen palettes in full, count relations across the catalogue and try the template on other
 * palettes. Indexed answers wrap around, with two row shades and six accent colours, so they
 * depend on the index modulo 2 or 6.
 */
#include <gtest/gtest.h>

#include <limits>

#include "tui/themes/palette.hpp"
#include "tui/themes/styler.hpp"

namespace velmor {
namespace {

using kit::Color;
using kit::Modifier;
using kit::Style;

// An absent colour leaves its field unset, which is not the same as 0, a real black. Callers pass
// {} for none.
Style fg_bg(std::optional<std::uint32_t> fg, std::optional<std::uint32_t> bg, Modifier add = {}) {
  Style s;
  if (fg) s.fg = Color::hex(*fg);
  if (bg) s.bg = Color::hex(*bg);
  s.add_modifier = add;
  return s;
}

// The largest index tests the wrapping at its limit. It is odd, so rows give the second shade, and
// it leaves 3 when divided by 6, so the lists of six give their fourth colour.
constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

// One question to a styler. The question text also names the generated test, so it has to be
// unique and made of letters, digits and underscores; ask makes the call whose result is compared
// with expected.
struct Answer {
  const char* question;
  std::function<Style(const Styler&)> ask;
  Style expected;
};

class Monokai : public testing::TestWithParam<Answer> {};

TEST_P(Monokai, Answers) {
  Theme theme = build_theme(ThemeKind::Monokai);
  EXPECT_EQ(GetParam().ask(*theme.styler), GetParam().expected) << GetParam().question;
}

// Headers take the bright colours, chart and tags the normal ones. Headers 5 is the last bright
// colour, 0xAB9DF2; tags 11 leaves 5 modulo 6, the last normal colour, 0x897BD0; chart 7 and 13
// both leave 1, giving 0xDA7645. The gutter puts the subtext colour over the background of its
// row.
INSTANTIATE_TEST_SUITE_P(
    EveryQuestion, Monokai,
    testing::Values(
        Answer{"table_header", [](const Styler& s) { return s.table_header(); }, fg_bg({}, 0x141115)},
        Answer{"rows_0", [](const Styler& s) { return s.rows(0); }, fg_bg(0xFFFAF4, 0x232024)},
        Answer{"rows_1", [](const Styler& s) { return s.rows(1); }, fg_bg(0xFFFAF4, 0x1C191D)},
        Answer{"rows_2", [](const Styler& s) { return s.rows(2); }, fg_bg(0xFFFAF4, 0x232024)},
        Answer{"rows_max", [](const Styler& s) { return s.rows(kMax); }, fg_bg(0xFFFAF4, 0x1C191D)},
        Answer{"row_highlight", [](const Styler& s) { return s.row_highlight(); }, fg_bg(0x141115, 0xC89F2D)},
        Answer{"table_headers_0", [](const Styler& s) { return s.table_headers(0); },
               fg_bg(0xFF6188, {}, Modifier::BOLD)},
        Answer{"table_headers_6", [](const Styler& s) { return s.table_headers(6); },
               fg_bg(0xFF6188, {}, Modifier::BOLD)},
        Answer{"table_headers_5", [](const Styler& s) { return s.table_headers(5); },
               fg_bg(0xAB9DF2, {}, Modifier::BOLD)},
        Answer{"table_headers_max", [](const Styler& s) { return s.table_headers(kMax); },
               fg_bg(0xA9DC76, {}, Modifier::BOLD)},
        Answer{"table_tags_11", [](const Styler& s) { return s.table_tags(11); }, fg_bg(0x3E3B3F, 0x897BD0)},
        Answer{"table_tags_max", [](const Styler& s) { return s.table_tags(kMax); }, fg_bg(0x3E3B3F, 0x87BA54)},
        Answer{"block", [](const Styler& s) { return s.block(); }, fg_bg(0xC89F2D, 0x141115)},
        Answer{"block_tag", [](const Styler& s) { return s.block_tag(); }, fg_bg(0x3E3B3F, 0xC89F2D)},
        Answer{"text", [](const Styler& s) { return s.text(); }, fg_bg(0xFFFAF4, 0x141115)},
        Answer{"text_highlighted", [](const Styler& s) { return s.text_highlighted(); }, fg_bg(0xC89F2D, 0x141115)},
        Answer{"subtext", [](const Styler& s) { return s.subtext(); }, fg_bg(0xAFAAA4, 0x141115)},
        Answer{"error", [](const Styler& s) { return s.error(); }, fg_bg(0xFFFAF4, 0xD02D00)},
        Answer{"chart_7", [](const Styler& s) { return s.chart(7); }, fg_bg(0xDA7645, {}, Modifier::BOLD)},
        Answer{"chart_13", [](const Styler& s) { return s.chart(13); }, fg_bg(0xDA7645, {}, Modifier::BOLD)},
        Answer{"gutter_0", [](const Styler& s) { return s.gutter(0); }, fg_bg(0xAFAAA4, 0x232024)},
        Answer{"gutter_1", [](const Styler& s) { return s.gutter(1); }, fg_bg(0xAFAAA4, 0x1C191D)},
        Answer{"background", [](const Styler& s) { return s.background(); }, fg_bg({}, 0x141115)}),
    [](const auto& test) { return std::string(test.param.question); });

TEST(MonokaiTheme, DescribesItselfByName) { EXPECT_EQ(build_theme(ThemeKind::Monokai).styler->describe(), "Monokai"); }

// Palettes given in full with the catalogue: the generated table must hold them exactly.
struct FullPalette {
  ThemeKind kind;
  ThemePalette palette;
};

// The values go by position: background, foreground, highlight, subtext, error background,
// foreground of the highlighted row, the two row shades, tag foreground, then the normal and the
// bright colours. Swapping two plain colours would still compile.
const FullPalette kFullPalettes[] = {
    {ThemeKind::Monokai,
     {0x141115,
      0xFFFAF4,
      0xC89F2D,
      0xAFAAA4,
      0xD02D00,
      0x141115,
      {0x232024, 0x1C191D},
      0x3E3B3F,
      {0xEE4066, 0xDA7645, 0xDDB644, 0x87BA54, 0x56BAC6, 0x897BD0},
      {0xFF6188, 0xFC9867, 0xFFD866, 0xA9DC76, 0x78DCE8, 0xAB9DF2}}},
    {ThemeKind::AardvarkBlue,
     {0x102040,
      0xDDDDDD,
      0x005AAC,
      0x8D8D8D,
      0xAB8A00,
      0xDDDDDD,
      {0x162646, 0x1C2C4C},
      0x304060,
      {0xAA342E, 0x4B8C0F, 0xDBBA00, 0x1370D3, 0xC43AC3, 0x008EB0},
      {0xF05B50, 0x95DC55, 0xFFE763, 0x60A4EC, 0xE26BE2, 0x60B6CB}}},
    {ThemeKind::GruvboxLight,
     {0xFBF1C7,
      0x3C3836,
      0x1C1816,
      0x8C8886,
      0xA76900,
      0xFBF1C7,
      {0xFFF7CD, 0xFFFDD3},
      0xFFFFE7,
      {0xCC241D, 0x98971A, 0xD79921, 0x458588, 0xB16286, 0x689D6A},
      {0x9D0006, 0x79740E, 0xB57614, 0x076678, 0x8F3F71, 0x427B58}}},
    {ThemeKind::Retro,
     {0x000000,
      0x13A10E,
      0x008100,
      0x005100,
      0x007100,
      0x000000,
      {0x060606, 0x0C0C0C},
      0x202020,
      {0x13A10E, 0x13A10E, 0x13A10E, 0x13A10E, 0x13A10E, 0x13A10E},
      {0x16BA10, 0x16BA10, 0x16BA10, 0x16BA10, 0x16BA10, 0x16BA10}}},
    {ThemeKind::FlexokiLight,
     {0xFFFCF0,
      0x100F0F,
      0x205EA6,
      0x605F5F,
      0x7F0000,
      0xFFFFFF,
      {0xFFFFF6, 0xFFFFFC},
      0xFFFFFF,
      {0xAF3029, 0x66800B, 0xAD8301, 0x205EA6, 0xA02F6F, 0x24837B},
      {0xD14D41, 0x879A39, 0xD0A215, 0x4385BE, 0xCE5D97, 0x3AA99F}}},
    {ThemeKind::Catppuccin,
     {0x11111B,
      0xCDD6F4,
      0xF9E2AF,
      0x3E3E4E,
      0xD36B98,
      0x11111B,
      {0x181825, 0x1E1E2E},
      0x1E1E2E,
      {0xCBA6F7, 0xF38BA8, 0xFAB387, 0xA6E3A1, 0x74C7EC, 0x89B4FA},
      {0xCBA6F7, 0xF38BA8, 0xFAB387, 0xA6E3A1, 0x74C7EC, 0x89B4FA}}},
    {ThemeKind::Chakra,
     {0x111111,
      0xFAFAFA,
      0xCA8A04,
      0xA1A1AA,
      0x991919,
      0xFAFAFA,
      {0x18181B, 0x111111},
      0x191917,
      {0xEC4899, 0xA855F7, 0x06B6D4, 0x3B82F6, 0x14B8A6, 0x22C55E},
      {0xF472B6, 0xC084FC, 0x22D3EE, 0x60A5FA, 0x2DD4BF, 0x4ADE80}}},
};

// Compares field by field. A field added to ThemePalette has to be added here as well, or a
// difference in it goes unnoticed.
bool same(const ThemePalette& a, const ThemePalette& b) {
  return a.background_color == b.background_color && a.foreground_color == b.foreground_color &&
         a.highlight_color == b.highlight_color && a.subtext_color == b.subtext_color &&
         a.error_background == b.error_background && a.row_highlight_foreground == b.row_highlight_foreground &&
         a.row_backgrounds == b.row_backgrounds && a.tag_foreground == b.tag_foreground &&
         a.normal_colors == b.normal_colors && a.bright_colors == b.bright_colors;
}

TEST(Palettes, HoldThePalettesGivenInFull) {
  for (const auto& [kind, palette] : kFullPalettes)
    EXPECT_TRUE(same(theme_palette(kind), palette)) << theme_kind_name(kind);
}

// Brightness of a colour in thousandths, from 0 to 255000, with green counting most. 0x102040
// gives 16 * 299 + 32 * 587 + 64 * 114 = 30864. The input must fit in 24 bits, since the top part
// is not masked.
std::uint32_t weight(std::uint32_t c) { return 299 * (c >> 16) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF); }

// Adds d to the three channels separately and clamps them to 0 to 255, so that no carry runs into
// the next channel. With 32, 0x102040 becomes 0x304060, while 0xFBF1C7 becomes 0xFFFFE7, as two
// channels hit the top. The sum is signed so that a negative d can fall below zero and be caught.
std::uint32_t shifted(std::uint32_t c, int d) {
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    int v = static_cast<int>((c >> shift) & 0xFF) + d;
    out |= static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
  }
  return out;
}

TEST(Palettes, EveryPaletteIsRgbAndMostFollowTheRelations) {
  int light = 0, dark = 0, tag_rule = 0;
  for (std::size_t k = 0; k + 1 < kThemeKindCount; ++k) {
    auto kind = static_cast<ThemeKind>(k);
    // The loop bound leaves out Custom and this line Terminal, so 370 of the 372 kinds are
    // counted. A background is light from 128000 upwards, about half the range.
    if (kind == ThemeKind::Terminal) continue;
    const ThemePalette& p = theme_palette(kind);
    (weight(p.background_color) > 127999 ? light : dark) += 1;
    if (p.tag_foreground == shifted(p.background_color, 32)) ++tag_rule;
  }
  // The totals are exact, so adding a palette or changing a background can require new numbers
  // here.
  EXPECT_EQ(light, 62);
  EXPECT_EQ(dark, 308);
  EXPECT_EQ(tag_rule, 370 - 3);  // all but Catppuccin, Chakra and Monokai
}

TEST(PaletteTheme, TheTemplateOverAnyPalette) {
  Theme retro = build_theme(ThemeKind::Retro);
  // Retro repeats one normal colour six times, so the index makes no difference to its tags.
  for (std::uint64_t i = 0; i < 6; ++i) EXPECT_EQ(retro.styler->table_tags(i), fg_bg(0x202020, 0x13A10E));
  Theme owl = build_theme(ThemeKind::NightOwlishLight);
  EXPECT_EQ(owl.styler->rows(0).bg, Color::hex(0xFFFFFF));
  EXPECT_EQ(owl.styler->rows(1).bg, Color::hex(0xFFFFFF));
  Theme aardvark = build_theme(ThemeKind::AardvarkBlue);
  EXPECT_EQ(aardvark.styler->describe(), "AardvarkBlue");
  EXPECT_EQ(aardvark.styler->rows(kMax).bg, Color::hex(0x1C2C4C));
  EXPECT_EQ(aardvark.styler->chart(kMax).fg, Color::hex(0x1370D3));
  EXPECT_EQ(aardvark.styler->table_headers(kMax).fg, Color::hex(0x60A4EC));
  // only a background, or only a bold foreground
  EXPECT_EQ(aardvark.styler->table_header(), aardvark.styler->background());
  EXPECT_FALSE(aardvark.styler->background().fg);
  EXPECT_EQ(aardvark.styler->block(), aardvark.styler->text_highlighted());
  EXPECT_FALSE(aardvark.styler->chart(0).bg);
  EXPECT_EQ(aardvark.styler->chart(0).add_modifier, Modifier(Modifier::BOLD));
}

}  // namespace
}  // namespace velmor
