/*
 * Checks the command palette from its list of commands to the actions it posts. Keys go to a
 * CommandPalette, which edits its query, moves the selection or runs a command; the tests then
 * read the queue of posted actions, and reading it empties it, so each check sees what was posted
 * since the previous one. Two commands flip a setting and save it instead of posting an action of
 * their own, and their fixture works on the configuration file in a temporary home. The settings
 * flags outlive a single test, hence the resets before and after.
 */
#include "tui/popups/palette/command_palette.hpp"

#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/temporary_home.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

// The position in this list ties a label to its PaletteCommand value and its action. It is not
// quite alphabetical (Search stands before Schema), so sorting it would break the match.
const std::vector<std::string> command_names = {
    "About",       "Cast",      "Edit",          "Export",         "Filter",          "FloatingPointPrecision",
    "FuzzySearch", "Histogram", "Import",        "Info",           "Order",           "Query",
    "Quit",        "Register",  "ReloadConfig",  "ScatterPlot",    "Search",          "Schema",
    "Select",      "Sort",      "ThemeSelector", "ToggleNerdFont", "ToggleRowNumbers"};

// A temporary home, so that no command can write the user's configuration.
class CommandPaletteTest : public TemporaryHome {
protected:
  // The temporary home comes first, before any setting is touched. Discarding the posted actions
  // keeps leftovers of an earlier test out of the first check.
  void SetUp() override {
    TemporaryHome::SetUp();
    set_use_nerd_font(false);
    take_posted();
  }
  // The flag is put back while the temporary home still exists; the base class goes last, in
  // reverse of the setup.
  void TearDown() override {
    set_use_nerd_font(false);
    TemporaryHome::TearDown();
  }
};

TEST_F(CommandPaletteTest, TwentyThreeCommandsInOrderAboutSelected) {
  SearchPicker<PaletteCommand> p = command_palette_items();
  EXPECT_EQ(p.items, command_names);
  ASSERT_EQ(p.values.size(), 23u);
  // Each command's number equals its place in the list. The toggle tests depend on this when they
  // use a command as a row index.
  for (std::size_t i = 0; i < p.values.size(); ++i) EXPECT_EQ(static_cast<std::size_t>(p.values[i]), i);
  EXPECT_EQ(p.list_state.selected, 0u);
  EXPECT_FALSE(p.title);
  EXPECT_EQ(p.query_input.value(), "");
}

TEST_F(CommandPaletteTest, NerdFontLabelsPutTheIconBeforeTheName) {
  set_use_nerd_font(true);
  SearchPicker<PaletteCommand> p = command_palette_items();
  // A label is a space, the icon, two spaces and the name.
  EXPECT_EQ(p.items[0], " \xEF\x81\x9A  About");              // U+F05A
  EXPECT_EQ(p.items[9], " \xEF\x81\x9A  Info");               // shares the icon of About
  EXPECT_EQ(p.items[6], " \xEE\xB4\xA3  FuzzySearch");        // U+ED23
  EXPECT_EQ(p.items[19], " \xEF\x83\x9C  Sort");              // U+F0DC, as Order
  EXPECT_EQ(p.items[22], " \xEF\x83\x8B  ToggleRowNumbers");  // U+F0CB
  set_use_nerd_font(false);
  EXPECT_EQ(p.items[0], " \xEF\x81\x9A  About");  // labels are fixed when the picker is built
}

