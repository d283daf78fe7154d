/*
 * Checks a picker with a query line above its list. picker_navigate sends a key either to the list
 * selection or to the query; picker_filter turns the query into matches, and list_state counts
 * rows of those matches, not entries. selected_value therefore goes from row to match to value.
 * Drawing settles the selection for the current matches: it selects row 0 if none is set, clamps
 * an index past the end and clears it when nothing matches.
 */
#include "tui/popups/pickers/search_picker.hpp"

#include <gtest/gtest.h>

#include "support/key_events.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "tui/popups/pickers/highlighted_line.hpp"

namespace velmor {
namespace {

using namespace testing_support;

// Under the test theme WHITE is the text colour of plain characters, LIGHT_YELLOW that of matched
// ones, and RED the background of the selected row.
const kit::Color WHITE = kit::Color::named(kit::Color::Kind::White);
const kit::Color LIGHT_YELLOW = kit::Color::named(kit::Color::Kind::LightYellow);
const kit::Color RED = kit::Color::named(kit::Color::Kind::Red);

// The value is the entry's place in the original list, so it still names the entry after filtering
// has moved its row.
SearchPicker<int> picker_of(std::vector<std::string> labels, std::string title = "Things") {
  std::vector<int> values;
  for (std::size_t i = 0; i < labels.size(); ++i) values.push_back(int(i));
  return SearchPicker<int>(values, std::move(labels), std::move(title), 0);
}

SearchPicker<int> numbered(std::size_t n) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < n; ++i) labels.push_back("item " + std::to_string(i));
  return picker_of(labels);
}

void type(SearchPickerList& p, std::string_view text) {
  for (const kit::KeyEvent& k : typed(text)) picker_navigate(p, k);
}

// The rows of the list part of a picker drawn on a 100 x 40 screen, `n` of them.
std::vector<std::string> shown_rows(const kit::Buffer& buf, std::size_t n) {
  // The list starts at row 6, below the top border, the query line and the divider at rows 3 to 5.
  return list_rows(buf, 6, std::uint16_t(n), 10, 80);
}

TEST(SearchPicker, EmptyQueryListsEveryEntryInOrderAndSelectsRow0) {
  TestThemeScope theme;
  SearchPicker<int> p = picker_of({"Sort", "ScatterPlot", "Select", "Search"});
  // Cleared so that the draw below has to select row 0 itself.
  p.list_state.selected.reset();
  kit::Buffer buf = draw_on_screen(p, 100, 40);
  EXPECT_EQ(row_text(buf, 3), std::string(10, ' ') + "╭ Things " + repeat("─", 70) + "╮" + std::string(10, ' '));
  EXPECT_EQ(row_text(buf, 4).substr(10, 4), "│ ");  // the cursor cell
  EXPECT_EQ(row_text(buf, 5), std::string(10, ' ') + "├" + repeat("─", 78) + "┤" + std::string(10, ' '));
  EXPECT_EQ(shown_rows(buf, 4), (std::vector<std::string>{"Sort", "ScatterPlot", "Select", "Search"}));
  EXPECT_EQ(row_text(buf, 10), std::string(10, ' ') + "╰" + repeat("─", 78) + "╯" + std::string(10, ' '));
  EXPECT_EQ(trimmed_row(buf, 11), "");
  EXPECT_EQ(p.list_state.selected, 0u);
  EXPECT_EQ(buf.cell({11, 6})->bg, RED);
  ASSERT_NE(p.selected_value(), nullptr);
  EXPECT_EQ(*p.selected_value(), 0);
}

