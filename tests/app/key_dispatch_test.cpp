// Key dispatch: which single context a key reaches, and the key tables of the schema view, the tab switcher, the
// tab modal, the row inspector, the tab and the start screen.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/run_loop.hpp"
#include "app_test_support.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"
#include "writers/clipboard.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Kind = kit::KeyCode::Kind;
using kit::KeyModifiers;
using testing::ElementsAre;

// Feeds hand-built key events to dispatch_key and checks the App they change or the actions they
// leave behind. press dispatches a key and then applies the queue, so a posted action has taken
// effect before the next check. Tests that call dispatch_key alone either read the posted ids or
// show that the effect needed no action. The queue is shared and not part of App, so the base
// fixture drains it before and after each test. Two derived fixtures start from an open tab
// switcher and from a schema view over registered tables.
kit::KeyEvent ch(char32_t c, std::uint8_t mods = KeyModifiers::NONE) {
  if (c >= U'A' && c <= U'Z') mods |= KeyModifiers::SHIFT;  // as terminals deliver capitals
  return kit::KeyEvent{kit::KeyCode::character(c), mods};
}
kit::KeyEvent key(Kind k, std::uint8_t mods = KeyModifiers::NONE) { return kit::KeyEvent{kit::KeyCode(k), mods}; }

class Keys : public testing::Test {
protected:
  void SetUp() override { drain_queue(); }
  void TearDown() override { drain_queue(); }

  // Presses the key and applies what it posted.
  void press(const kit::KeyEvent& k) {
    dispatch_key(app, k);
    apply(app);
  }
  // Empties the queue as it lists it: none of these actions gets applied, and a second call
  // returns just what was posted since.
  std::vector<ActionId> posted() {
    std::vector<ActionId> ids;
    while (auto a = take_action()) ids.push_back(a->id());
    return ids;
  }

  // Default-built it has no tabs, so a test that does not fill it works on the start screen.
  App app;
};

TEST_F(Keys, APopupSwallowsEveryKeyEvenTheQuitKey) {
  auto log = std::make_shared<CallLog>();
  app = app_with_tabs(1);
  // The fake reports each key as unused, and dispatch must still not offer it to the grid below:
  // Down would otherwise select row 1.
  app.popup = Popup(PopupKind::About, std::make_unique<FakeComponent>("popup", log, /*consumes=*/false));
  dispatch_key(app, ch(U'Q'));
  dispatch_key(app, key(Kind::Down));
  EXPECT_TRUE(app.running);
  // The log says Shift+Q because ch adds SHIFT to a capital letter.
  EXPECT_THAT(*log, ElementsAre("popup:key:Shift+Q", "popup:key:Down"));
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(0));
}

TEST_F(Keys, APasteGoesWhereKeysGoAsOneKeyAndIsDroppedWhereNoInputTakesIt) {
  app = app_with_tabs(1, 10);
  auto dialog = std::make_unique<TextInputDialog>();
  // The popup owns the dialog after the move below, so this pointer is good only until app.popup
  // is reset.
  TextInputDialog* input = dialog.get();
  app.popup = Popup(PopupKind::About, std::move(dialog));
  handle_event(app, kit::PasteEvent{"SELECT 1\nFROM t\n"});
  // The line break between the words becomes a space and the one at the end disappears, so two
  // lines fit a one-line input.
  EXPECT_EQ(input->input.value(), "SELECT 1 FROM t");
  app.popup.reset();
  handle_event(app, kit::PasteEvent{"jjQ:"});  // on the grid: neither moves nor quits nor opens the palette
  EXPECT_TRUE(app.running);
  EXPECT_FALSE(app.popup);
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(0));
}