TEST_F(CommandPaletteTest, EnterClosesAndPostsTheCommandsAction) {
  // Has 21 entries for 23 commands: the last two are the toggles, which post no action of their
  // own. Order and Sort, at 10 and 19, both lead to ShowOrder.
  const std::vector<ActionId> actions = {
      ActionId::ShowAbout,        ActionId::ShowCaster,     ActionId::EditInEditor,
      ActionId::ShowExportPicker, ActionId::ShowFilter,     ActionId::ShowPrecisionSelector,
      ActionId::ShowFuzzySearch,  ActionId::SetupHistogram, ActionId::ShowImportPicker,
      ActionId::ShowInfo,         ActionId::ShowOrder,      ActionId::ShowQuery,
      ActionId::QuitApp,          ActionId::ShowRegister,   ActionId::ReloadSettings,
      ActionId::SetupScatter,     ActionId::ShowSearch,     ActionId::ShowSchema,
      ActionId::ShowSelect,       ActionId::ShowOrder,      ActionId::ShowThemeSelector};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    CommandPalette palette;
    // Sets the row directly instead of pressing Down i times; with an empty query the row is the
    // command's index.
    palette.picker().list_state.selected = i;
    EXPECT_TRUE(palette.handle(key(KeyKind::Enter)));
    // The comparison includes the order: the close is posted ahead of the command's action.
    EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, actions[i]})) << command_names[i];
  }
}

TEST_F(CommandPaletteTest, QuickPrefixesActWithoutEnter) {
  struct Case {
    std::string typed;
    Ids expected;
  };
  // A prefix is one lower-case letter followed by a space and nothing else. A capital, a leading
  // space or a missing space leaves the text an ordinary query.
  const Case cases[] = {
      {"q ", {ActionId::ClosePopup, ActionId::ShowQuery}},
      {"s ", {ActionId::ClosePopup, ActionId::ShowSelect}},
      {"o ", {ActionId::ClosePopup, ActionId::ShowOrder}},
      {"f ", {ActionId::ClosePopup, ActionId::ShowFilter}},
      {"Q ", {}},
      {" f", {}},
      {"f", {}},
      {"fi", {}},
  };
  for (const Case& c : cases) {
    CommandPalette palette;
    type_into(palette, c.typed);
    EXPECT_EQ(posted_ids(), c.expected) << "'" << c.typed << "'";
  }
}

TEST_F(CommandPaletteTest, QuickPrefixReachedByDeletingOrMovingTriggersToo) {
  CommandPalette palette;
  // The first Backspace leaves "f x", which is no prefix; the second leaves "f " and fires without
  // any letter having been typed.
  palette.picker().query_input.set_value("f xy");
  EXPECT_TRUE(palette.handle(key(KeyKind::Backspace)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(palette.handle(key(KeyKind::Backspace)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ShowFilter}));

  // A text that is exactly "q " (set by no key) triggers on the next move.
  CommandPalette other;
  other.picker().query_input.set_value("q ");
  EXPECT_TRUE(other.handle(key(KeyKind::Down)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ShowQuery}));
  // The palette doesn't remember that it has fired. The query is still "q ", so another key posts
  // the same pair again.
  EXPECT_TRUE(other.handle(key(KeyKind::Left)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ShowQuery}));
}

TEST_F(CommandPaletteTest, QueryOrListsByLabelLengthAndEnterRunsTheSelectedRow) {
  TestThemeScope theme;
  CommandPalette palette;
  type_into(palette, "or");
  kit::Buffer buf = draw_on_screen(palette, 100, 40);
  // The letters must occur in this order but not side by side, which is how Histogram matches.
  // Shorter labels come first, and Export and Import, both six long, keep their order in the
  // command list.
  EXPECT_EQ(list_rows(buf, 6, 9, 10, 80),
            (std::vector<std::string>{"Sort", "Order", "Export", "Import", "Histogram", "ThemeSelector",
                                      "ToggleNerdFont", "ToggleRowNumbers", "FloatingPointPrecision"}));
  // The offset counts bytes: ten blanks of one byte, then a corner that takes three bytes in
  // UTF-8.
  EXPECT_EQ(row_text(buf, 15).substr(10, 3), "╰");
  // Two steps down reach Export, the third match. In the unfiltered list the same index would be
  // Edit, so Enter has to look the row up among the matches.
  EXPECT_TRUE(palette.handle(key(KeyKind::Down)));
  EXPECT_TRUE(palette.handle(key(KeyKind::Down)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(palette.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ShowExportPicker}));
}

