/*
 * Covers the inputs that open over a tab to go to a line and to register the tab's frame under a
 * name. Neither is handed the tab: they answer keys by posting actions. Going to a line posts a
 * SelectRow for the keys the input takes and a close at the end; registering posts one message and
 * then the close. Tests therefore drain the shared action queue, and the GoToLineOnATab tests
 * apply what was posted to a real tab. Registered names live in the process-wide catalogue, so the
 * order of the naming cases matters.
 */
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "misc/sql/catalogue.hpp"
#include "support/catalogue_tables.hpp"
#include "support/frames.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "tui/modal_kinds.hpp"
#include "tui/popups/tab_inputs/go_to_line.hpp"
#include "tui/popups/tab_inputs/register_popup.hpp"
#include "tui/tabs.hpp"
#include "tui/tabs_actions.hpp"
#include "tui/tabs_keys.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

// Picks the row indices in posting order and ignores other actions, such as the close, which the
// tests check separately.
std::vector<std::size_t> selected_rows(std::vector<AppAction> posted) {
  std::vector<std::size_t> rows;
  for (const AppAction& a : posted)
    if (a.id() == ActionId::SelectRow) rows.push_back(a.as<payload::Index>().index);
  return rows;
}

TEST(GoToLineRow, TheTextIsARowNumberOrTheFirstRow) {
  struct Case {
    std::string text;
    std::size_t row;
  };
  for (const Case& c : {
           // The text counts from one and rows from zero, so "75" gives 74, while "0" and "-12"
           // stop at 0 instead of wrapping. 18446744073709551615 is the largest 64-bit number and
           // still counts; one more does not fit and gives the first row, as does a text that is
           // not wholly a number, like "12a".
           Case{"7", 6},
           Case{"75", 74},
           Case{"1", 0},
           Case{"0", 0},
           Case{"", 0},
           Case{"+", 0},
           Case{"-", 0},
           Case{"+12", 11},
           Case{"-12", 0},
           Case{"007", 6},
           Case{"12a", 0},
           Case{"\xD9\xA3", 0},  // an Arabic-Indic three is a digit to the
                                 // input, not to the number
           Case{"18446744073709551615", 18446744073709551614u},
           Case{"18446744073709551616", 0},
           Case{"999999999999999999999999999999", 0},
       }) {
    EXPECT_EQ(go_to_line_row(c.text), c.row) << c.text;
  }
}