TEST_F(Keys, QuitKeyQuitsAtOnceFromTheGridButReleasesNeverTrigger) {
  app = app_with_tabs(1);
  auto release = ch(U'Q');
  release.kind = kit::KeyEventKind::Release;
  dispatch_key(app, release);
  EXPECT_TRUE(app.running);
  auto repeat = ch(U'Q');
  // A held key arrives as Repeat and counts like a press; the Release above does not.
  repeat.kind = kit::KeyEventKind::Repeat;
  dispatch_key(app, repeat);
  // No apply has run, so dispatch_key itself cleared running.
  EXPECT_FALSE(app.running);
}

TEST_F(Keys, QuitKeyWorksOnTheStartScreenTheSwitcherAndTheSchemaView) {
  // 0 is the start screen, 1 the tab switcher and 2 the schema view; each gets its own App because
  // the key ends it.
  for (int where = 0; where < 3; ++where) {
    App a;
    if (where == 1) open_switcher(a);
    if (where == 2) a.schema_view = fresh_schema_view();
    dispatch_key(a, ch(U'Q'));
    EXPECT_FALSE(a.running) << where;
  }
}

TEST_F(Keys, OnTheStartScreenQPostsQuitAndTOpensAnEmptySwitcher) {
  press(ch(U'q'));
  EXPECT_FALSE(app.running);
  App b;
  // No apply follows, so the dispatch itself opens the switcher rather than a queued action.
  dispatch_key(b, ch(U't'));
  ASSERT_TRUE(b.tab_switcher);
  EXPECT_TRUE(b.tab_switcher->titles.empty());
}

TEST_F(Keys, QPopsAPushedViewThenClosesTheTabThenQuits) {
  // Each q undoes one level: the pushed views go from 2 to 1 to 0, the third press closes the tab,
  // and the fourth, now on the start screen, ends the program.
  app = app_with_tabs(1, 10);
  push_view(app.tabs[0], numbers(4), StepDescription{StepKind::Filter, "n < 4"});
  push_view(app.tabs[0], numbers(2), StepDescription{StepKind::Filter, "n < 2"});
  press(ch(U'q'));
  EXPECT_EQ(app.tabs[0].pushed.size(), 1u);
  press(ch(U'q'));
  EXPECT_TRUE(app.tabs[0].pushed.empty());
  press(ch(U'q'));
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_TRUE(app.running);
  press(ch(U'q'));
  EXPECT_FALSE(app.running);
}

TEST_F(Keys, NavigationMovesTheSelectionAndTabKeysMoveBetweenTabs) {
  app = app_with_tabs(3, 10);
  press(key(Kind::Down));
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(1));
  press(key(Kind::Right, KeyModifiers::SHIFT));
  press(ch(U'L'));
  press(ch(U'L'));
  // Shift+Right goes from 0 to 1 and the first L to 2; the second L stays there, as the last tab
  // does not wrap to the first.
  EXPECT_EQ(app.selected_tab, 2u);
  press(ch(U'H'));
  EXPECT_EQ(app.selected_tab, 1u);
  press(key(Kind::Left, KeyModifiers::SHIFT));
  press(key(Kind::Left, KeyModifiers::SHIFT));
  // The first Shift+Left goes from 1 to 0 and the second stays at 0.
  EXPECT_EQ(app.selected_tab, 0u);
}

TEST_F(Keys, RandomRowOnAOneRowViewIsRowZeroAndOnAnEmptyViewNothing) {
  app = app_with_tabs(2, 1);
  app.tabs[1] = new_tab(numbers(0), StepDescription{StepKind::Table, "empty"});
  // Clearing the selection shows that R sets it; with one row the draw can only give 0.
  current_view(app.tabs[0]).selected_row.reset();
  press(ch(U'R'));
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(0));
  app.selected_tab = 1;
  press(ch(U'R'));
  EXPECT_EQ(current_view(app.tabs[1]).selected_row, std::optional<std::size_t>(0));
}

