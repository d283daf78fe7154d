/*
 * Walks the scatter dialog through its three steps: X axis, Y axis and colour. One picker accessor
 * shows the list of the current step, and x_column and y_column tell what has been chosen so far.
 * Enter moves on after an axis choice; at the colour step it posts the plot request and stays
 * there. The fixture clears the posted actions and the icon setting, which would otherwise carry
 * over between tests.
 */
#include "tui/plots/scatter_setup.hpp"

#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/frames.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Names = std::vector<std::string>;

// Holds five number columns for the axes, others that can only group, and a date that is never
// offered. The column named None has the same text as the picker's own entry for no colour, which
// the colour tests rely on.
engine::Frame mixed_frame() {
  return sql_frame(
      "SELECT 1::INTEGER AS id, 'a' AS city, 2.5::DOUBLE AS lat, DATE '2024-01-01' AS day, true AS capital, "
      "1.25::DECIMAL(6, 2) AS price, 3::UTINYINT AS rank, 'x' AS \"None\", 4.5::FLOAT AS lon");
}

class ScatterSetupTest : public ::testing::Test {
protected:
  void SetUp() override { take_posted(); }
  void TearDown() override {
    take_posted();
    set_use_nerd_font(false);
  }
  // As a member it is in place before SetUp and outlasts TearDown, so it covers any drawing in the
  // test body.
  TestThemeScope theme;
};

// Enter must be consumed even when the list is empty, so the check suits the tests that choose
// nothing as well.
void enter(ScatterSetup& setup) { EXPECT_TRUE(setup.handle(key(KeyKind::Enter))); }

TEST_F(ScatterSetupTest, StepsListNumbersThenTheOthersThenWhatGroups) {
  ScatterSetup setup(mixed_frame());
  EXPECT_EQ(setup.picker().title, "Axis X");
  EXPECT_EQ(setup.picker().items, (Names{"id", "lat", "price", "rank", "lon"}));
  kit::Buffer buf = draw_on_screen(setup, 100, 40);
  EXPECT_EQ(row_text(buf, 3).substr(10, 11), "╭ Axis X ");
  EXPECT_EQ(list_rows(buf, 6, 2, 10, 80), (Names{"id", "lat"}));

  // One step down picks lat, the second number, so the test can tell a real choice from a default.
  setup.handle(key(KeyKind::Down));
  enter(setup);
  EXPECT_EQ(setup.x_column(), "lat");
  EXPECT_EQ(setup.y_column(), std::nullopt);
  EXPECT_EQ(setup.picker().title, "Axis Y");
  // The column chosen for X is left out here, which keeps the two axes from being the same.
  EXPECT_EQ(setup.picker().items, (Names{"id", "price", "rank", "lon"}));
  EXPECT_EQ(setup.picker().query_input.value(), "");

  enter(setup);
  EXPECT_EQ(setup.x_column(), "lat");
  EXPECT_EQ(setup.y_column(), "id");
  EXPECT_EQ(setup.picker().title, "Color By");
  // The first "None" means no colour and the last is the column of that name. Integers, texts and
  // booleans can group; the floating-point and decimal columns and the date are left out.
  EXPECT_EQ(setup.picker().items, (Names{"None", "id", "city", "capital", "rank", "None"}))
      << "the axis columns are offered again when they group";
  EXPECT_TRUE(take_posted().empty());
}

// A setup at its "Color By" step, with X = id and Y = lat.
ScatterSetup at_color_by() {
  // The first Enter takes id. That removes it from the Y list, so the second takes lat.
  ScatterSetup setup(mixed_frame());
  enter(setup);
  enter(setup);
  return setup;
}