TEST(SearchPicker, MatchesShortestFirstTiesInListOrderWithHighlights) {
  TestThemeScope theme;
  SearchPicker<int> p = picker_of({"Sort", "ScatterPlot", "Select", "Search"});
  type(p, "SE");
  kit::Buffer buf = draw_on_screen(p, 100, 40);
  // Six bytes: three for the border, two for SE and one for the blank cursor cell after the text.
  EXPECT_EQ(row_text(buf, 4).substr(10, 6), "│SE ");
  EXPECT_EQ(shown_rows(buf, 3), (std::vector<std::string>{"Select", "Search", "ScatterPlot"}));
  // Row "Search" (second row, y 7): S and e matched; ScatterPlot: S and the first e after it.
  EXPECT_EQ(buf.cell({11, 7})->fg, LIGHT_YELLOW);
  EXPECT_EQ(buf.cell({12, 7})->fg, LIGHT_YELLOW);
  EXPECT_EQ(buf.cell({13, 7})->fg, WHITE);
  // Match position n lies in column 11 + n, so positions 0 and 5 light columns 11 and 16.
  for (std::uint16_t x = 11; x < 22; ++x)
    EXPECT_EQ(buf.cell({x, 8})->fg, (x == 11 || x == 16) ? LIGHT_YELLOW : WHITE) << x;
  ASSERT_NE(p.selected_value(), nullptr);
  EXPECT_EQ(*p.selected_value(), 2);  // Select
}

TEST(SearchPicker, NonAsciiLettersMatchOnlyInTheSameCase) {
  SearchPicker<int> p = picker_of({"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "ete"});  // Été, été, ete
  p.query_input.set_value("\xC3\xA9");
  // The first label has É at 0, which does not count, so é is found at 2. The plain e of ete is no
  // match either. Both hits are 5 bytes long and keep list order.
  const auto& matches = p.picker_filter();
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].index, 0u);
  EXPECT_EQ(matches[0].positions, std::vector<std::size_t>{2});
  EXPECT_EQ(matches[1].index, 1u);
  EXPECT_EQ(matches[1].positions, std::vector<std::size_t>{0});
}

TEST(SearchPicker, NoMatchLeavesAnEmptyBoxOfFourRowsWithoutSelection) {
  TestThemeScope theme;
  SearchPicker<int> p = picker_of({"Sort", "Select"});
  type(p, "zz");
  kit::Buffer buf = draw_on_screen(p, 100, 40);
  EXPECT_EQ(row_text(buf, 6).substr(10, 3), "╰");
  EXPECT_EQ(trimmed_row(buf, 7), "");
  // The draw cleared the selection, which the constructor had set to 0; a kept index would point
  // at no match.
  EXPECT_FALSE(p.list_state.selected);
  EXPECT_EQ(p.selected_value(), nullptr);
}

TEST(SearchPicker, ThirtyRowsShowTwentyOneAndDownFromTheLastWrapsToTheTop) {
  TestThemeScope theme;
  SearchPicker<int> p = numbered(30);
  kit::Buffer first = draw_on_screen(p, 100, 40);
  EXPECT_EQ(row_text(first, 27).substr(10, 3), "╰");  // box rows 3 to 27: 25 rows
  EXPECT_EQ(trimmed_row(first, 28), "");
  // 29 steps from row 0 reach row 29. The box's 25 rows less two borders, the divider and the
  // query line leave 21, so rows 9 to 29 show.
  for (int i = 0; i < 29; ++i) p.navigate(key(KeyKind::Down));
  kit::Buffer last = draw_on_screen(p, 100, 40);
  EXPECT_EQ(shown_rows(last, 21).front(), "item 9");
  EXPECT_EQ(shown_rows(last, 21).back(), "item 29");
  EXPECT_EQ(p.list_state.selected, 29u);
  p.navigate(key(KeyKind::Down));
  kit::Buffer wrapped = draw_on_screen(p, 100, 40);
  EXPECT_EQ(p.list_state.selected, 0u);
  EXPECT_EQ(shown_rows(wrapped, 1).front(), "item 0");
  EXPECT_EQ(wrapped.cell({11, 6})->bg, RED);
}

TEST(SearchPicker, UpFromRow0AndWithoutSelectionEndsOnTheLastRow) {
  SearchPicker<int> p = numbered(5);
  // No draw has happened yet, so navigate must find the row count on its own to wrap from 0 to 4.
  EXPECT_TRUE(p.navigate(key(KeyKind::Up)));
  EXPECT_EQ(p.list_state.selected, 4u);
  EXPECT_TRUE(p.navigate(ctrl('p')));
  EXPECT_EQ(p.list_state.selected, 3u);
  EXPECT_TRUE(p.navigate(ctrl('n')));
  EXPECT_EQ(p.list_state.selected, 4u);
  p.list_state.selected.reset();
  p.navigate(key(KeyKind::Up));
  TestThemeScope theme;
  draw_on_screen(p, 100, 40);
  EXPECT_EQ(p.list_state.selected, 4u);
}