TEST_F(Keys, EnterOpensTheInspectorWhichTakesItsKeysAndLetsTheOthersThrough) {
  app = app_with_tabs(1, 10);
  press(key(Kind::Enter));
  Tab& tab = app.tabs[0];
  ASSERT_EQ(tab.inspector.state, RowInspector::State::OpenOnRow);
  EXPECT_EQ(tab.inspector.row, 0u);
  // Set by hand, as nothing is drawn in this test. Three J presses then stop at 2.
  tab.inspector.max_scroll = 2;
  press(ch(U'J'));
  press(ch(U'J'));
  press(ch(U'J'));
  EXPECT_EQ(tab.inspector.scroll, 2u);
  press(key(Kind::Up, KeyModifiers::SHIFT));
  EXPECT_EQ(tab.inspector.scroll, 1u);
  press(ch(U'f'));
  EXPECT_EQ(tab.inspector.format, InspectorFormat::Yaml);
  // The scroll was 1 before f: another format is another text, so it is shown from its top.
  EXPECT_EQ(tab.inspector.scroll, 0u);
  // Navigation still works under the inspector, which follows the selection.
  dispatch_key(app, key(Kind::Down));
  // The inspector takes over the new selection at the sync, not at the key press, so the test
  // calls it in place of a draw.
  sync_inspector(tab);
  EXPECT_EQ(tab.inspector.row, 1u);
  dispatch_key(app, ch(U'q'));
  // The inspector gets q before the tab does, so the key asks to close the inspector and not the
  // tab.
  EXPECT_THAT(posted(), ElementsAre(ActionId::CloseRowInspector));
}

TEST_F(Keys, CopyPutsTheRowTextOnTheClipboardWithAStatus) {
  app = app_with_tabs(1, 3);
  (void)writers::take_pending_terminal_output();
  press(key(Kind::Enter));
  press(key(Kind::Down));
  sync_inspector(app.tabs[0]);  // as the next frame's draw does
  press(ch(U'f'));
  dispatch_key(app, ch(U'c'));
  auto action = take_action();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->id(), ActionId::ShowStatus);
  // The message counts rows from 1: one Down selects index 1, which is Row #2.
  EXPECT_EQ(action->as<payload::Text>().text, "Row #2 copied to clipboard");
  EXPECT_TRUE(posted().empty());
  // The f press chose the Yaml form, and index 1 of numbers(3) holds 1, hence this text. The copy
  // is left as pending terminal output, which the test takes instead of a terminal.
  EXPECT_EQ(writers::take_pending_terminal_output(), writers::clipboard_sequence("\"n\": 1"));
}

TEST_F(Keys, ACopyWithoutARowCopiesNothing) {
  app = app_with_tabs(1, 0);
  (void)writers::take_pending_terminal_output();
  press(key(Kind::Enter));
  dispatch_key(app, ch(U'c'));
  // The tab has no rows, so there is nothing to copy, and no status may claim that a row was
  // copied.
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(writers::take_pending_terminal_output(), "");
}

TEST_F(Keys, EveryKeyStopsAtATabModal) {
  auto log = std::make_shared<CallLog>();
  app = app_with_tabs(1, 10);
  app.tabs[0].modal = fake_modal("clause", log);
  dispatch_key(app, key(Kind::Down));
  dispatch_key(app, ch(U'q'));
  EXPECT_THAT(*log, ElementsAre("clause:key:Down", "clause:key:q"));
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(0));
  EXPECT_EQ(app.tabs.size(), 1u);
}

TEST_F(Keys, ASearchBarPassesWhatItDoesNotUseToTheNavigationOnly) {
  auto log = std::make_shared<CallLog>();
  app = app_with_tabs(1, 10);
  open_search_with(app.tabs[0], std::make_unique<FakeSearchBar>(false, "", log));
  dispatch_key(app, ch(U'x'));          // typed into the bar
  dispatch_key(app, ch(U'j'));          // not used by the bar: a row down
  dispatch_key(app, key(Kind::Enter));  // not used, not a navigation key: the tab keys never see it
  EXPECT_EQ(current_view(app.tabs[0]).selected_row, std::optional<std::size_t>(1));
  EXPECT_FALSE(app.tabs[0].inspector.is_open());
  // The bar is offered each key first, whether it uses it or not, so x, j and Enter make three
  // entries.
  EXPECT_EQ(log->size(), 3u);
}

