/*
 * Checks a picker whose rows are fixed: keys move a selection held in list_state, selected_value
 * looks that index up, and drawing renders it. The key tests do not draw, so moves must work from
 * the row count alone. The drawing tests use a 100 x 40 screen, where the box takes columns 10 to
 * 89 and starts at row 3. Drawing also writes to list_state, pulling a selection past the end back
 * to the last row.
 */
#include "tui/popups/pickers/list_picker.hpp"

#include <gtest/gtest.h>

#include "support/key_events.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using namespace testing_support;

// Values are ten times the row index, so a test can tell a value from an index: row 2 holds 20.
ListPicker<int> picker_of(std::size_t n, std::optional<std::size_t> selected) {
  std::vector<int> values;
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < n; ++i) {
    values.push_back(int(i) * 10);
    labels.push_back("row " + std::to_string(i));
  }
  return ListPicker<int>(values, labels, std::string("Pick"), selected);
}

TEST(ListPicker, MovesWithWrapAround) {
  struct Case {
    const char* name;
    std::size_t rows;
    std::optional<std::size_t> selected;
    kit::KeyEvent key;
    std::optional<std::size_t> expected;
  };
  // Without a selection Up enters at the last row and Down at the first. With no rows at all both
  // leave 0, an index with no row behind it.
  const Case cases[] = {
      {"down from the last row", 2, 1, key(KeyKind::Down), 0},
      {"up from row 0", 2, 0, key(KeyKind::Up), 1},
      {"j", 3, 0, ch('j'), 1},
      {"k", 3, 2, ch('k'), 1},
      {"ctrl n", 3, 1, ctrl('n'), 2},
      {"ctrl p", 3, 1, ctrl('p'), 0},
      {"up without selection", 3, std::nullopt, key(KeyKind::Up), 2},
      {"down without selection", 3, std::nullopt, key(KeyKind::Down), 0},
      {"home", 3, 2, key(KeyKind::Home), 0},
      {"g", 3, 2, ch('g'), 0},
      {"end", 3, 0, key(KeyKind::End), 2},
      {"shift g", 3, 0, ch('G', Mods::SHIFT), 2},
      {"up in an empty list", 0, std::nullopt, key(KeyKind::Up), 0},
      {"down in an empty list", 0, 0, key(KeyKind::Down), 0},
  };
  for (const Case& c : cases) {
    ListPicker<int> p = picker_of(c.rows, c.selected);
    EXPECT_TRUE(p.handle(c.key)) << c.name;
    EXPECT_EQ(p.list_state.selected, c.expected) << c.name;
  }
}

TEST(ListPicker, OtherKeysAreNotConsumed) {
  ListPicker<int> p = picker_of(3, 1);
  // Unconsumed keys such as Enter and Esc stay available to the owner of the picker. G counts only
  // together with Shift, and Up only without it.
  for (const kit::KeyEvent& k : {key(KeyKind::Enter), key(KeyKind::Esc), ch('x'), key(KeyKind::Up, Mods::SHIFT),
                                 ctrl('j'), ch('G'), key(KeyKind::PageDown)})
    EXPECT_FALSE(p.handle(k)) << kit::describe(k);
  EXPECT_EQ(p.list_state.selected, 1u);
}

TEST(ListPicker, ValueAtTheSelectedRow) {
  ListPicker<int> p = picker_of(3, 2);
  ASSERT_NE(p.selected_value(), nullptr);
  EXPECT_EQ(*p.selected_value(), 20);
  // The field can be set directly, so the lookup itself must answer an index past the rows with
  // null.
  p.list_state.selected = 7;
  EXPECT_EQ(p.selected_value(), nullptr);
  p.list_state.selected.reset();
  EXPECT_EQ(p.selected_value(), nullptr);
}

TEST(ListPicker, TitledBoxWithTheSelectedRowHighlighted) {
  TestThemeScope theme;
  ListPicker<int> p = picker_of(2, 1);
  kit::Buffer buf = draw_on_screen(p, 100, 40);
  EXPECT_EQ(trimmed_row(buf, 2), "");
  EXPECT_EQ(row_text(buf, 3), std::string(10, ' ') + "╭ Pick " + repeat("─", 72) + "╮" + std::string(10, ' '));
  EXPECT_EQ(list_rows(buf, 4, 2, 10, 80), (std::vector<std::string>{"row 0", "row 1"}));
  EXPECT_EQ(row_text(buf, 6).substr(10, 3), "╰");
  EXPECT_EQ(trimmed_row(buf, 7), "");
  const kit::Color RED = kit::Color::named(kit::Color::Kind::Red);
  EXPECT_NE(buf.cell({11, 4})->bg, RED);
  // Columns 11 and 88 are the first and last inside the borders, so the highlight must reach both
  // edges.
  EXPECT_EQ(buf.cell({11, 5})->bg, RED);
  EXPECT_EQ(buf.cell({88, 5})->bg, RED);
}

TEST(ListPicker, ShowsAtMost23Rows) {
  TestThemeScope theme;
  ListPicker<int> p = picker_of(40, 30);
  kit::Buffer buf = draw_on_screen(p, 100, 40);
  // 23 rows and two borders: rows 3 to 27.
  EXPECT_EQ(row_text(buf, 27).substr(10, 3), "╰");
  EXPECT_EQ(trimmed_row(buf, 28), "");
  // The selected row is scrolled into view at the bottom.
  EXPECT_EQ(list_rows(buf, 26, 1, 10, 80), (std::vector<std::string>{"row 30"}));
  // With row 30 as the last of 23, the first one shown is 30 - 22 = 8.
  EXPECT_EQ(list_rows(buf, 4, 1, 10, 80), (std::vector<std::string>{"row 8"}));
}

TEST(ListPicker, SelectionPastTheEndIsDrawnOnTheLastRow) {
  TestThemeScope theme;
  ListPicker<int> p = picker_of(3, 9);
  draw_on_screen(p, 100, 40);
  EXPECT_EQ(p.list_state.selected, 2u);
}

}  // namespace
}  // namespace velmor