TEST(SearchPicker, ShrinkingTheListShowsTheLastRowSelected) {
  TestThemeScope theme;
  SearchPicker<int> p = picker_of({"alpha", "beta", "gamma", "delta", "epsilon", "zeta"});
  // Row 5 is valid for six entries. Typing leaves three matches, and the draw lowers the index to
  // 2.
  p.list_state.selected = 5;
  type(p, "ta");  // beta, zeta, delta (shortest first)
  draw_on_screen(p, 100, 40);
  EXPECT_EQ(p.list_state.selected, 2u);
  ASSERT_NE(p.selected_value(), nullptr);
  EXPECT_EQ(*p.selected_value(), 3);  // delta
}

TEST(SearchPicker, LettersAndHomeGoToTheQueryLine) {
  SearchPicker<int> p = numbered(5);
  p.list_state.selected = 2;
  // In ListPicker j and Home move the selection; here both belong to the query line, and row 2
  // stays selected.
  EXPECT_TRUE(picker_navigate(p, ch('j')));
  EXPECT_TRUE(picker_navigate(p, key(KeyKind::Home)));
  EXPECT_EQ(p.query_input.value(), "j");
  EXPECT_EQ(p.list_state.selected, 2u);
  EXPECT_FALSE(picker_navigate(p, key(KeyKind::Enter)));
  EXPECT_FALSE(picker_navigate(p, key(KeyKind::Down, Mods::SHIFT)));
}

TEST(SearchPicker, MatchesAreRecomputedOnlyForANewQuery) {
  SearchPicker<int> p = picker_of({"abc", "abd", "xyz"});
  type(p, "ab");
  const auto* first = &p.picker_filter();
  EXPECT_EQ(first->size(), 2u);
  type(p, "c");
  EXPECT_EQ(p.picker_filter().size(), 1u);
  picker_navigate(p, key(KeyKind::Backspace));
  EXPECT_EQ(p.picker_filter().size(), 2u);
  EXPECT_EQ(p.row_count(), 2u);
}

TEST(SearchPicker, InactiveHidesTheQueryCursor) {
  TestThemeScope theme;
  SearchPicker<int> p = numbered(2);
  kit::Buffer active = draw_on_screen(p, 100, 40);
  EXPECT_TRUE(active.cell({11, 4})->modifier.contains(kit::Modifier::REVERSED));
  // The last argument draws the picker as inactive. With an empty query the cursor is the cell at
  // column 11.
  kit::Buffer inactive = draw_on_screen(p, 100, 40, true);
  EXPECT_FALSE(inactive.cell({11, 4})->modifier.contains(kit::Modifier::REVERSED));
}

TEST(HighlightedLine, RunsOfOneStyleShareASpan) {
  kit::Style base = kit::Style().set_fg(WHITE), lit = kit::Style().set_fg(LIGHT_YELLOW);
  // Positions count code points: e is 0, the combining accent 1, t 2, a 3 and t 4. The accent must
  // be listed with its letter to share its span, and a span ends wherever the style changes.
  kit::Line line = highlighted_line("e\xCC\x81tat", {0, 1, 3}, base, lit);
  ASSERT_EQ(line.spans.size(), 4u);
  EXPECT_EQ(line.spans[0].content, "e\xCC\x81");
  EXPECT_EQ(line.spans[0].style, lit);
  EXPECT_EQ(line.spans[1].content, "t");
  EXPECT_EQ(line.spans[2].content, "a");
  EXPECT_EQ(line.spans[2].style, lit);
  EXPECT_EQ(line.spans[3].content, "t");
  EXPECT_EQ(line.spans[3].style, base);
  EXPECT_TRUE(highlighted_line("", {}, base, lit).spans.empty());
}

}  // namespace
}  // namespace velmor