TEST_F(Keys, TheScatterPlotClosesOnQOrEscAndHasNoOtherKeys) {
  auto log = std::make_shared<CallLog>();
  app = app_with_tabs(1);
  app.tabs[0].modal = fake_modal("plot", log, TabModalKind::ScatterPlot);
  dispatch_key(app, key(Kind::Down));
  EXPECT_TRUE(posted().empty());
  dispatch_key(app, key(Kind::Esc));
  // posted() drops the action without applying it, so the plot is still open for the q that
  // follows.
  EXPECT_THAT(posted(), ElementsAre(ActionId::CloseTabModal));
  dispatch_key(app, ch(U'q'));
  EXPECT_THAT(posted(), ElementsAre(ActionId::CloseTabModal));
  // Dispatch handles this kind of modal itself: the component saw none of the three keys, unlike
  // the clause modal, which gets them all.
  EXPECT_TRUE(log->empty());
}

TEST_F(Keys, LayoutToggleNeedsTheWidthOfEveryColumn) {
  app = App();
  app.tabs.push_back(new_tab(sql_frame("SELECT 1 AS a, 2 AS b, 3 AS c"), StepDescription{StepKind::Table, "abc"}));
  TableView& view = current_view(app.tabs[0]);
  view.available_width = 6;  // 3 columns need 3 + 2 * 2 = 7
  press(ch(U'e'));
  EXPECT_FALSE(view.layout.is_fit());
  view.available_width = 7;
  press(ch(U'e'));
  // The exact width is enough: 6 was refused and 7 is accepted.
  EXPECT_TRUE(view.layout.is_fit());
  press(ch(U'e'));
  EXPECT_EQ(view.layout, ColumnLayout::scroll(0));
}

// The switcher over tabs a, b, c with b selected.
class Switcher : public Keys {
protected:
  void SetUp() override {
    // The queue must be empty before the press below, whose apply would also run anything left
    // over.
    Keys::SetUp();
    for (const char* name : {"a", "b", "c"})
      app.tabs.push_back(new_tab(numbers(2), StepDescription{StepKind::Table, name}));
    app.selected_tab = 1;
    press(ch(U't'));
    // A failed assertion in SetUp skips the test body, which dereferences the switcher without
    // checking.
    ASSERT_TRUE(app.tab_switcher);
  }
};

