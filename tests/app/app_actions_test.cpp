// Applying actions: their order, posting from inside a handler, and the index rules of tab management.

#include "app/app_actions.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_test_support.hpp"
#include "config/settings.hpp"
#include "support/case_printer.hpp"
#include "support/temporary_home.hpp"
#include "tui/popups/error.hpp"
#include "tui/tabs_view.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using testing::ElementsAre;

// The action queue is shared by the whole process, so it is emptied on both sides of a test:
// before, against leftovers of other tests, and after, so that a test that stops at a failed
// assertion does not pass its actions on.
class AppActions : public testing::Test {
protected:
  void SetUp() override { drain_queue(); }
  void TearDown() override { drain_queue(); }
};

TEST_F(AppActions, PopupThenSelectedTabModalSeeEveryActionInPostingOrder) {
  // The fakes write "name:Action" to one shared log, which makes the order between them visible.
  // Tab 0 also has a modal, "other"; its absence from the log shows that a modal outside the
  // selected tab is not asked.
  auto log = std::make_shared<CallLog>();
  App app = app_with_tabs(2);
  app.selected_tab = 1;
  app.popup = fake_popup("popup", log);
  app.tabs[0].modal = fake_modal("other", log);
  app.tabs[1].modal = fake_modal("modal", log);
  post_action(AppAction::show_status("hello"));
  post_action(AppAction::plain(ActionId::ShowFilter));
  apply(app);
  // The pairs show that an action goes through popup and modal before the next one is taken, not
  // all actions through the popup first.
  EXPECT_THAT(*log, ElementsAre("popup:ShowStatus", "modal:ShowStatus", "popup:ShowFilter", "modal:ShowFilter"));
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "hello");
}

TEST_F(AppActions, ActionsPostedWhileApplyingJoinTheSameDrainAfterTheQueuedOnes) {
  auto log = std::make_shared<CallLog>();
  App app;
  app.popup = fake_popup("popup", log);
  // The handler also sees the action it posts itself. The check for the text "first" stops it
  // there; without it each "posted inside" would post another and apply would not return.
  static_cast<FakeComponent&>(app.popup->component()).on_action_posts = [](const AppAction& a) {
    if (a.id() == ActionId::ShowStatus && a.as<payload::Text>().text == "first")
      post_action(AppAction::show_status("posted inside"));
  };
  post_action(AppAction::show_status("first"));
  post_action(AppAction::select_tab(0));
  apply(app);
  // The queue holds ShowStatus "first" and SelectTab when the handler posts, so the new ShowStatus
  // goes behind SelectTab and is the third action of the same drain. Its text therefore is the one
  // that remains in the status.
  EXPECT_THAT(*log, ElementsAre("popup:ShowStatus", "popup:SelectTab", "popup:ShowStatus"));
  EXPECT_EQ(app.status->text, "posted inside");
  EXPECT_FALSE(take_action());
}

TEST_F(AppActions, ClosePopupIsNotShownToThePopupItCloses) {
  auto log = std::make_shared<CallLog>();
  App app;
  app.popup = fake_popup("popup", log);
  post_action(AppAction::plain(ActionId::ClosePopup));
  apply(app);
  EXPECT_FALSE(app.popup);
  // The popup is removed before the action would be offered to it, so a popup cannot use its own
  // ClosePopup as a signal to clean up. Tab modals follow the opposite order, as the next test
  // shows.
  EXPECT_TRUE(log->empty());
}

TEST_F(AppActions, AModalSeesTheCloseTabModalThatRemovesIt) {
  auto log = std::make_shared<CallLog>();
  App app = app_with_tabs(1);
  app.tabs[0].modal = fake_modal("modal", log);
  post_action(AppAction::plain(ActionId::CloseTabModal));
  apply(app);
  // The modal is offered the action first and removed afterwards, so it can still react to its own
  // closing.
  EXPECT_THAT(*log, ElementsAre("modal:CloseTabModal"));
  EXPECT_FALSE(app.tabs[0].modal);
}

TEST_F(AppActions, QuitAppLetsTheRestOfTheDrainApply) {
  App app;
  // QuitApp only clears the running flag. Actions queued behind it are still applied, so whatever
  // is posted together with it takes effect before the program ends.
  post_action(AppAction::plain(ActionId::QuitApp));
  post_action(AppAction::show_status("after quit"));
  apply(app);
  EXPECT_FALSE(app.running);
  ASSERT_TRUE(app.status);
  EXPECT_EQ(app.status->text, "after quit");
}