TEST_F(CommandPaletteTest, EnterWithoutAMatchOnlyCloses) {
  CommandPalette palette;
  // Three letters are needed, since FuzzySearch contains two and would still match "zz".
  type_into(palette, "zzz");
  EXPECT_TRUE(palette.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
}

TEST_F(CommandPaletteTest, EscOnlyClosesAndOtherKeysAreNotConsumed) {
  CommandPalette palette;
  EXPECT_TRUE(palette.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  EXPECT_FALSE(palette.handle(key(KeyKind::Tab)));
  EXPECT_FALSE(palette.handle(key(KeyKind::Enter, Mods::ALT)));
  EXPECT_FALSE(palette.handle(key(KeyKind::PageDown)));
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(CommandPaletteTest, UpFromAboutWrapsToTheLastCommandAndDownBack) {
  CommandPalette palette;
  EXPECT_TRUE(palette.handle(key(KeyKind::Up)));
  EXPECT_EQ(palette.picker().list_state.selected, 22u);
  // Ctrl+N acts like Down: from 22 the first press wraps to 0 and the second reaches Cast.
  EXPECT_TRUE(palette.handle(ctrl('n')));
  EXPECT_TRUE(palette.handle(ctrl('n')));
  EXPECT_TRUE(palette.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ShowCaster}));
}

// Starts each test with icons off and row numbers on, so the direction of a flip is known, and
// restores both afterwards because the toggles change state shared by the whole process.
class PaletteToggles : public TemporaryHome {
protected:
  void SetUp() override {
    TemporaryHome::SetUp();
    set_use_nerd_font(false);
    set_show_table_row_numbers(true);
    take_posted();
  }
  void TearDown() override {
    set_use_nerd_font(false);
    set_show_table_row_numbers(true);
    TemporaryHome::TearDown();
  }
  // Runs one command in a palette of its own. The cast works because command numbers and rows
  // agree while the query is empty.
  void enter_on(PaletteCommand command) {
    CommandPalette palette;
    palette.picker().list_state.selected = static_cast<std::size_t>(command);
    EXPECT_TRUE(palette.handle(key(KeyKind::Enter)));
  }
};

TEST_F(PaletteToggles, ToggleRowNumbersFlipsAndSavesTheConfiguration) {
  enter_on(PaletteCommand::ToggleRowNumbers);
  // A toggle that could be saved posts nothing beyond the close, in particular no error.
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  EXPECT_FALSE(show_table_row_numbers());
  std::string saved = read(config_dir() / "config.toml");
  EXPECT_NE(saved.find("show_table_row_numbers = false"), std::string::npos) << saved;
  // The second run must turn the flag back on and replace the saved value, not leave the file as
  // the first run wrote it.
  enter_on(PaletteCommand::ToggleRowNumbers);
  EXPECT_TRUE(show_table_row_numbers());
  EXPECT_NE(read(config_dir() / "config.toml").find("show_table_row_numbers = true"), std::string::npos);
}

TEST_F(PaletteToggles, ToggleNerdFontFlipsAndSavesTheConfiguration) {
  enter_on(PaletteCommand::ToggleNerdFont);
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  EXPECT_TRUE(use_nerd_font());
  EXPECT_NE(read(config_dir() / "config.toml").find("use_nerd_font = true"), std::string::npos);
}

TEST_F(PaletteToggles, AFailedSaveKeepsTheFlagAndShowsTheError) {
  // A file where the configuration folder should be: the folder cannot be made.
  write(home_ / ".config", "not a folder");
  enter_on(PaletteCommand::ToggleRowNumbers);
  // Takes the whole actions, not just their ids, because the error's text is checked too.
  std::vector<AppAction> posted = take_posted();
  // Stops the test on a wrong count, as the lines below index into the vector.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
  EXPECT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_FALSE(posted[1].as<payload::Text>().text.empty());
  // The flip stays in effect in memory even though it could not be written.
  EXPECT_FALSE(show_table_row_numbers());
}

}  // namespace
}  // namespace velmor
