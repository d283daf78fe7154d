/*
 * Checks the theme and precision popups, which try a choice out before it is kept. A key moves the
 * highlight, the next draw applies the highlighted value to the process-wide setting, Enter keeps
 * it and writes config.toml, and Esc brings back the setting found at opening. Both popups ask to
 * be closed by posting an action. Because the preview happens in the draw, tests draw after a key
 * before they read the previewed setting.
 */
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/temporary_home.hpp"
#include "tui/popups/selectors/precision_selector.hpp"
#include "tui/popups/selectors/theme_selector.hpp"
#include "tui/themes/theme_kind.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

std::string screen_of(const kit::Buffer& b) {
  std::string s;
  for (std::uint16_t y = 0; y < b.area().height; ++y) s += trimmed_row(b, y) + "\n";
  return s;
}

// Selectors change process-wide settings and may write config.toml: each test
// gets its own home and puts the settings back.
class SelectorTest : public TemporaryHome {
protected:
  // The base class runs first so that its temporary home is in place. Theme and precision are
  // saved before a test changes them, and Monokai is the known start that next() counts from.
  // take_posted drops actions an earlier test left behind.
  void SetUp() override {
    TemporaryHome::SetUp();
    saved_theme_ = current_theme_value();
    saved_precision_ = fp_precision();
    set_use_nerd_font(false);
    set_theme(build_theme(ThemeKind::Monokai));
    take_posted();
  }
  void TearDown() override {
    set_theme(saved_theme_);
    set_fp_precision(saved_precision_);
    set_use_nerd_font(false);
    TemporaryHome::TearDown();
  }
  std::filesystem::path config_file() const { return config_dir() / "config.toml"; }

  Theme saved_theme_;
  std::int8_t saved_precision_ = -1;
};

// Relies on the kinds being numbered without gaps, which the first test below checks. There is no
// range check, so Monokai needs one kind before it and two after it.
ThemeKind next(ThemeKind kind, int by = 1) { return static_cast<ThemeKind>(static_cast<int>(kind) + by); }

TEST_F(SelectorTest, ThemeListHoldsEveryKindInOrderWithTheCurrentOneSelected) {
  SearchPicker<ThemeKind> picker = theme_selector_items(ThemeKind::Monokai);
  ASSERT_EQ(picker.values.size(), kThemeKindCount);
  ASSERT_EQ(picker.items.size(), kThemeKindCount);
  for (std::size_t i = 0; i < kThemeKindCount; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(picker.values[i]), i);
    EXPECT_EQ(picker.items[i], theme_kind_name(picker.values[i]));
  }
  EXPECT_EQ(picker.items.back(), "Custom");
  // Stops one short: Custom closes the list and is left out of the alphabetical order. The strict
  // comparison also rules out equal names.
  for (std::size_t i = 1; i + 1 < kThemeKindCount; ++i) EXPECT_LT(picker.items[i - 1], picker.items[i]);
  EXPECT_FALSE(picker.title);
  EXPECT_EQ(picker.list_state.selected, static_cast<std::size_t>(ThemeKind::Monokai));
}