TEST_F(AppActions, SchemaViewShownFreshAndHidden) {
  App app;
  post_action(AppAction::plain(ActionId::ShowSchema));
  apply(app);
  ASSERT_TRUE(app.schema_view);
  EXPECT_EQ(app.schema_view->tables.selected, std::optional<std::size_t>(0));
  // Changes the view by hand, so that the second ShowSchema has something to undo: the selection
  // must return from 4 to 0 and the table information must go. Showing the schema builds a new
  // view even when one is already open.
  app.schema_view->tables.select(4);
  app.schema_view->info = TableInfoView{};
  post_action(AppAction::plain(ActionId::ShowSchema));
  apply(app);
  EXPECT_EQ(app.schema_view->tables.selected, std::optional<std::size_t>(0));
  EXPECT_FALSE(app.schema_view->info);
  post_action(AppAction::plain(ActionId::HideSchema));
  apply(app);
  EXPECT_FALSE(app.schema_view);
}

// Tab management: tabs t0, t1, t2 ... before, the selected index before, one
// action; the tabs and index after.
struct TabCase {
  const char* name;
  std::size_t tabs;
  std::size_t selected;
  std::function<AppAction()> action;  // made when the test runs, not at registration
  std::vector<std::string> names_after;
  std::size_t selected_after;
};

using velmor::testing_support::PrintTo;

// Derives from AppActions to get the emptied queue around each case as well as the parameter.
class TabManagement : public AppActions, public testing::WithParamInterface<TabCase> {};

TEST_P(TabManagement, IndexRules) {
  const TabCase& c = GetParam();
  App app = app_with_tabs(c.tabs);
  // Set directly and not by an action, so that a case can start from an index past the end, such
  // as 4 with two tabs.
  app.selected_tab = c.selected;
  post_action(c.action());
  apply(app);
  EXPECT_EQ(tab_names(app), c.names_after);
  EXPECT_EQ(app.selected_tab, c.selected_after);
}

using V = std::vector<std::string>;
// The two ways to close a tab treat the index differently. CloseCurrentTab removes the tab and
// leaves the index alone: with three tabs and index 2 it stays 2, one past the new end. close_tab
// corrects it: closing 1 while 2 is selected gives 1, so t2 stays selected; closing the selected 2
// gives 1, the new last; closing the only tab gives 0. An invalid index removes nothing in either
// case, and select_tab stores what it is given. Opening a tab selects the one appended.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabManagement,
    testing::Values(TabCase{"select_beyond_the_last_is_kept_unchecked", 2, 0, [] { return AppAction::select_tab(5); },
                            V{"t0", "t1"}, 5},
                    TabCase{"close_current_middle", 3, 1, [] { return AppAction::plain(ActionId::CloseCurrentTab); },
                            V{"t0", "t2"}, 1},
                    TabCase{"close_current_last_leaves_the_index_past_the_end", 3, 2,
                            [] { return AppAction::plain(ActionId::CloseCurrentTab); }, V{"t0", "t1"}, 2},
                    TabCase{"close_current_without_a_valid_index_removes_nothing", 2, 4,
                            [] { return AppAction::plain(ActionId::CloseCurrentTab); }, V{"t0", "t1"}, 4},
                    TabCase{"close_before_the_selected_keeps_it_selected", 3, 2, [] { return AppAction::close_tab(1); },
                            V{"t0", "t2"}, 1},
                    TabCase{"close_after_the_selected", 3, 0, [] { return AppAction::close_tab(2); }, V{"t0", "t1"}, 0},
                    TabCase{"close_the_selected_last_selects_the_new_last", 3, 2,
                            [] { return AppAction::close_tab(2); }, V{"t0", "t1"}, 1},
                    TabCase{"close_the_only_tab", 1, 0, [] { return AppAction::close_tab(0); }, V{}, 0},
                    TabCase{"close_out_of_range_does_nothing", 2, 1, [] { return AppAction::close_tab(2); },
                            V{"t0", "t1"}, 1},
                    TabCase{"open_table_tab_appends_and_selects", 2, 0,
                            [] { return AppAction::open_table_tab("new", numbers(1)); }, V{"t0", "t1", "new"}, 2},
                    TabCase{"open_query_tab_appends_and_selects", 1, 0,
                            [] { return AppAction::open_query_tab("SELECT 1", numbers(1)); }, V{"t0", "SELECT 1"}, 1}),
    [](const auto& c) { return std::string(c.param.name); });

TEST_F(AppActions, OpenQueryTabHasAQueryStep) {
  App app;
  post_action(AppAction::open_query_tab("SELECT 42", numbers(2)));
  apply(app);
  ASSERT_EQ(app.tabs.size(), 1u);
  // The query text serves as the text of the base step, which is also what tab_names reads as the
  // name of the tab.
  EXPECT_EQ(app.tabs[0].base_step, (StepDescription{StepKind::Query, "SELECT 42"}));
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(0));
}

