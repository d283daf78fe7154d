/*
 * Converts between theme kinds and their names and builds the theme of a kind. A built-in kind's
 * number is its index in one sorted name table, so a name is found by binary search and its
 * position is the kind; Custom is handled apart because it has no entry there.
 */
#include <algorithm>
#include <array>
#include <cassert>

#include "tui/themes/custom_theme.hpp"
#include "tui/themes/palette.hpp"
#include "tui/themes/styler.hpp"
#include "tui/themes/terminal_theme.hpp"
#include "tui/themes/theme_kind.hpp"

namespace velmor {
namespace {

constexpr std::string_view kBuiltinNames[] = {
#include "tui/themes/theme_names.inc"
};
static_assert(std::size(kBuiltinNames) == kThemeKindCount - 1, "one name per built-in kind");

constexpr bool names_in_byte_order() {
  for (std::size_t i = 1; i < std::size(kBuiltinNames); ++i)
    if (!(kBuiltinNames[i - 1] < kBuiltinNames[i])) return false;
  return true;
}
// lower_bound in theme_kind_from_name relies on this order; a name out of place stops the build
// instead of being missed at run time.
static_assert(names_in_byte_order(), "kinds are numbered in byte order of their names");

constexpr std::string_view kCustomName = "Custom";

}  // namespace

std::string_view theme_kind_name(ThemeKind kind) {
  auto index = static_cast<std::size_t>(kind);
  if (kind == ThemeKind::Custom) return kCustomName;
  assert(index < std::size(kBuiltinNames) && "a ThemeKind outside the enumeration");
  return kBuiltinNames[index];
}

std::optional<ThemeKind> theme_kind_from_name(std::string_view name) {
  if (name == kCustomName) return ThemeKind::Custom;
  const auto* end = std::end(kBuiltinNames);
  const auto* found = std::lower_bound(std::begin(kBuiltinNames), end, name);
  // lower_bound gives the first name not less than `name`, which can be a different one, hence the
  // second test.
  if (found == end || *found != name) return std::nullopt;
  return static_cast<ThemeKind>(found - std::begin(kBuiltinNames));
}

Theme build_theme(ThemeKind kind) {
  switch (kind) {
    case ThemeKind::Custom: return Theme{make_custom_styler(load_custom_theme()), kind};
    case ThemeKind::Terminal: return Theme{make_terminal_styler(), kind};
    default: return Theme{make_palette_styler(kind), kind};
  }
}

}  // namespace velmor
