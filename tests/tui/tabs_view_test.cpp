// The tabs view: the switcher's list and the start screen, drawn on buffers.

#include "tui/tabs_view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/buffer_text.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using kit::Buffer;
using kit::Rect;

TabsState tabs_named(std::vector<std::string> names) {
  TabsState state;
  for (auto& n : names) state.tabs.push_back(new_tab(numbers(1), StepDescription{StepKind::Table, n}));
  return state;
}

TEST(TabSwitcher, NumbersTheTabsAndHighlightsTheSelectedOne) {
  TestThemeScope theme;
  TabsState state = tabs_named({"a", "b", "c"});
  state.selected_tab = 1;
  open_switcher(state);
  Buffer b(Rect(0, 0, 60, 8));
  kit::Frame frame(b, b.area());
  render_tabs_view(state, b.area(), frame, false);
  EXPECT_EQ(cells(b, 0, 0, 11), "╭ Tabs ────");
  EXPECT_EQ(cells(b, 0, 1, 6), "│1. a ");
  EXPECT_EQ(cells(b, 0, 2, 6), "│2. b ");
  EXPECT_EQ(cells(b, 0, 3, 6), "│3. c ");
  EXPECT_EQ(cells(b, 33, 1, 1), "│") << "the list is 34 columns wide";
  // Row 0 is the border, so the tab with index 1 sits on row 2. Column 1 holds the number and
  // column 4 the title, after the dot and a space.
  EXPECT_EQ(b.cell({1, 2})->bg, kit::Color::named(kit::Color::Kind::Red)) << "row_highlight";
  EXPECT_NE(b.cell({1, 1})->bg, kit::Color::named(kit::Color::Kind::Red));
  EXPECT_EQ(b.cell({1, 1})->fg, kit::Color::named(kit::Color::Kind::Gray)) << "the position in subtext";
  EXPECT_EQ(b.cell({4, 1})->fg, kit::Color::named(kit::Color::Kind::White)) << "the title in text";
  EXPECT_NE(screen(b).find(" Close  Backspace "), std::string::npos);
}

// Ten tabs make the widest number two digits, so 1 gets a leading blank and the titles line up.
// The height of 14 leaves twelve rows between the borders, enough to show the tenth tab without
// scrolling.
TEST(TabSwitcher, PositionsAreRightAlignedToTheWidestNumber) {
  TestThemeScope theme;
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("t" + std::to_string(i));
  TabsState state = tabs_named(names);
  open_switcher(state);
  Buffer b(Rect(0, 0, 40, 14));
  kit::Frame frame(b, b.area());
  render_tab_switcher(*state.tab_switcher, Rect(0, 0, 34, 14), frame);
  EXPECT_EQ(cells(b, 1, 1, 6), " 1. t0");
  EXPECT_EQ(cells(b, 1, 10, 6), "10. t9");
}

TEST(TabSwitcher, AnEmptySwitcherStandsBesideTheStartScreen) {
  TestThemeScope theme;
  TabsState state;
  open_switcher(state);
  Buffer b(Rect(0, 0, 100, 20));
  kit::Frame frame(b, b.area());
  render_tabs_view(state, b.area(), frame, false);
  EXPECT_EQ(cells(b, 0, 0, 8), "╭ Tabs ─");
  EXPECT_EQ(cells(b, 34, 0, 1), "╭") << "the start screen's box starts right of the list";
  EXPECT_NE(screen(b).find("Press : and choose Import"), std::string::npos);
}

// The text is built in this same process, so getpid gives the id that it has to contain.
TEST(StartScreen, TellsHowToImportWithThisProcessId) {
  std::string text = start_screen_text();
  EXPECT_EQ(text, "Press : and choose Import to import and open a file\nor run `zv ctl import <FORMAT> --pid " +
                      std::to_string(::getpid()) + " <PATH>` from another terminal");
}

TEST(StartScreen, TextAndLogoAreCentredInTheBox) {
  TestThemeScope theme;
  TabsState state;
  Buffer b(Rect(0, 0, 80, 20));
  kit::Frame frame(b, b.area());
  render_tabs_view(state, b.area(), frame, false);
  std::string s = screen(b);
  EXPECT_EQ(cells(b, 0, 0, 1), "╭");
  EXPECT_EQ(cells(b, 79, 19, 1), "╯");
  // The text's first line is centred on its row; the box of logo, blank line and text is centred vertically.
  std::string line1 = "Press : and choose Import to import and open a file";
  auto at = s.find(line1);
  ASSERT_NE(at, std::string::npos) << s;
  std::size_t row = 0, col = 0;
  // Turns the byte offset of the match into a cell position. Border characters take several UTF-8
  // bytes, so bytes of the form 10xxxxxx, which continue a character, do not advance the column;
  // counting plain bytes would put it too far right. A character is taken to be one column wide.
  for (std::size_t i = 0, r = 0, c = 0; i < at; ++i) {
    if (s[i] == '\n') {
      ++r;
      c = 0;
    } else if ((s[i] & 0xC0) != 0x80) {
      ++c;
    }
    row = r;
    col = c;
  }
  // The line has 51 characters and the box 78 columns inside its borders, so (78 - 51) / 2 gives
  // 13, and the left border adds one: column 14.
  EXPECT_EQ(col, 1 + (78 - line1.size()) / 2);
  EXPECT_GT(row, 1u);
  EXPECT_LT(row, 18u);
  EXPECT_EQ(b.cell({std::uint16_t(col), std::uint16_t(row)})->fg, kit::Color::named(kit::Color::Kind::Gray));
}

TEST(StartScreen, ATinyAreaDrawsWithoutFailing) {
  TestThemeScope theme;
  // These sizes have no cell at all, no room inside a border, or less width than the text. Nothing
  // is compared; the test passes if drawing neither crashes nor throws.
  for (Rect area : {Rect(0, 0, 0, 0), Rect(0, 0, 1, 1), Rect(0, 0, 2, 2), Rect(0, 0, 12, 7)}) {
    Buffer b(area);
    kit::Frame frame(b, area);
    render_start_screen(area, frame);
  }
}

}  // namespace
}  // namespace velmor