TEST_F(AppActions, TheTabsViewClampsAnIndexPastTheEnd) {
  App app = app_with_tabs(2);
  post_action(AppAction::select_tab(7));
  apply(app);
  // Between applying and drawing the index may point past the end, so code that looks up the
  // selected tab must be ready for a null pointer.
  EXPECT_EQ(selected_tab(app), nullptr);
  kit::Buffer buffer(kit::Rect(0, 0, 40, 10));
  kit::Frame frame(buffer, buffer.area());
  // Drawing is what repairs the index: 7 with two tabs becomes 1. Without tabs there is no last
  // index, and 3 becomes 0.
  render_tabs_view(app, frame.area(), frame, false);
  EXPECT_EQ(app.selected_tab, 1u);
  App empty;
  empty.selected_tab = 3;
  render_tabs_view(empty, frame.area(), frame, false);
  EXPECT_EQ(empty.selected_tab, 0u);
}

TEST_F(AppActions, SwitcherFollowsSelectionAndIsRefreshedOnCloseButNotOnOpen) {
  App app = app_with_tabs(3);
  app.selected_tab = 1;
  // The switcher holds its own list of titles, taken when it is opened, so it can differ from the
  // tabs of the App while it is shown.
  open_switcher(app);
  post_action(AppAction::select_tab(2));
  apply(app);
  EXPECT_EQ(app.tab_switcher->highlight.selected, std::optional<std::size_t>(2));

  post_action(AppAction::open_table_tab("late", numbers(1)));
  apply(app);
  EXPECT_EQ(app.tab_switcher->titles, (V{"t0", "t1", "t2"}));  // the list is not rebuilt on opening
  EXPECT_EQ(app.selected_tab, 3u);

  // Index 3 is the tab "late", which the open switcher never listed, so the list rebuilt from the
  // remaining tabs has the same three titles as before. The index itself stays 3 after
  // CloseCurrentTab, which is why the highlight needs a limit of its own.
  post_action(AppAction::plain(ActionId::CloseCurrentTab));
  apply(app);
  EXPECT_EQ(app.tab_switcher->titles, (V{"t0", "t1", "t2"}));
  EXPECT_EQ(app.tab_switcher->highlight.selected,
            std::optional<std::size_t>(2));  // min(selected 3, last 2)

  post_action(AppAction::plain(ActionId::CloseTabSwitcher));
  apply(app);
  EXPECT_FALSE(app.tab_switcher);
}

TEST_F(AppActions, TabLevelActionsReachOnlyTheSelectedTab) {
  App app = app_with_tabs(2, 10);
  app.selected_tab = 1;
  // Row 4 is selected in the base view of ten rows, before the push. The pushed view has five
  // rows, 0 to 4, so the row still exists there and can be carried over.
  post_action(AppAction::select_row(4));
  post_action(AppAction::push_view(numbers(5), StepDescription{StepKind::Filter, "n < 5"}));
  apply(app);
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(0));
  ASSERT_EQ(app.tabs[1].pushed.size(), 1u);
  EXPECT_EQ(current_step(app.tabs[1]), (StepDescription{StepKind::Filter, "n < 5"}));
  EXPECT_EQ(current_view(app.tabs[1]).frame.height(), 5u);
  EXPECT_EQ(current_view(app.tabs[1]).selected_row,
            std::optional<std::size_t>(4));  // kept from the view below

  post_action(AppAction::select_row(99));
  apply(app);
  EXPECT_EQ(current_view(app.tabs[1]).selected_row,
            std::optional<std::size_t>(4));  // clamped to the last row

  // Each view keeps its own selection. Popping uncovers the base view with the row 4 it was given
  // before the push.
  post_action(AppAction::plain(ActionId::PopView));
  apply(app);
  EXPECT_TRUE(app.tabs[1].pushed.empty());
  EXPECT_EQ(current_view(app.tabs[1]).selected_row, std::optional<std::size_t>(4));
}

TEST_F(AppActions, SelectRowOnAnEmptyViewOnlyResyncsTheInspector) {
  App app = app_with_tabs(1, 0);
  open_inspector(app.tabs[0]);
  // Cleared by hand, so that the test does not depend on what a new tab selects on a frame without
  // rows.
  current_view(app.tabs[0]).selected_row.reset();
  // With no rows there is no last row to limit 3 to, so the selection must stay empty instead of
  // becoming 0. The open inspector is still brought in line and ends in the state for having no
  // row.
  post_action(AppAction::select_row(3));
  apply(app);
  EXPECT_FALSE(current_view(app.tabs[0]).selected_row);
  EXPECT_EQ(app.tabs[0].inspector.state, RowInspector::State::OpenWithoutRow);

  post_action(AppAction::plain(ActionId::CloseRowInspector));
  apply(app);
  EXPECT_FALSE(app.tabs[0].inspector.is_open());
  // Closing drops the frame along with the state, so a closed inspector holds on to no data.
  EXPECT_FALSE(app.tabs[0].inspector.frame);
}

