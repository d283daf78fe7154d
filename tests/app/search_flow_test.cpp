// A search from the keys to the adopted result: "?" opens the bar over a copy of the view, typed keys start jobs,
// ticks adopt the newest result with its step, navigation moves the searched view, Esc goes back.

#include <gtest/gtest.h>

#include <thread>

#include "app/run_loop.hpp"
#include "app_test_support.hpp"
#include "support/key_events.hpp"
#include "tui/search/search_job.hpp"

namespace velmor {
namespace {

using namespace std::chrono_literals;
using testing_support::ch;
using testing_support::key;
using testing_support::KeyKind;

class SearchFlow : public ::testing::Test {
protected:
  void SetUp() override { testing_support::drain_queue(); }
  void TearDown() override {
    testing_support::drain_queue();
    EXPECT_TRUE(search::wait_for_search_threads(10s));
  }
  void press(const kit::KeyEvent& k) {
    dispatch_key(app, k);
    testing_support::apply(app);
  }
  // Ticks until the search threads are gone, so that the last result is adopted.
  void settle() {
    EXPECT_TRUE(search::wait_for_search_threads(10s));
    tick_work(app, std::chrono::steady_clock::now());
  }
  std::vector<std::int64_t> shown_ids() {
    const engine::Frame& f = current_view(app.tabs[0]).frame;
    std::vector<std::int64_t> ids;
    auto rows = f.row_window(0, f.height());
    for (const auto& row : *rows) ids.push_back(row[0].as_int64());
    return ids;
  }

  App app = testing_support::app_with_tabs(1, 100);
};

TEST_F(SearchFlow, PlainSearchFromTheKeyToTheAdoptedResultAndBack) {
  press(ch(U'?'));
  Tab& tab = app.tabs[0];
  ASSERT_TRUE(tab.modal && tab.modal->search_bar());
  EXPECT_EQ(current_step(tab), (StepDescription{StepKind::Search, ""}));
  settle();
  EXPECT_EQ(current_view(tab).frame.height(), 100u) << "the empty query shows every row";
  press(ch(U'7'));
  settle();
  auto ids = shown_ids();
  ASSERT_EQ(ids.size(), 19u);
  EXPECT_EQ(ids[0], 7) << "the equal text first";
  EXPECT_EQ(ids[1], 17);
  EXPECT_EQ(current_step(tab), (StepDescription{StepKind::Search, "7"}));
  press(key(KeyKind::Down));
  EXPECT_EQ(current_view(tab).selected_row, std::optional<std::size_t>(1)) << "Down moves the searched view";
  press(key(KeyKind::Esc));
  EXPECT_FALSE(tab.modal);
  EXPECT_TRUE(tab.pushed.empty());
  EXPECT_EQ(current_view(tab).frame.height(), 100u);
}

// The loop asks for ticks while a search has results to come or to be taken, and not after the last is adopted.
TEST_F(SearchFlow, TicksAreWantedUntilTheLastResultIsAdopted) {
  EXPECT_FALSE(wants_ticks(app));
  press(ch(U'?'));
  EXPECT_TRUE(wants_ticks(app)) << "the empty query's result waits in the slot";
  settle();
  EXPECT_FALSE(wants_ticks(app));
  press(ch(U'7'));
  EXPECT_TRUE(wants_ticks(app));
  settle();
  EXPECT_FALSE(wants_ticks(app)) << "an open bar with nothing to come needs no ticks";
}

TEST_F(SearchFlow, EnterKeepsTheFuzzySearchViewAndTheInspectorFollowsIt) {
  press(key(KeyKind::Enter));  // the inspector, on row 0
  press(ch(U'/'));
  for (const auto& k : testing_support::typed("99")) press(k);
  settle();
  Tab& tab = app.tabs[0];
  EXPECT_EQ(shown_ids(), (std::vector<std::int64_t>{99}));
  EXPECT_EQ(current_step(tab), (StepDescription{StepKind::FuzzySearch, "99"}));
  ASSERT_EQ(tab.inspector.state, RowInspector::State::OpenOnRow);
  EXPECT_TRUE(tab.inspector.frame->shares_table_with(current_view(tab).frame));
  press(key(KeyKind::Enter));
  EXPECT_FALSE(tab.modal);
  ASSERT_EQ(tab.pushed.size(), 1u);
  EXPECT_EQ(shown_ids(), (std::vector<std::int64_t>{99}));
}

TEST_F(SearchFlow, ClosingTheTabWhileASearchRunsStopsIt) {
  app = testing_support::app_with_tabs(1, 2000000);
  press(ch(U'/'));
  press(ch(U'1'));
  app.tabs.clear();
  EXPECT_TRUE(search::wait_for_search_threads(10s));
}

}  // namespace
}  // namespace velmor
