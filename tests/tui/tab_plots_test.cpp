// The tab-level actions that open the info panel and the plots over the current view.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "actions/action_queue.hpp"
#include "misc/sql/catalogue.hpp"
#include "support/fake_components.hpp"
#include "support/frames.hpp"
#include "tui/plots/histogram_plot.hpp"
#include "tui/plots/histogram_setup.hpp"
#include "tui/plots/scatter_plot.hpp"
#include "tui/plots/scatter_setup.hpp"
#include "tui/schema/info_panel.hpp"
#include "tui/tabs.hpp"
#include "tui/tabs_actions.hpp"

namespace velmor {
namespace {

using namespace testing_support;

// Takes actions until the queue is empty and returns them in the order taken. The queue lives
// outside the fixture, so tests use this both to read what was posted and to start clean.
std::vector<AppAction> drain() {
  std::vector<AppAction> out;
  while (auto a = take_action()) out.push_back(std::move(*a));
  return out;
}

class TabPlots : public ::testing::Test {
protected:
  // Anything an earlier test left queued would be counted as this test's own output.
  void SetUp() override { drain(); }
  void TearDown() override {
    drain();
    // The catalogue outlives the test too. The handle is held across the loop, so all removals
    // happen under one lock.
    auto catalogue = sql::lock_catalogue();
    for (const auto& name : registered_) catalogue->unregister_table(name);
  }
  // The context is empty: no terminal and no type inference. Actions that need either can't be
  // tested through this helper.
  void act(const AppAction& action) { handle_action(tab, action, TabActionContext{}); }
  // Null both for a closed modal and for one of another kind, so ASSERT_TRUE(panel()) checks that
  // a modal is open and that it is the info panel.
  const InfoPanel* panel() const {
    return tab.modal && tab.modal->kind() == TabModalKind::InfoPanel ? dynamic_cast<InfoPanel*>(&tab.modal->component())
                                                                     : nullptr;
  }