// The kind is tested before the cast, because static_cast checks nothing and is valid only if the
// component really is an ErrorPopup. The fixed text for other cases lets a comparison fail with a
// readable message instead of a crash.
std::string error_text(const App& app) {
  if (!app.popup || app.popup->kind() != PopupKind::Error) return "(no error popup)";
  return static_cast<const ErrorPopup&>(app.popup->component()).message();
}

TEST_F(AppActions, ClosePopupThenShowErrorPostedTogetherLeaveTheErrorPopupOpen) {
  auto log = std::make_shared<CallLog>();
  App app;
  app.popup = fake_popup("palette", log, PopupKind::CommandPalette);
  // The order matters: ClosePopup takes away the palette and ShowError then opens its own popup.
  // Posted the other way round, ClosePopup would meet the error popup instead.
  post_action(AppAction::plain(ActionId::ClosePopup));
  post_action(AppAction::show_error("query failed"));
  apply(app);
  EXPECT_EQ(error_text(app), "query failed");
}

TEST_F(AppActions, ShowErrorReplacesAnImportWizard) {
  auto log = std::make_shared<CallLog>();
  App app;
  app.popup = fake_popup("wizard", log, PopupKind::ImportCsv);
  // An error does not wait for the open popup to finish. It takes its place at once, and whatever
  // the wizard held is lost.
  post_action(AppAction::show_error("cannot read data.csv"));
  apply(app);
  EXPECT_EQ(error_text(app), "cannot read data.csv");
  EXPECT_THAT(*log, testing::IsEmpty()) << "the replaced wizard sees no action after it is gone";
}

// The override has to call the base set-up itself, or the temporary home would not be prepared.
// These tests do not inherit from AppActions, so the queue is emptied here too.
class ReloadSettings : public testing_support::TemporaryHome {
protected:
  void SetUp() override {
    TemporaryHome::SetUp();
    drain_queue();
  }
};

TEST_F(ReloadSettings, AMissingFileShowsTheErrorAndChangesNothing) {
  App app;
  // The setting is read through a free function and not from the App, so its value before the
  // reload is kept for the comparison.
  bool row_numbers = show_table_row_numbers();
  post_action(AppAction::plain(ActionId::ReloadSettings));
  apply(app);
  EXPECT_THAT(error_text(app), testing::HasSubstr("No such file or directory"));
  EXPECT_EQ(show_table_row_numbers(), row_numbers);
}

TEST_F(ReloadSettings, AnUnknownThemeShowsTheReadersErrorAndChangesNothing) {
  std::filesystem::create_directories(config_dir());
  // The second key is valid on its own and would turn row numbers off. That the setting keeps its
  // value shows that a file with one bad key is refused as a whole. The stream is a temporary, so
  // the file is flushed and closed at the end of this statement, before the reload reads it.
  std::ofstream(config_dir() / "config.toml") << "theme = \"nope\"\nshow_table_row_numbers = false\n";
  App app;
  ThemeKind before = current_theme().kind();
  bool row_numbers = show_table_row_numbers();
  post_action(AppAction::plain(ActionId::ReloadSettings));
  apply(app);
  EXPECT_THAT(error_text(app), testing::HasSubstr("Matching variant not found"));
  EXPECT_EQ(current_theme().kind(), before);
  EXPECT_EQ(show_table_row_numbers(), row_numbers);
}

TEST_F(ReloadSettings, AGoodFileReplacesTheSettings) {
  std::filesystem::create_directories(config_dir());
  bool row_numbers = show_table_row_numbers();
  // Writes the opposite of the current value, so that the reload makes a visible change whichever
  // value the process started with.
  std::ofstream(config_dir() / "config.toml")
      << (row_numbers ? "show_table_row_numbers = false\n" : "show_table_row_numbers = true\n");
  App app;
  post_action(AppAction::plain(ActionId::ReloadSettings));
  apply(app);
  EXPECT_FALSE(app.popup);
  EXPECT_EQ(show_table_row_numbers(), !row_numbers);
  // The setting belongs to the process and outlives the App, so it is put back for the tests that
  // follow.
  set_show_table_row_numbers(row_numbers);
}

}  // namespace
}  // namespace velmor