TEST_F(Switcher, OpensOnTheSelectedTabAndMovesTheSelectionWithTheHighlight) {
  EXPECT_EQ(app.tab_switcher->titles, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(app.tab_switcher->highlight.selected, std::optional<std::size_t>(1));
  press(key(Kind::Down));
  // The selected tab follows the highlight at once, before Enter confirms it.
  EXPECT_EQ(app.selected_tab, 2u);
  press(ch(U'j'));
  EXPECT_EQ(app.selected_tab, 2u);  // not below the last
  press(ch(U'g'));
  EXPECT_EQ(app.selected_tab, 0u);
  press(ch(U'G'));
  EXPECT_EQ(app.selected_tab, 2u);
  press(ch(U'k', KeyModifiers::CONTROL) /* not bound */);
  press(ch(U'p', KeyModifiers::CONTROL));
  // One step up from 2. Had Ctrl+k counted as a plain k, this would be 0.
  EXPECT_EQ(app.selected_tab, 1u);
}

TEST_F(Switcher, EscGoesBackToTheTabSelectedBeforeAndEnterKeepsTheNewOne) {
  press(key(Kind::Down));
  press(key(Kind::Esc));
  EXPECT_FALSE(app.tab_switcher);
  // Down had already moved the selection to 2, so Esc must restore the index remembered at
  // opening, 1.
  EXPECT_EQ(app.selected_tab, 1u);
  press(ch(U't'));
  press(key(Kind::Up));
  press(key(Kind::Enter));
  EXPECT_FALSE(app.tab_switcher);
  EXPECT_EQ(app.selected_tab, 0u);
}

TEST_F(Switcher, BackspaceClosesTheSelectedTabThroughAnActionAndDeleteAtOnce) {
  press(key(Kind::Backspace));
  EXPECT_EQ(tab_names(app), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(app.tab_switcher->titles, (std::vector<std::string>{"a", "c"}));
  // The index stays at 1 while the tabs close up, so the highlight passes from b to c.
  EXPECT_EQ(app.tab_switcher->highlight.selected, std::optional<std::size_t>(1));

  dispatch_key(app, key(Kind::Delete));  // posts nothing
  EXPECT_TRUE(posted().empty());
  EXPECT_EQ(tab_names(app), (std::vector<std::string>{"a"}));
  EXPECT_EQ(app.tab_switcher->titles, (std::vector<std::string>{"a"}));
  // Closing c leaves no index 1, so the highlight falls back to the last tab there is.
  EXPECT_EQ(app.tab_switcher->highlight.selected, std::optional<std::size_t>(0));

  app.selected_tab = 0;
  press(key(Kind::Delete));
  EXPECT_TRUE(app.tabs.empty());
  ASSERT_TRUE(app.tab_switcher) << "the switcher stays open beside the start screen";
  EXPECT_TRUE(app.tab_switcher->titles.empty());
}

// The schema view over tables registered for the test.
class SchemaKeys : public Keys {
protected:
  void SetUp() override {
    Keys::SetUp();
    auto catalogue = sql::lock_catalogue();
    // The tests below check positions and counts, which any other registered table would shift.
    ASSERT_TRUE(catalogue->tables().empty()) << "the catalogue belongs to these tests alone";
    // The returned names are kept because TearDown unregisters by them. The tables have 2 and 3
    // rows, so a height tells which one is shown.
    first_ = catalogue->register_frame("first", numbers(2), readers::origin::User{});
    // The quote in the name shows up a place that puts it into SQL without escaping it.
    second_ = catalogue->register_frame("se\"cond", numbers(3), readers::origin::User{});
    app.schema_view = fresh_schema_view();
  }
  void TearDown() override {
    auto catalogue = sql::lock_catalogue();
    // A test may have unloaded one or both tables already, so these names can be gone by now.
    catalogue->unregister_table(first_);
    catalogue->unregister_table(second_);
    Keys::TearDown();
  }
  std::string first_, second_;
};

TEST_F(SchemaKeys, MovesClampAtTheEnds) {
  auto& list = app.schema_view->tables;
  press(key(Kind::Down));
  press(ch(U'j'));
  // With two tables index 1 is the last, and the second move down stays on it.
  EXPECT_EQ(list.selected, std::optional<std::size_t>(1));
  press(key(Kind::Home));
  EXPECT_EQ(list.selected, std::optional<std::size_t>(0));
  press(key(Kind::Up));
  EXPECT_EQ(list.selected, std::optional<std::size_t>(0));
  list.select(std::nullopt);
  press(ch(U'k'));
  EXPECT_EQ(list.selected, std::optional<std::size_t>(1)) << "with no highlight, up goes to the last";
  list.select(std::nullopt);
  press(ch(U'n', KeyModifiers::CONTROL));
  EXPECT_EQ(list.selected, std::optional<std::size_t>(0)) << "with no highlight, down goes to the first";
}

TEST_F(SchemaKeys, EnterOpensTheHighlightedTableAndHidesTheView) {
  press(key(Kind::End));
  press(key(Kind::Enter));
  EXPECT_FALSE(app.schema_view);
  ASSERT_EQ(app.tabs.size(), 1u);
  // The step carries the name as registered, with its single quote and no SQL escaping.
  EXPECT_EQ(app.tabs[0].base_step, (StepDescription{StepKind::Table, "se\"cond"}));
  EXPECT_EQ(app.tabs[0].base.frame.height(), 3u);
}

TEST_F(SchemaKeys, EnterOnATableThatIsGoneKeepsTheViewSilently) {
  // Position 5 is past the two tables, like a highlight left over from a longer list.
  app.schema_view->tables.select(5);
  press(key(Kind::Enter));
  EXPECT_TRUE(app.schema_view);
  EXPECT_TRUE(app.tabs.empty());
  EXPECT_FALSE(app.popup);
}

TEST_F(SchemaKeys, BackspaceUnloadsTheHighlightedTable) {
  press(key(Kind::Backspace));
  // Locked only after the press, which needs the catalogue itself to unload the table.
  auto catalogue = sql::lock_catalogue();
  ASSERT_EQ(catalogue->tables().size(), 1u);
  EXPECT_EQ(catalogue->tables().at_position(0).first, "se\"cond");
}

TEST_F(SchemaKeys, DetailsScrollOnlyWhileDetailsAreShown) {
  press(ch(U'J'));
  EXPECT_FALSE(app.schema_view->info);
  app.schema_view->info = TableInfoView{};
  press(ch(U'J'));
  // Built directly, because ch would add SHIFT to the capital.
  press(kit::KeyEvent{kit::KeyCode::character(U'J'), KeyModifiers::CONTROL});  // any modifiers
  EXPECT_EQ(app.schema_view->info->scroll, 2u);
  press(key(Kind::Up, KeyModifiers::SHIFT));
  EXPECT_EQ(app.schema_view->info->scroll, 1u);
}

TEST_F(SchemaKeys, BackspaceThenTheNextTablesInformationIsShown) {
  kit::Buffer buf(kit::Rect(0, 0, 100, 20));
  auto draw = [&] {
    kit::Frame frame(buf, buf.area());
    render_schema_view(*app.schema_view, buf.area(), frame, false);
  };
  // Drawing, not a key, fills in the information, so the checks on a new table follow a draw.
  draw();
  ASSERT_TRUE(app.schema_view->info);
  EXPECT_EQ(app.schema_view->info->info.height, 2u);
  press(key(Kind::Backspace));
  EXPECT_EQ(app.schema_view->tables.selected, std::optional<std::size_t>(0)) << "the index stays";
  draw();
  EXPECT_EQ(app.schema_view->info->info.height, 3u) << "the table now at that position";
  press(key(Kind::Backspace));
  draw();
  // With no table left the drawing keeps the old information, so 3 is still the height of the
  // table just unloaded.
  EXPECT_EQ(app.schema_view->info->info.height, 3u) << "nothing left to show anew";
  press(key(Kind::Down));
  press(key(Kind::Backspace));  // nothing registered: nothing happens
  EXPECT_TRUE(app.schema_view);
}

TEST_F(SchemaKeys, ShiftJScrollsOnlyColumnsThatDoNotFit) {
  kit::Buffer buf(kit::Rect(0, 0, 100, 20));
  kit::Frame frame(buf, buf.area());
  render_schema_view(*app.schema_view, buf.area(), frame, false);
  for (int i = 0; i < 3; ++i) press(ch(U'J', KeyModifiers::SHIFT));
  // The keys do not know how many columns fit, so the scroll counts up freely until the next
  // drawing limits it.
  EXPECT_EQ(app.schema_view->info->scroll, 3u);
  render_schema_view(*app.schema_view, buf.area(), frame, false);
  EXPECT_EQ(app.schema_view->info->scroll, 0u) << "one column fits: the drawing takes the scroll back";
}

TEST_F(SchemaKeys, EscAndQHideTheView) {
  press(key(Kind::Esc));
  EXPECT_FALSE(app.schema_view);
  app.schema_view = fresh_schema_view();
  press(ch(U'q'));
  EXPECT_FALSE(app.schema_view);
  // The view uses up the q; passed on to the start screen behind it, the key would quit.
  EXPECT_TRUE(app.running);
}

}  // namespace
}  // namespace velmor