TEST(GoToLine, EveryEditSelectsEnterKeepsEscGoesBack) {
  take_posted();
  // Starts with the digit 7 in the text and row 3 as the one Esc goes back to.
  GoToLine input(7, 3);
  EXPECT_EQ(input.input().value(), "7");
  EXPECT_EQ(input.input().cursor(), 1u);
  EXPECT_TRUE(input.handle(ch('5')));
  EXPECT_TRUE(input.handle(key(KeyKind::Backspace)));
  EXPECT_TRUE(input.handle(key(KeyKind::Left)));  // a cursor move reads the text too
  EXPECT_TRUE(input.handle(ch('x')));             // refused by the filter, still the input's key
  EXPECT_EQ(input.input().value(), "7");
  // The texts were "75", "7", "7" and "7": the cursor move and the refused letter post the
  // unchanged row once more.
  EXPECT_EQ(selected_rows(take_posted()), (std::vector<std::size_t>{74, 6, 6, 6}));
  // Keys that the input does not know are passed on and post nothing.
  EXPECT_FALSE(input.handle(key(KeyKind::Up)));
  EXPECT_FALSE(input.handle(key(KeyKind::Enter, Mods::CONTROL)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  // Enter posts only the close, because the last edit has already selected the row.
  EXPECT_EQ(posted_ids(), Ids{ActionId::CloseTabModal});
  EXPECT_TRUE(input.handle(key(KeyKind::Esc)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  // The close comes before the SelectRow, so the old row has to be restored by the tab and not
  // through the modal.
  EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
  EXPECT_EQ(selected_rows(posted), std::vector<std::size_t>{3});
}

TEST(GoToLine, HoldsAtMostThirtyDigits) {
  GoToLine input(1, 0);
  type_into(input, repeat("2", 40));
  // The limit of 30 includes the opening digit, so 29 of the 40 typed ones are kept.
  EXPECT_EQ(input.input().value(), "1" + repeat("2", 29));
  // Empties the queue of the row selections that the typing posted.
  take_posted();
}

// The whole road on a tab: the digit opens the input and jumps, the posted
// actions are applied as the run loop applies them.
class GoToLineOnATab : public ::testing::Test {
public:
  // Gives type_into() the same handle() that a popup has, so it can type through the whole tab.
  bool handle(const kit::KeyEvent& k) {
    press(k);
    return true;
  }

protected:
  void SetUp() override { take_posted(); }
  void press(const kit::KeyEvent& k) {
    handle_modal_key(tab_, k);
    for (const AppAction& a : take_posted()) {
      // The modal is looked up again for each action, because an applied CloseTabModal removes it
      // while later actions are still to come.
      if (tab_.modal) tab_.modal->component().on_action(a);
      handle_action(tab_, a, TabActionContext{});
    }
  }
  // Needs a selected row in the current view; the optional is read without a check.
  std::size_t selected() { return *current_view(tab_).selected_row; }
  Tab tab_ = new_tab(numbers(100), StepDescription{StepKind::Table, "n"});
};

TEST_F(GoToLineOnATab, DigitsJumpAsTypedAndEscReturns) {
  select_row(tab_, 41);
  // Opening with 7 jumps at once to row 6, before another key is pressed.
  open_go_to_line(tab_, 7);
  ASSERT_TRUE(tab_.modal);
  EXPECT_EQ(tab_.modal->kind(), TabModalKind::GoToLine);
  EXPECT_EQ(selected(), 6u);
  press(ch('5'));
  EXPECT_EQ(selected(), 74u);
  press(key(KeyKind::Backspace));
  EXPECT_EQ(selected(), 6u);
  press(key(KeyKind::Backspace));
  EXPECT_EQ(selected(), 0u);  // an empty text is the first row
  type_into(*this, "500");
  // The input knows nothing of the table's length and asks for row 499; selecting it is what stops
  // at 99.
  EXPECT_EQ(selected(), 99u);  // beyond the last row: the last row
  press(key(KeyKind::Esc));
  EXPECT_FALSE(tab_.modal);
  // Esc goes back to the row selected before the opening, not to the one last jumped to.
  EXPECT_EQ(selected(), 41u);
}

TEST_F(GoToLineOnATab, EnterKeepsTheRow) {
  open_go_to_line(tab_, 7);
  press(key(KeyKind::Enter));
  EXPECT_FALSE(tab_.modal);
  EXPECT_EQ(selected(), 6u);
  open_go_to_line(tab_, 9);
  press(ch('9'));
  press(key(KeyKind::Enter));
  // The opening 9 and the typed 9 make "99", which is row 98.
  EXPECT_EQ(selected(), 98u);
  Tab small = new_tab(numbers(3), StepDescription{StepKind::Table, "s"});
  open_go_to_line(small, 8);
  // The limit holds for the opening jump as well: 8 asks for row 7, and a table of three rows ends
  // at 2.
  EXPECT_EQ(*current_view(small).selected_row, 2u);
}

class GoToLineDrawing : public ::testing::Test {
protected:
  TestThemeScope theme_;
};

TEST_F(GoToLineDrawing, ABoxInTheTopRightCornerOverWhatWasThere) {
  GoToLine input(42, 0);
  kit::Buffer buf(kit::Rect(0, 0, 60, 8));
  // The filling tells the cells that the box overwrites from those it leaves alone.
  for (std::uint16_t y = 0; y < 8; ++y) buf.set_string(0, y, repeat("x", 60), kit::Style());
  kit::Frame frame(buf, buf.area());
  input.render(kit::Rect(0, 0, 50, 8), frame,
               true);  // the table side is 50 wide
  EXPECT_EQ(row_text(buf, 0), repeat("x", 60));
  // The box is 32 columns wide, from 17 to 48, one short of the right edge of the 50-column area.
  // The 11 remaining x cells are that column and the ten outside the area.
  EXPECT_EQ(row_text(buf, 1), repeat("x", 17) + "╭ Line " + repeat("─", 24) + "╮" + repeat("x", 11));
  // The blanks after the number show that the inside is cleared; its 30 columns are as many as the
  // digits the input holds.
  EXPECT_EQ(row_text(buf, 2), repeat("x", 17) + "│42" + repeat(" ", 28) + "│" + repeat("x", 11));
  EXPECT_EQ(row_text(buf, 3), repeat("x", 17) + "╰" + repeat("─", 30) + "╯" + repeat("x", 11));
  EXPECT_EQ(row_text(buf, 4), repeat("x", 60));
  EXPECT_EQ(buf.cell({17, 1})->fg,
            Color::named(Color::Kind::Cyan));  // a themed block
}

class RegisterTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Provides "people" and "orders", the names the cases below collide with.
    register_test_tables();
    set_use_nerd_font(false);
    take_posted();
  }
  // DrawsTheNameDialog leaves the flag on.
  void TearDown() override { set_use_nerd_font(false); }
  // Types the name and presses Enter; the texts of what was posted besides the
  // close, which comes last.
  std::vector<std::string> enter_name(std::string_view name, engine::Frame frame = people_frame()) {
    RegisterPopup popup(std::move(frame));
    type_into(popup, name);
    // Typing a name posts nothing; only Enter registers it.
    EXPECT_EQ(posted_ids(), Ids{});
    EXPECT_TRUE(popup.handle(key(KeyKind::Enter)));
    std::vector<AppAction> posted = take_posted();
    EXPECT_EQ(posted.size(), 2u) << name;
    // EXPECT_EQ does not stop the function, so this keeps the indexing below within bounds.
    if (posted.size() != 2) return {};
    EXPECT_EQ(posted[1].id(), ActionId::CloseTabModal);
    return {std::string(posted[0].id() == ActionId::ShowError ? "error: " : "status: ") +
            posted[0].as<payload::Text>().text};
  }
};

TEST_F(RegisterTest, TheNameIsTrimmedCheckedAndRegistered) {
  struct Case {
    std::string typed;
    std::string result;
  };
  for (const Case& c : {
           // The cases run in order on one catalogue: "kept" works once and is then taken. Blanks
           // and tabs around a name are dropped before it is checked, and "People" differs from
           // "people" by case alone. The status tells the name the catalogue gave, which can
           // differ from the typed one, as "_" and "__2" show.
           Case{"", "error: '' is not a valid name"},
           Case{"   ", "error: '' is not a valid name"},
           Case{"people", "error: Table name 'people' already exists in the backed"},
           Case{" orders\t", "error: Table name 'orders' already exists in the backed"},
           Case{"People", "status: Data frame registered with name 'People'"},
           Case{"  kept  ", "status: Data frame registered with name 'kept'"},
           Case{"kept", "error: Table name 'kept' already exists in the backed"},
           Case{"_", "status: Data frame registered with name '__2'"},
           Case{"a\"b", "status: Data frame registered with name 'a\"b'"},
       }) {
    EXPECT_EQ(enter_name(c.typed), std::vector<std::string>{c.result}) << c.typed;
  }
  sql::CatalogueGuard catalogue = sql::lock_catalogue();
  // Points into the catalogue, so the guard has to stay alive while it is used.
  const sql::TableInfo* kept = catalogue->tables().find("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->origin, readers::TableOrigin(readers::origin::User{}));
  EXPECT_EQ(kept->height, 3u);
  EXPECT_EQ(catalogue->tables().find("  kept  "), nullptr);
  Result<engine::Frame> rows = catalogue->run_query("SELECT name FROM kept ORDER BY id DESC");
  ASSERT_TRUE(rows.ok()) << rows.error().message();
  EXPECT_EQ(rows->value(0, 0)->as_string(), "cy");
  // Inside a quoted SQL identifier a double quote is written twice, so this reads the table a"b.
  Result<engine::Frame> quoted = catalogue->run_query("SELECT count(*) FROM \"a\"\"b\"");
  ASSERT_TRUE(quoted.ok()) << quoted.error().message();
  EXPECT_EQ(quoted->value(0, 0)->as_int64(), 3);
}

TEST_F(RegisterTest, TheFrameIsTheOneOfTheOpening) {
  // range(5) gives 0 to 4, doubled to 0, 2, 4, 6 and 8, whose sum is the 20 expected below.
  EXPECT_EQ(enter_name("evens", sql_frame("SELECT range * 2 AS e FROM range(5)")),
            std::vector<std::string>{"status: Data frame registered with name 'evens'"});
  // The cast makes the sum a 64-bit integer for as_int64().
  Result<engine::Frame> sum = sql::lock_catalogue()->run_query("SELECT sum(e)::BIGINT FROM evens");
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(sum->value(0, 0)->as_int64(), 20);
}

TEST_F(RegisterTest, EscClosesAndOtherKeysPass) {
  RegisterPopup popup(people_frame());
  type_into(popup, "never");
  EXPECT_FALSE(popup.handle(key(KeyKind::Up)));
  EXPECT_FALSE(popup.handle(key(KeyKind::Enter, Mods::ALT)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(popup.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::CloseTabModal});
  // Closing with Esc drops the typed name without registering anything.
  EXPECT_EQ(sql::lock_catalogue()->tables().find("never"), nullptr);
}

TEST_F(RegisterTest, DrawsTheNameDialog) {
  TestThemeScope theme;
  RegisterPopup popup(people_frame());
  type_into(popup, "abc");
  kit::Buffer b = draw_on_screen(popup, 60, 20);
  std::string screen;
  // The rows are joined to search for the dialog anywhere, so its position is not tied down here.
  for (std::uint16_t y = 0; y < 20; ++y) screen += trimmed_row(b, y) + "\n";
  EXPECT_NE(screen.find("╭ Name "), std::string::npos) << screen;
  EXPECT_NE(screen.find("│abc "), std::string::npos) << screen;
  // Set before the second popup is built, because its title is read straight after construction
  // without a draw.
  set_use_nerd_font(true);
  RegisterPopup icons(people_frame());
  EXPECT_EQ(icons.dialog().title, "\xEF\x80\xAB  Name");  // U+F02B
}

TEST_F(RegisterTest, TheTabActionsOpenTheModals) {
  Tab tab = new_tab(people_frame(), StepDescription{StepKind::Table, "people"});
  struct Case {
    ActionId action;
    TabModalKind kind;
  };
  for (const Case& c : {Case{ActionId::ShowRegister, TabModalKind::RegisterPopup},
                        Case{ActionId::ShowCaster, TabModalKind::ColumnCaster}}) {
    std::optional<Result<TabModal>> modal = tab_modal_for_action(tab, AppAction::plain(c.action));
    // The optional is empty when an action opens no modal, and the Result inside can hold an
    // error; both are checked before the kind is read.
    ASSERT_TRUE(modal);
    ASSERT_TRUE(modal->ok());
    EXPECT_EQ((*modal)->kind(), c.kind);
  }
}

}  // namespace
}  // namespace velmor