TEST_F(SelectorTest, TheHighlightedThemeIsPreviewedAndEscPutsTheOpeningOneBack) {
  const Theme opening = current_theme_value();
  ThemeSelector selector;
  kit::Buffer first = draw_on_screen(selector, 80, 30);
  EXPECT_EQ(current_theme_value().styler,
            opening.styler);  // nothing built for the current kind
  EXPECT_NE(screen_of(first).find("Monokai"), std::string::npos);
  EXPECT_TRUE(selector.handle(key(KeyKind::Down)));
  EXPECT_EQ(current_theme().kind(),
            ThemeKind::Monokai);  // takes effect when drawn
  draw_on_screen(selector, 80, 30);
  EXPECT_EQ(current_theme().kind(), next(ThemeKind::Monokai));
  EXPECT_TRUE(selector.handle(ctrl('n')));
  draw_on_screen(selector, 80, 30);
  EXPECT_EQ(current_theme().kind(), next(ThemeKind::Monokai, 2));
  type_into(selector, "mono");
  draw_on_screen(selector, 80, 30);
  ASSERT_NE(selector.picker().selected_value(), nullptr);
  EXPECT_EQ(current_theme().kind(), *selector.picker().selected_value());
  EXPECT_NE(theme_kind_name(current_theme().kind()).find("Mono"), std::string_view::npos);
  EXPECT_TRUE(selector.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  // Comparing the styler too shows that the opening theme itself is back, which its kind alone
  // would not tell.
  EXPECT_EQ(current_theme_value().styler, opening.styler);
  EXPECT_EQ(current_theme().kind(), ThemeKind::Monokai);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(SelectorTest, AQueryMatchingNothingLeavesTheThemeAlone) {
  ThemeSelector selector;
  selector.handle(key(KeyKind::Up));
  draw_on_screen(selector, 80, 30);
  ThemeKind previewed = current_theme().kind();
  EXPECT_EQ(previewed, next(ThemeKind::Monokai, -1));
  type_into(selector, "zzqqzz");
  kit::Buffer b = draw_on_screen(selector, 80, 30);
  EXPECT_EQ(selector.picker().row_count(), 0u);
  // With no rows there is no value to apply, so the last preview stays, not the opening theme.
  EXPECT_EQ(current_theme().kind(), previewed);
  EXPECT_TRUE(selector.handle(key(KeyKind::Down)));
  draw_on_screen(selector, 80, 30);
  EXPECT_EQ(current_theme().kind(), previewed);
}

TEST_F(SelectorTest, EnterKeepsTheThemeAndWritesIt) {
  ThemeSelector selector;
  selector.handle(key(KeyKind::Down));
  draw_on_screen(selector, 80, 30);
  ThemeKind chosen = next(ThemeKind::Monokai);
  // Shift does not stop Enter here, and the draw above has already applied the choice.
  EXPECT_TRUE(selector.handle(key(KeyKind::Enter, Mods::SHIFT)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  EXPECT_EQ(current_theme().kind(), chosen);
  EXPECT_NE(read(config_file()).find("theme = \"" + std::string(theme_kind_name(chosen)) + "\""), std::string::npos)
      << read(config_file());
}

TEST_F(SelectorTest, AFailedSaveIsShownAndThePreviewStays) {
  // A file of this name keeps the config folder from being created, so the save fails.
  write(home_ / ".config", "a file where the folder should be");
  ThemeSelector selector;
  selector.handle(key(KeyKind::Down));
  draw_on_screen(selector, 80, 30);
  EXPECT_TRUE(selector.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
  ASSERT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_FALSE(posted[1].as<payload::Text>().text.empty());
  EXPECT_EQ(current_theme().kind(), next(ThemeKind::Monokai));

  // The blocked folder is still there, so the second popup fails the same way: precision 2 plus
  // one step down is kept as 3.
  set_fp_precision(2);
  PrecisionSelector precision;
  EXPECT_TRUE(precision.handle(key(KeyKind::Down)));
  draw_on_screen(precision, 80, 30);
  EXPECT_TRUE(precision.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ShowError}));
  EXPECT_EQ(fp_precision(), 3);
}

TEST_F(SelectorTest, ThemeKeysOutsideThePickerPass) {
  ThemeSelector selector;
  EXPECT_FALSE(selector.handle(kit::KeyEvent{kit::KeyCode::function(1), Mods::NONE}));
  EXPECT_FALSE(selector.handle(key(KeyKind::Down, Mods::SHIFT)));
  EXPECT_TRUE(selector.handle(ch('j')));  // typed into the query
  EXPECT_EQ(selector.picker().query_input.value(), "j");
  EXPECT_EQ(posted_ids(), Ids{});
}

// Runs without the fixture, so the nerd font flag is set and put back by hand.
TEST(PrecisionItems, ElevenEntriesWithTheSettingSelected) {
  set_use_nerd_font(false);
  struct Case {
    std::int8_t setting;
    std::optional<std::size_t> selected;
  };
  // Row 0 is Unset and setting n is in row n + 1, so 4 selects row 5. Negative settings select
  // Unset, and above 9 no row fits.
  for (const Case& c : {Case{-1, 0}, Case{-100, 0}, Case{0, 1}, Case{4, 5}, Case{9, 10}, Case{10, std::nullopt},
                        Case{127, std::nullopt}}) {
    ListPicker<PrecisionChoice> picker = precision_selector_items(c.setting);
    // The cast prints a number; std::int8_t would come out as a character.
    EXPECT_EQ(picker.list_state.selected, c.selected) << int(c.setting);
    EXPECT_EQ(picker.labels, (std::vector<std::string>{"Unset", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    ASSERT_EQ(picker.values.size(), 11u);
    EXPECT_EQ(picker.values[0], std::nullopt);
    for (std::uint8_t i = 0; i <= 9; ++i) EXPECT_EQ(picker.values[i + 1u], PrecisionChoice(i));
    EXPECT_EQ(picker.title, "Floating Point Precision");
  }
  set_use_nerd_font(true);
  EXPECT_EQ(precision_selector_items(-1).title,
            "\xEF\x87\xAC  Floating Point Precision");  // U+F1EC
  set_use_nerd_font(false);
}

TEST_F(SelectorTest, PrecisionFollowsTheHighlightAndEscRestoresIt) {
  // 12 has no row, so the popup opens without a selection and the first draw must not change the
  // setting.
  set_fp_precision(12);
  PrecisionSelector selector;
  EXPECT_EQ(selector.picker().list_state.selected, std::nullopt);
  draw_on_screen(selector, 80, 30);
  EXPECT_EQ(fp_precision(), 12);  // nothing chosen yet
  struct Step {
    kit::KeyEvent key;
    std::int8_t setting;
  };
  // Each step continues from the one before: End selects 9, Down wraps to Unset (-1), and the
  // later ctrl p wraps from there back to 9.
  for (const Step& s : {Step{key(KeyKind::End), 9}, Step{key(KeyKind::Down), -1}, Step{ch('j'), 0}, Step{ctrl('n'), 1},
                        Step{key(KeyKind::Up), 0}, Step{ch('k'), -1}, Step{ctrl('p'), 9}, Step{ch('g'), -1},
                        Step{ch('G', Mods::SHIFT), 9}, Step{key(KeyKind::Home), -1}}) {
    EXPECT_TRUE(selector.handle(s.key));
    draw_on_screen(selector, 80, 30);
    EXPECT_EQ(fp_precision(), s.setting);
  }
  EXPECT_FALSE(selector.handle(ch('x')));
  EXPECT_FALSE(selector.handle(key(KeyKind::Tab)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(selector.handle(key(KeyKind::Esc, Mods::SHIFT)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
  // The setting comes back from the value found at opening, not from a row, as no row holds 12.
  EXPECT_EQ(fp_precision(), 12);
  EXPECT_FALSE(std::filesystem::exists(config_file()));
}

TEST_F(SelectorTest, PrecisionEnterKeepsAndWritesTheChoice) {
  struct Case {
    std::int8_t opening;
    std::vector<kit::KeyEvent> keys;
    std::string line;
  };
  // Starting from -1, which is row 0, two steps down reach row 2, which is precision 1.
  for (const Case& c : {Case{3, {key(KeyKind::Home)}, "fp_precision = -1"},
                        Case{-1, {key(KeyKind::Down), key(KeyKind::Down)}, "fp_precision = 1"},
                        Case{12, {key(KeyKind::End)}, "fp_precision = 9"}}) {
    set_fp_precision(c.opening);
    PrecisionSelector selector;
    for (const kit::KeyEvent& k : c.keys) {
      selector.handle(k);
      draw_on_screen(selector, 80, 30);
    }
    EXPECT_TRUE(selector.handle(key(KeyKind::Enter)));
    // posted_ids also empties the queue; otherwise the second pass would see two actions.
    EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
    // The newline ends the number, so a longer one such as 12 would not pass for 1.
    EXPECT_NE(read(config_file()).find(c.line + "\n"), std::string::npos) << read(config_file());
  }
}

TEST_F(SelectorTest, PrecisionBoxIsThirteenRowsTitledWithTheList) {
  set_fp_precision(-1);
  PrecisionSelector selector;
  kit::Buffer b = draw_on_screen(selector, 80, 30);
  std::optional<std::uint16_t> top;
  // The title marks the top border, so the test does not fix where the box is placed.
  for (std::uint16_t y = 0; y < 30 && !top; ++y)
    if (row_text(b, y).find("Floating Point Precision") != std::string::npos) top = y;
  ASSERT_TRUE(top) << screen_of(b);
  EXPECT_NE(row_text(b, *top).find("╭"), std::string::npos);
  EXPECT_NE(row_text(b, std::uint16_t(*top + 1)).find("Unset"), std::string::npos) << screen_of(b);
  // Eleven entries fill the rows top + 1 to top + 11, and with two borders the box has 13.
  EXPECT_NE(row_text(b, std::uint16_t(*top + 11)).find("│9 "), std::string::npos) << screen_of(b);
  EXPECT_NE(row_text(b, std::uint16_t(*top + 12)).find("╰"), std::string::npos) << screen_of(b);
  EXPECT_EQ(row_text(b, std::uint16_t(*top + 13)).find("╰"), std::string::npos) << screen_of(b);
}

}  // namespace
}  // namespace velmor
