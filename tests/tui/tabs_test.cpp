// A tab's view stack, its inspector state and the tab-list operations.

#include "tui/tabs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fake_components.hpp"
#include "support/frames.hpp"

namespace velmor {
namespace {

using namespace testing_support;

Tab tab_on(std::size_t rows, std::string name = "t") {
  return new_tab(numbers(rows), StepDescription{StepKind::Table, std::move(name)});
}

TEST(Tab, ANewTabHasItsBaseViewOnRowZeroAndNothingElse) {
  Tab tab = tab_on(0);
  EXPECT_EQ(tab.base.selected_row, std::optional<std::size_t>(0)) << "also on an empty frame";
  EXPECT_TRUE(tab.pushed.empty());
  EXPECT_FALSE(tab.inspector.is_open());
  EXPECT_FALSE(tab.modal);
  EXPECT_EQ(&current_view(tab), &tab.base);
  EXPECT_EQ(current_step(tab), (StepDescription{StepKind::Table, "t"}));
}

TEST(Tab, PushedViewsStackWithTheirStepsAndPopDownToTheBase) {
  Tab tab = tab_on(10);
  // Both pushed views take over row 6, although the second has just three rows. The index stays
  // out of range until a draw clamps it, so code that reads it earlier must check it against the
  // height.
  tab.base.selected_row = 6;
  push_view(tab, numbers(8), StepDescription{StepKind::Filter, "n < 8"});
  push_view(tab, numbers(3), StepDescription{StepKind::Order, "n DESC"});
  EXPECT_EQ(current_step(tab).kind, StepKind::Order);
  EXPECT_EQ(current_view(tab).frame.height(), 3u);
  EXPECT_EQ(current_view(tab).selected_row, std::optional<std::size_t>(6)) << "the draw clamps it";
  pop_view(tab);
  EXPECT_EQ(current_step(tab).kind, StepKind::Filter);
  pop_view(tab);
  pop_view(tab);  // nothing left to pop
  EXPECT_EQ(&current_view(tab), &tab.base);
  // Views and steps are parallel lists, so the extra pop on the bare base must leave both alone.
  EXPECT_EQ(tab.pushed.size(), tab.pushed_steps.size());
}

TEST(Tab, TheInspectorFollowsTheCurrentViewUntilClosed) {
  Tab tab = tab_on(10);
  tab.base.selected_row = 4;
  open_inspector(tab);
  EXPECT_EQ(tab.inspector.state, RowInspector::State::OpenOnRow);
  EXPECT_EQ(tab.inspector.row, 4u);
  tab.inspector.format = InspectorFormat::Yaml;
  tab.inspector.scroll = 3;
  open_inspector(tab);  // already open: nothing changes
  EXPECT_EQ(tab.inspector.scroll, 3u);

  auto pushed = numbers(2);
  push_view(tab, pushed, StepDescription{StepKind::Filter, "n < 2"});
  // Clearing the selection on the view does not reach the inspector by itself; sync_inspector
  // carries it over, and without a row the inspector stays open as OpenWithoutRow.
  current_view(tab).selected_row.reset();
  sync_inspector(tab);
  EXPECT_EQ(tab.inspector.state, RowInspector::State::OpenWithoutRow);
  EXPECT_TRUE(tab.inspector.frame->shares_table_with(pushed));
  EXPECT_EQ(tab.inspector.format, InspectorFormat::Yaml) << "format and scroll survive a sync";
  EXPECT_EQ(tab.inspector.scroll, 3u);

  // No sync is called after the pop, yet the inspector's row must be 4, which the base view still
  // selects.
  pop_view(tab);
  EXPECT_EQ(tab.inspector.row, 4u);
  close_inspector(tab);
  EXPECT_FALSE(tab.inspector.frame);
  // A sync refreshes an open inspector but must not bring a closed one back.
  sync_inspector(tab);
  EXPECT_FALSE(tab.inspector.is_open());
  open_inspector(tab);
  EXPECT_EQ(tab.inspector.format, InspectorFormat::Json) << "every opening starts in JSON at the top";
  EXPECT_EQ(tab.inspector.scroll, 0u);
}

// The search gets a pushed view of its own, so the base stays as it was to return to. The table is
// shared rather than duplicated, while selection and layout are carried over.
TEST(Tab, OpeningASearchPushesACopyOfTheCurrentViewWithAnEmptySearchStep) {
  Tab tab = tab_on(10);
  tab.base.selected_row = 7;
  tab.base.layout = ColumnLayout::scroll(5);
  auto log = std::make_shared<CallLog>();
  open_search_with(tab, std::make_unique<FakeSearchBar>(true, "", log));
  ASSERT_EQ(tab.pushed.size(), 1u);
  EXPECT_EQ(current_step(tab), (StepDescription{StepKind::Search, ""}));
  EXPECT_TRUE(current_view(tab).frame.shares_table_with(tab.base.frame));
  EXPECT_EQ(current_view(tab).selected_row, std::optional<std::size_t>(7));
  EXPECT_EQ(current_view(tab).layout, ColumnLayout::scroll(5));
  ASSERT_TRUE(tab.modal);
  EXPECT_NE(tab.modal->search_bar(), nullptr);
}

TEST(Tab, OnlyASearchBarAnswersAsOne) {
  auto log = std::make_shared<CallLog>();
  TabModal modal = fake_modal("info", log, TabModalKind::InfoPanel);
  EXPECT_EQ(modal.search_bar(), nullptr);
}

TEST(Tab, SelectRowClampsAndAnEmptyViewKeepsItsSelection) {
  Tab tab = tab_on(5);
  select_row(tab, 100);
  EXPECT_EQ(current_view(tab).selected_row, std::optional<std::size_t>(4));
  Tab empty = tab_on(0);
  empty.base.selected_row.reset();
  // With no rows there is no last index to clamp to, so the request for row 2 is dropped instead
  // of being stored as an index that fits nothing.
  select_row(empty, 2);
  EXPECT_FALSE(empty.base.selected_row);
}

// With 400 even draws over seven rows, the chance that a given row is left out is (6/7)^400, far
// below 1e-20, so the test does not fail by bad luck.
TEST(Tab, RandomRowsStayInsideTheView) {
  Tab tab = tab_on(7);
  std::vector<bool> seen(7, false);
  for (int i = 0; i < 400; ++i) {
    select_random_row(tab);
    // This has to end the test on failure, since the next line uses the row as an index into seen.
    ASSERT_LT(*tab.base.selected_row, 7u);
    seen[*tab.base.selected_row] = true;
  }
  EXPECT_THAT(seen, testing::Each(true));
}

TEST(TabList, CloseSelectedKeepsTheIndexAndRefreshesAnOpenSwitcher) {
  TabsState state;
  for (const char* n : {"a", "b", "c"}) state.tabs.push_back(tab_on(1, n));
  state.selected_tab = 2;
  open_switcher(state);
  EXPECT_EQ(state.tab_switcher->title, "Tabs");
  EXPECT_EQ(state.tab_switcher->opened_on, 2u);
  // Closing c leaves two tabs and the index 2, one past the end. The refreshed switcher highlights
  // 1, the last remaining tab, while selected_tab itself is not clamped, so its readers must allow
  // for that.
  close_selected_tab(state);
  EXPECT_EQ(state.selected_tab, 2u);
  EXPECT_EQ(state.tab_switcher->titles, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state.tab_switcher->highlight.selected, std::optional<std::size_t>(1));
  EXPECT_EQ(state.tab_switcher->opened_on, 2u) << "a refresh keeps where the switcher opened";
  close_selected_tab(state);  // the index is past the end now: nothing to remove
  EXPECT_EQ(state.tabs.size(), 2u);
}

TEST(TabList, TheSelectAllStatementDoublesInnerQuotes) {
  EXPECT_EQ(select_all_statement("sales"), "SELECT * FROM \"sales\"");
  EXPECT_EQ(select_all_statement("a\"b"), "SELECT * FROM \"a\"\"b\"");
  EXPECT_EQ(select_all_statement(""), "SELECT * FROM \"\"");
}

}  // namespace
}  // namespace velmor
