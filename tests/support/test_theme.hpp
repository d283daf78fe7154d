#pragma once
// A theme whose every answer is told apart by its colours, installed for drawing tests: a cell's style shows which
// style question (and which index) drew it.

#include <memory>

#include "config/settings.hpp"
#include "tui/kit/style.hpp"
#include "tui/themes/styler.hpp"

namespace velmor::testing_support {

using kit::Color;
using kit::Modifier;
using kit::Style;

inline Style fg(Color c) { return Style().set_fg(c); }
inline Color ix(std::uint64_t i) { return Color::indexed(std::uint8_t(i)); }

struct TestStyler : Styler {
  std::string describe() const override { return "Test"; }
  Style table_header() const override { return Style().add(Modifier::BOLD); }
  Style rows(std::uint64_t i) const override { return Style().set_bg(ix(100 + i % 3)); }
  Style row_highlight() const override { return Style().set_bg(Color::named(Color::Kind::Red)); }
  Style table_headers(std::uint64_t i) const override { return fg(ix(50 + i % 5)); }
  Style table_tags(std::uint64_t i) const override { return fg(ix(10 + i % 8)).set_bg(ix(20 + i % 8)); }
  Style block() const override { return fg(Color::named(Color::Kind::Cyan)); }
  Style block_tag() const override { return fg(Color::named(Color::Kind::Magenta)); }
  Style text() const override { return fg(Color::named(Color::Kind::White)); }
  Style text_highlighted() const override { return fg(Color::named(Color::Kind::LightYellow)); }
  Style subtext() const override { return fg(Color::named(Color::Kind::Gray)); }
  Style error() const override { return fg(Color::named(Color::Kind::LightRed)); }
  Style chart(std::uint64_t i) const override { return fg(ix(150 + i % 4)); }
  Style gutter(std::uint64_t i) const override { return fg(ix(200 + i % 3)); }
  Style background() const override { return Style(); }
};

// Installs the test theme for the life of the object (tests run one per process, so nothing else sees it).
class TestThemeScope {
public:
  TestThemeScope() : old_(current_theme_value()) {
    set_theme(Theme{std::make_shared<TestStyler>(), ThemeKind::Custom});
  }
  ~TestThemeScope() { set_theme(old_); }
  TestThemeScope(const TestThemeScope&) = delete;
  TestThemeScope& operator=(const TestThemeScope&) = delete;

private:
  Theme old_;
};

}  // namespace velmor::testing_support