TEST_F(ScatterSetupTest, ColorByPostsTheChoiceAndStays) {
  struct Case {
    std::vector<kit::KeyEvent> keys;
    std::optional<std::string> color_by;
  };
  // Up on the first row wraps round to the last one, which is how the second case reaches the
  // column named None.
  const Case cases[] = {
      {{}, std::nullopt},            // the first entry, "None"
      {{key(KeyKind::Up)}, "None"},  // the column named None, last in the list
      {typed("cit"), "city"},        // "capital" matches too, but is longer
      {{key(KeyKind::Down), key(KeyKind::Down)}, "city"},
  };
  for (const Case& c : cases) {
    ScatterSetup setup = at_color_by();
    for (const kit::KeyEvent& k : c.keys) setup.handle(k);
    // Enter is sent twice to show that posting leaves the choice in place: both actions must be
    // equal.
    enter(setup);
    enter(setup);
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 2u) << "each Enter posts";
    for (const AppAction& a : posted) {
      ASSERT_EQ(a.id(), ActionId::ShowScatter);
      const auto& p = a.as<payload::Scatter>();
      EXPECT_EQ(p.x, "id");
      EXPECT_EQ(p.y, "lat");
      EXPECT_EQ(p.color_by, c.color_by);
    }
    EXPECT_EQ(setup.picker().title, "Color By");
  }
}

TEST_F(ScatterSetupTest, QueryNamingNoneStillMeansNoColour) {
  ScatterSetup setup = at_color_by();
  // The query keeps two entries with identical text. The choice must therefore go by the row and
  // not by the name, or the two could not be told apart in the posted action.
  type_into(setup, "None");
  enter(setup);  // both entries match; the first entry is listed first
  setup.handle(key(KeyKind::Down));
  enter(setup);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].as<payload::Scatter>().color_by, std::nullopt);
  EXPECT_EQ(posted[1].as<payload::Scatter>().color_by, "None");
}

TEST_F(ScatterSetupTest, NerdFontTitles) {
  // One setup is taken through all the steps, so titles composed on a step change are covered too.
  set_use_nerd_font(true);
  ScatterSetup setup(mixed_frame());
  EXPECT_EQ(setup.picker().title, "\uf07e  Axis X");
  enter(setup);
  EXPECT_EQ(setup.picker().title, "\uf07d Axis Y");
  enter(setup);
  EXPECT_EQ(setup.picker().title, "\uf1fc  Color By");
}

TEST_F(ScatterSetupTest, EmptyListsChooseNothing) {
  // Without a number column the X list is empty and the setup cannot leave its first step.
  ScatterSetup none(sql_frame("SELECT 'a' AS s, DATE '2024-01-01' AS day"));
  EXPECT_TRUE(none.picker().items.empty());
  enter(none);
  EXPECT_EQ(none.picker().title, "Axis X");

  // The only number is used up by X, so the Y list is empty. Reaching the colour step takes at
  // least two number columns.
  ScatterSetup one(sql_frame("SELECT 1 AS n, 'a' AS s"));
  enter(one);
  EXPECT_EQ(one.x_column(), "n");
  EXPECT_TRUE(one.picker().items.empty());
  enter(one);
  EXPECT_EQ(one.y_column(), std::nullopt);
  EXPECT_TRUE(take_posted().empty());
}

TEST_F(ScatterSetupTest, EscClosesOtherKeysPassThrough) {
  ScatterSetup setup(mixed_frame());
  // Starts from the second step, so the title check below shows that unhandled keys neither
  // advance nor reset the setup.
  enter(setup);
  EXPECT_FALSE(setup.handle(key(KeyKind::Esc, Mods::CONTROL)));
  EXPECT_FALSE(setup.handle(key(KeyKind::Enter, Mods::SHIFT)));
  EXPECT_FALSE(setup.handle(kit::KeyEvent{kit::KeyCode::function(2), Mods::NONE}));
  EXPECT_TRUE(take_posted().empty());
  EXPECT_EQ(setup.picker().title, "Axis Y");
  EXPECT_TRUE(setup.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (std::vector<ActionId>{ActionId::CloseTabModal, ActionId::ClosePopup}));
}

}  // namespace
}  // namespace velmor
