/*
 * Checks the list of theme kinds and the lookup between kinds and names. Kinds are consecutive
 * numbers from 0, sorted by name except for Custom at the end, and the loops rely on that by
 * casting counters to ThemeKind. A name has to map back to its own kind, and a theme built from a
 * kind has to carry it.
 */
#include <gtest/gtest.h>

#include "tui/themes/styler.hpp"
#include "tui/themes/theme_kind.hpp"

namespace velmor {
namespace {

TEST(ThemeCatalogue, KindsRunFromAardvarkBlueToCustom) {
  EXPECT_EQ(kThemeKindCount, 372u);
  EXPECT_EQ(theme_kind_name(static_cast<ThemeKind>(0)), "AardvarkBlue");
  EXPECT_EQ(theme_kind_name(static_cast<ThemeKind>(370)), "ZenwrittenLight");
  EXPECT_EQ(static_cast<std::size_t>(ThemeKind::Custom), 371u);
  EXPECT_EQ(theme_kind_name(ThemeKind::Custom), "Custom");
}

TEST(ThemeCatalogue, NamesAreInByteOrder) {
  // Capitals sort before small letters by byte: O is 0x4F and e is 0x65, so IcOrangePpl precedes
  // IcebergDark.
  EXPECT_LT(static_cast<int>(ThemeKind::IcOrangePpl), static_cast<int>(ThemeKind::IcebergDark));
  EXPECT_LT(static_cast<int>(ThemeKind::DarkPastel), static_cast<int>(ThemeKind::Darkermatrix));
  // The last pair compared is 369 and 370, since Custom at 371 would break the order.
  for (std::size_t k = 1; k + 1 < kThemeKindCount; ++k)
    EXPECT_LT(theme_kind_name(static_cast<ThemeKind>(k - 1)), theme_kind_name(static_cast<ThemeKind>(k)));
}

TEST(ThemeCatalogue, EveryNameLooksUpItsOwnKindAndDescribesItself) {
  for (std::size_t k = 0; k < kThemeKindCount; ++k) {
    auto kind = static_cast<ThemeKind>(k);
    std::string_view name = theme_kind_name(kind);
    EXPECT_GE(name.size(), 3u);
    EXPECT_LE(name.size(), 30u);
    EXPECT_EQ(theme_kind_from_name(name), kind) << name;
    // Custom is built from the user's file, and its description is more than its name.
    if (kind == ThemeKind::Custom) continue;
    Theme theme = build_theme(kind);
    EXPECT_EQ(theme.kind, kind);
    EXPECT_EQ(theme.styler->describe(), name);
  }
}

TEST(ThemeCatalogue, LookupIsExact) {
  EXPECT_EQ(theme_kind_from_name("Monokai"), ThemeKind::Monokai);
  EXPECT_EQ(theme_kind_from_name("Custom"), ThemeKind::Custom);
  for (const char* text : {"monokai", "MONOKAI", " Monokai", "Monokai ", "Monoka", "custom", "", "A", "Zz",
                           "ZenwrittenLightZenwrittenLightZ", "AardvarkBlue\n"})
    EXPECT_FALSE(theme_kind_from_name(text)) << text;
  // The explicit length 9 keeps the zero byte in the view; a plain C string would be cut to
  // Terminal.
  EXPECT_FALSE(theme_kind_from_name(std::string_view("Terminal\0", 9)));
}

TEST(ThemeCatalogue, EveryBuildMakesANewObject) {
  Theme a = build_theme(ThemeKind::Dracula);
  Theme b = build_theme(ThemeKind::Dracula);
  EXPECT_NE(a.styler, b.styler);
  for (std::uint64_t i : {0u, 1u, 5u, 6u}) {
    EXPECT_EQ(a.styler->rows(i), b.styler->rows(i));
    EXPECT_EQ(a.styler->chart(i), b.styler->chart(i));
  }
  EXPECT_EQ(a.styler->error(), b.styler->error());
}

}  // namespace
}  // namespace velmor
