/*
 * Checks the theme a user can write in theme.toml, from text to styles. read_custom_theme parses
 * text into a Custom, where absent keys take their defaults, and make_custom_styler answers style
 * questions from it; custom_theme_text goes the other way. Unusable text gives no theme at all,
 * and load_custom_theme then falls back to the defaults without touching the file. The file tests
 * run in a temporary home, where a load creates the file only if its folder exists.
 */
#include "tui/themes/custom_theme.hpp"

#include <gtest/gtest.h>

#include "support/temporary_home.hpp"
#include "tui/themes/styler.hpp"

namespace velmor {
namespace {

using kit::Color;
using kit::Modifier;
using kit::Style;

Style fg_bg(std::optional<Color> fg, std::optional<Color> bg) {
  Style s;
  s.fg = fg;
  s.bg = bg;
  return s;
}

// Parses text that a test expects to be valid. A refusal is recorded as a failure without ending
// the test, and the defaults are returned so that the caller still has a value to go on with.
Custom read(std::string_view text) {
  auto theme = read_custom_theme(text);
  if (!theme) {
    ADD_FAILURE() << "unusable: " << text;
    return default_custom_theme();
  }
  return *theme;
}

TEST(CustomTheme, Defaults) {
  Custom d = default_custom_theme();
  const Color black = Color::hex(0), white = Color::hex(0xFFFFFF);
  EXPECT_EQ(d.table_header, fg_bg(white, black));
  ASSERT_EQ(d.table_headers.size(), 3u);
  EXPECT_EQ(d.table_headers[1], fg_bg(Color::hex(0xFF00FF), black));
  EXPECT_EQ(d.rows, (std::vector{fg_bg(white, Color::hex(0x383838)), fg_bg(white, Color::hex(0x101010))}));
  EXPECT_EQ(d.row_highlight, fg_bg(black, Color::hex(0xFFFF00)));
  EXPECT_EQ(d.table_tags[1], fg_bg(black, Color::hex(0x00FF00)));
  EXPECT_EQ(d.subtext, fg_bg(Color::hex(0xABABAB), black));
  EXPECT_EQ(d.error, fg_bg(white, Color::hex(0xFF0000)));
  EXPECT_EQ(d.gutter, fg_bg(Color::hex(0xFF00FF), black));
  EXPECT_EQ(d.chart, d.table_headers);
  EXPECT_EQ(d.background, fg_bg(std::nullopt, black));
}

TEST(CustomTheme, AFileWithOnlyRowsKeepsEveryOtherDefault) {
  Custom t = read(R"(
[[rows]]
fg = "Red"
[[rows]]
fg = "Green"
[[rows]]
fg = "Blue"
)");
  // The three rows replace the two default ones as a whole, and the styler takes the index modulo
  // the list's size: 3 and 6 give Red, 4 gives Green. UINT64_MAX is divisible by 3, so it also
  // lands on Red.
  auto styler = make_custom_styler(t);
  EXPECT_EQ(styler->rows(0).fg, Color::named(Color::Kind::Red));
  EXPECT_EQ(styler->rows(3), styler->rows(0));
  EXPECT_EQ(styler->rows(6), styler->rows(0));
  EXPECT_EQ(styler->rows(4).fg, Color::named(Color::Kind::Green));
  EXPECT_EQ(styler->rows(UINT64_MAX), styler->rows(UINT64_MAX % 3));
  Custom expected = default_custom_theme();
  expected.rows = t.rows;
  EXPECT_EQ(t, expected);
}

// An empty list is not the same as an absent key: it replaces the default, and the styler has to
// answer without taking an index modulo zero.
TEST(CustomTheme, EmptyListsAnswerTheEmptyStyle) {
  auto styler = make_custom_styler(read("rows = []\nchart = []\ntable_tags = []\ntable_headers = []"));
  for (std::uint64_t i : {0u, 1u, 99u}) {
    EXPECT_EQ(styler->rows(i), Style{});
    EXPECT_EQ(styler->chart(i), Style{});
    EXPECT_EQ(styler->table_tags(i), Style{});
    EXPECT_EQ(styler->table_headers(i), Style{});
  }
}

TEST(CustomTheme, GutterIsOneStyleForEveryRow) {
  auto styler = make_custom_styler(read("gutter = { fg = \"7\", add_modifier = \"DIM\" }"));
  EXPECT_EQ(styler->gutter(0), styler->gutter(12345));
  EXPECT_EQ(styler->gutter(0).fg, Color::indexed(7));
  EXPECT_EQ(styler->gutter(0).add_modifier, Modifier(Modifier::DIM));
}

TEST(CustomTheme, SingleStylesAnswerTheirField) {
  Custom t = read(R"(
text = { fg = "White", bg = "Black" }
error = { fg = "#ff0000", underline_color = "Yellow", sub_modifier = "BOLD" }
background = { bg = { Rgb = [1, 2, 3] } }
block = ["Red", "Reset", { Indexed = 9 }, "ITALIC | UNDERLINED", "DIM"]
)");
  auto styler = make_custom_styler(t);
  EXPECT_EQ(styler->text(), fg_bg(Color::named(Color::Kind::White), Color::named(Color::Kind::Black)));
  Style error = styler->error();
  EXPECT_EQ(error.fg, Color::hex(0xFF0000));
  EXPECT_EQ(error.underline_color, Color::named(Color::Kind::Yellow));
  EXPECT_EQ(error.sub_modifier, Modifier(Modifier::BOLD));
  EXPECT_EQ(styler->background(), fg_bg(std::nullopt, Color::rgb(1, 2, 3)));
  // The array form gives fg, bg, underline_color, add_modifier and sub_modifier by position. Reset
  // is a colour of its own, not the same as leaving bg unset.
  Style block = styler->block();
  EXPECT_EQ(block.fg, Color::named(Color::Kind::Red));
  EXPECT_EQ(block.bg, Color::reset());
  EXPECT_EQ(block.underline_color, Color::indexed(9));
  EXPECT_EQ(block.add_modifier, Modifier(Modifier::ITALIC | Modifier::UNDERLINED));
  EXPECT_EQ(block.sub_modifier, Modifier(Modifier::DIM));
  EXPECT_EQ(styler->block_tag(), default_custom_theme().block_tag);
  EXPECT_EQ(styler->describe().rfind("Custom {", 0), 0u);
}

TEST(CustomTheme, UnknownAndMiscasedKeysAreSkipped) {
  Custom t = read("Rows = [{ fg = \"Red\" }]\nnotes = 3\ntext = { fg = \"Red\", shade = \"deep\" }\n");
  EXPECT_EQ(t.rows, default_custom_theme().rows);
  // Skipping the unknown shade must not discard the fg beside it, and bg, which the entry leaves
  // out, must be unset.
  EXPECT_EQ(t.text, fg_bg(Color::named(Color::Kind::Red), std::nullopt));
}

TEST(CustomTheme, AnEmptyFileIsTheDefaults) { EXPECT_EQ(read(""), default_custom_theme()); }

// One bad value is enough to refuse the whole text, so there is no partly read theme. Unknown keys
// differ from this, as they are merely skipped.
TEST(CustomTheme, UnusableFiles) {
  for (const char* text : {
           "gutter = [{ fg = \"Red\" }]",  // a list where one style belongs
           "rows = { fg = \"Red\" }",      // one style where a list belongs
           "text = { fg = \"256\" }",      // index out of range
           "text = { fg = \"#FFF\" }",     // three digits
           "text = { fg = \"#GG0000\" }",
           "text = { fg = \"purple\" }",
           "text = { fg = 7 }",  // a number, not a text
           "text = { bg = { Rgb = [1, 2] } }",
           "text = { bg = { Rgb = [1, 2, 256] } }",
           "text = { bg = { Indexed = -1 } }",
           "text = { bg = { Rgb = [1, 2, 3], Indexed = 1 } }",
           "text = { add_modifier = \"bold\" }",  // names are upper case
           "text = { add_modifier = \"BOLD||ITALIC\" }",
           "text = { add_modifier = \"|BOLD\" }",
           "text = { add_modifier = \"0x\" }",
           "text = { add_modifier = \"0xZZ\" }",
           "text = { add_modifier = 1 }",
           "text = [\"Red\", \"Blue\"]",  // fewer than three elements
           "text = 3",
           "text = { fg = \"Red\" }\ntext = { fg = \"Blue\" }",  // a key twice
           "[text\nfg = 1",                                      // not TOML
       })
    EXPECT_FALSE(read_custom_theme(text)) << text;
}

// A colour text and its meaning, where nullopt stands for a text that must be refused.
struct ColorCase {
  const char* text;
  std::optional<Color> expected;
};

// Case, spaces, hyphens and underscores do not matter in names, and bright means light. The greys
// are shifted: light gray is White, and bright black is DarkGray. Numbers are indexes up to 255,
// where leading zeros are allowed but signs are not.
TEST(CustomTheme, ColourTexts) {
  using K = Color::Kind;
  const ColorCase cases[] = {
      {"LightRed", Color::named(K::LightRed)},
      {"light_red", Color::named(K::LightRed)},
      {"Bright-Red", Color::named(K::LightRed)},
      {"bright red", Color::named(K::LightRed)},
      {"Grey", Color::named(K::Gray)},
      {"silver", Color::named(K::Gray)},
      {"light gray", Color::named(K::White)},
      {"bright black", Color::named(K::DarkGray)},
      {"bright white", Color::named(K::White)},
      {"dark_grey", Color::named(K::DarkGray)},
      {"reset", Color::reset()},
      {"MAGENTA", Color::named(K::Magenta)},
      {"#aBcDeF", Color::hex(0xABCDEF)},
      {"#ABCDEF", Color::hex(0xABCDEF)},
      {"7", Color::indexed(7)},
      {"255", Color::indexed(255)},
      {"0007", Color::indexed(7)},
      {"256", std::nullopt},
      {"#FFF", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+7", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_theme_color(c.text), c.expected) << c.text;
}

// A text is made of names or hexadecimal numbers joined by bars, with blanks around a part
// ignored. 0x41 is 0x40 and 0x1, which are REVERSED and BOLD. A blank text is the empty set, but
// an empty part beside a bar is an error, and 0x10000 needs a 17th bit.
TEST(CustomTheme, ModifierTexts) {
  EXPECT_EQ(parse_theme_modifier("BOLD|ITALIC"), Modifier(Modifier::BOLD | Modifier::ITALIC));
  EXPECT_EQ(parse_theme_modifier(" BOLD | ITALIC "), Modifier(Modifier::BOLD | Modifier::ITALIC));
  EXPECT_EQ(parse_theme_modifier(""), Modifier{});
  EXPECT_EQ(parse_theme_modifier("   "), Modifier{});
  EXPECT_EQ(parse_theme_modifier("0x41"), Modifier(Modifier::BOLD | Modifier::REVERSED));
  EXPECT_EQ(parse_theme_modifier("CROSSED_OUT | 0x1"), Modifier(Modifier::CROSSED_OUT | Modifier::BOLD));
  EXPECT_FALSE(parse_theme_modifier("bold"));
  EXPECT_FALSE(parse_theme_modifier("BOLD||ITALIC"));
  EXPECT_FALSE(parse_theme_modifier("BOLD|"));
  EXPECT_FALSE(parse_theme_modifier("0x10000"));
}

TEST(CustomTheme, TheWrittenFormReadsBack) {
  std::string text = custom_theme_text(default_custom_theme());
  EXPECT_EQ(text.rfind("[table_header]\nfg = \"#FFFFFF\"\nbg = \"#000000\"\n\n[[table_headers]]\n", 0), 0u) << text;
  EXPECT_EQ(read(text), default_custom_theme());
  Custom odd = default_custom_theme();
  // The emptied list must be written out as empty; if the key were left out, reading would bring
  // the default rows back.
  odd.rows.clear();
  odd.text.fg = Color::named(Color::Kind::LightCyan);
  odd.text.underline_color = Color::indexed(200);
  odd.text.add_modifier = Modifier(Modifier::BOLD | Modifier::HIDDEN);
  odd.error.sub_modifier = Modifier(0x200);
  EXPECT_EQ(read(custom_theme_text(odd)), odd);
}

using CustomThemeFile = testing_support::TemporaryHome;

TEST_F(CustomThemeFile, MissingFileIsCreatedWithTheDefaults) {
  std::filesystem::create_directories(config_dir());
  EXPECT_EQ(load_custom_theme(), default_custom_theme());
  auto path = config_dir() / "theme.toml";
  ASSERT_TRUE(std::filesystem::exists(path));
  // Inside the fixture, read is a member that takes a path and returns the file's text; it hides
  // the parsing function of the same name above.
  EXPECT_EQ(read(path), custom_theme_text(default_custom_theme()));
  EXPECT_EQ(load_custom_theme(), default_custom_theme());
}

TEST_F(CustomThemeFile, WithoutTheFolderNothingIsCreated) {
  EXPECT_EQ(load_custom_theme(), default_custom_theme());
  EXPECT_FALSE(std::filesystem::exists(home_ / ".config"));
}

TEST_F(CustomThemeFile, AnExistingFileIsReadAndNeverWritten) {
  auto path = config_dir() / "theme.toml";
  write(path, "text = { fg = \"Red\" }\n");
  EXPECT_EQ(load_custom_theme().text.fg, Color::named(Color::Kind::Red));
  // A gutter list is refused, so the load gives the defaults, but the user's text must survive.
  // Likewise an empty file counts as existing and is not filled in.
  write(path, "gutter = [1]\n");
  EXPECT_EQ(load_custom_theme(), default_custom_theme());
  EXPECT_EQ(read(path), "gutter = [1]\n");
  write(path, "");
  EXPECT_EQ(load_custom_theme(), default_custom_theme());
  EXPECT_EQ(read(path), "");
  // The byte 0xFF cannot occur in UTF-8, which TOML requires. The literal is split because d is a
  // hex digit and would otherwise be taken into the escape.
  write(path,
        "text = { fg = \"R\xFF"
        "d\" }\n");
  EXPECT_EQ(load_custom_theme(), default_custom_theme());
}

TEST_F(CustomThemeFile, BuildingCustomReadsTheFileEachTime) {
  auto path = config_dir() / "theme.toml";
  write(path, "text = { fg = \"Red\" }\n");
  Theme first = build_theme(ThemeKind::Custom);
  write(path, "text = { fg = \"Blue\" }\n");
  Theme second = build_theme(ThemeKind::Custom);
  EXPECT_EQ(first.kind, ThemeKind::Custom);
  // The first theme keeps Red after the file has changed: a theme holds the styles read when it
  // was built, and an edit shows only in a later build.
  EXPECT_EQ(first.styler->text().fg, Color::named(Color::Kind::Red));
  EXPECT_EQ(second.styler->text().fg, Color::named(Color::Kind::Blue));
}

TEST_F(CustomThemeFile, PathIsBesideTheConfiguration) {
  EXPECT_EQ(*theme_file_path(), home_ / ".config" / "velmor" / "theme.toml");
}

}  // namespace
}  // namespace velmor