  // Ten rows: n is 0 to 9 and s is its parity as text, "0" or "1". The bar counts, group names and
  // axis bounds expected below follow from these values.
  Tab tab = new_tab(sql_frame("SELECT range AS n, (range % 2)::VARCHAR AS s FROM range(10)"),
                    StepDescription{StepKind::Table, "numbers"});
  // Names as register_frame returned them, for TearDown to unregister.
  std::vector<std::string> registered_;
};

TEST_F(TabPlots, InfoOfAFilteredViewIsTheUsersWithItsShape) {
  // The pushed view has 4 rows and 1 column where the base has 10 and 2, so the expected shape
  // can't come from the base by mistake.
  push_view(tab, sql_frame("SELECT range AS n FROM range(4)"), StepDescription{StepKind::Filter, "n < 4"});
  act(AppAction::plain(ActionId::ShowInfo));
  ASSERT_TRUE(panel());
  const sql::TableInfo& info = panel()->view().info;
  EXPECT_EQ(info.origin, readers::TableOrigin(readers::origin::User{}));
  EXPECT_EQ(info.height, 4u);
  EXPECT_EQ(info.width, 1u);
  EXPECT_EQ(info.schema.at_position(0).second.max, engine::Value(engine::TypeId::Int64, std::int64_t(3)));
}

TEST_F(TabPlots, InfoOfATableTakesItsOriginFromTheCatalogue) {
  // The registered frame has 2 rows and the tab's has 10, which tells apart where the origin and
  // the height come from. The lock handle is a temporary and is gone before the action runs.
  registered_.push_back(
      sql::lock_catalogue()->register_frame("numbers", numbers(2), readers::origin::File{"/data/numbers.csv"}));
  // The tab's step says "numbers"; under another registered name the lookup below would not find
  // this entry.
  ASSERT_EQ(registered_[0], "numbers");
  act(AppAction::plain(ActionId::ShowInfo));
  ASSERT_TRUE(panel());
  EXPECT_EQ(panel()->view().info.origin, readers::TableOrigin(readers::origin::File{"/data/numbers.csv"}));
  EXPECT_EQ(panel()->view().info.height, 10u) << "the statistics are the view's";
}

TEST_F(TabPlots, InfoOfAnUnloadedTableDoesNotOpen) {
  auto log = std::make_shared<CallLog>();
  // Nothing is registered under "numbers" here, so there is no origin to show. The fake modal
  // stands in for whatever was open before.
  tab.modal = fake_modal("before", log);
  act(AppAction::plain(ActionId::ShowInfo));
  ASSERT_TRUE(tab.modal);
  EXPECT_EQ(tab.modal->kind(), TabModalKind::ClauseInput) << "the modal stays as it was";
  EXPECT_TRUE(drain().empty()) << "nothing is reported";
}

TEST_F(TabPlots, SetupsOpenOverTheCurrentView) {
  // One row with two numeric columns and one text column: the histogram picker offers all three,
  // the scatter picker just x and y.
  push_view(tab, sql_frame("SELECT 1.5 AS x, 2 AS y, 'a' AS s"), StepDescription{StepKind::Select, "x, y, s"});
  act(AppAction::plain(ActionId::SetupHistogram));
  ASSERT_TRUE(tab.modal);
  ASSERT_EQ(tab.modal->kind(), TabModalKind::HistogramSetup);
  EXPECT_EQ(dynamic_cast<HistogramSetup&>(tab.modal->component()).column_picker()->items,
            (std::vector<std::string>{"x", "y", "s"}));
  // Run with the histogram setup still open, so this also checks that one setup replaces another.
  act(AppAction::plain(ActionId::SetupScatter));
  ASSERT_TRUE(tab.modal);
  ASSERT_EQ(tab.modal->kind(), TabModalKind::ScatterSetup);
  EXPECT_EQ(dynamic_cast<ScatterSetup&>(tab.modal->component()).picker().items, (std::vector<std::string>{"x", "y"}));
  EXPECT_TRUE(drain().empty());
}

TEST_F(TabPlots, ShowHistogramReplacesTheModalWithThePlot) {
  // The log is shared with the fake, so it can still be read after the plot has replaced that
  // modal.
  auto log = std::make_shared<CallLog>();
  tab.modal = fake_modal("setup", log, TabModalKind::HistogramSetup);
  // Ten values in 5 bars with a maximum count of 2 leave exactly 2 in each bar.
  act(AppAction::show_histogram("n", 5));
  ASSERT_TRUE(tab.modal);
  ASSERT_EQ(tab.modal->kind(), TabModalKind::HistogramPlot);
  auto& plot = dynamic_cast<HistogramPlot&>(tab.modal->component());
  EXPECT_EQ(plot.bars().size(), 5u);
  EXPECT_EQ(plot.max_count(), 2u);
  EXPECT_THAT(*log, ::testing::ElementsAre("setup:ShowHistogram")) << "the setup saw the action first";
}

TEST_F(TabPlots, FailingPlotsLeaveTheSetupUnderAnError) {
  auto log = std::make_shared<CallLog>();
  // In turn: an unknown histogram column, an unknown group column and an unknown y column. Each
  // pass sets up a new fake modal.
  for (const AppAction& action : {AppAction::show_histogram("missing", 5), AppAction::show_scatter("n", "s", "nope"),
                                  AppAction::show_scatter("n", "missing", std::nullopt)}) {
    tab.modal = fake_modal("setup", log, TabModalKind::ScatterSetup);
    act(action);
    ASSERT_TRUE(tab.modal);
    EXPECT_EQ(tab.modal->kind(), TabModalKind::ScatterSetup);
    // Draining also empties the queue for the next pass, so the count of 1 belongs to this action
    // alone.
    auto posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id(), ActionId::ShowError);
    EXPECT_THAT(posted[0].as<payload::Text>().text, ::testing::HasSubstr("not found"));
  }
}

TEST_F(TabPlots, ShowScatterOpensThePlotOfTheCurrentView) {
  // The same column serves as x and y; grouping by s splits the rows into "0" and "1", and n gives
  // the x axis its bounds 0 and 9.
  act(AppAction::show_scatter("n", "n", "s"));
  ASSERT_TRUE(tab.modal);
  ASSERT_EQ(tab.modal->kind(), TabModalKind::ScatterPlot);
  const ScatterData& data = dynamic_cast<ScatterPlot&>(tab.modal->component()).data();
  EXPECT_THAT(*data.groups, ::testing::ElementsAre("0", "1"));
  EXPECT_EQ(data.x_bounds, (AxisBounds{0, 9}));
}

}  // namespace
}  // namespace velmor
