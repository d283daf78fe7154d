/*
 * Drives the two-step histogram dialog, which first picks a column and then asks for a bucket
 * count. Tests send key events to the setup and read the outcome from its step accessors and from
 * the actions it posted. A text column is posted straight from the first step, while the other
 * offered kinds go on to the bucket step. Posted actions and the icon setting outlive a single
 * test, so the fixture resets them.
 */
#include "tui/plots/histogram_setup.hpp"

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

// One column of every kind the histogram offers or leaves out, in this order.
engine::Frame mixed_frame() {
  // The casts fix the column types. Of these eleven columns the picker offers eight; day, list and
  // span are there to be left out.
  return sql_frame(
      "SELECT 1::TINYINT AS i8, 'a' AS name, DATE '2024-01-01' AS day, true AS flag, [1, 2] AS list, "
      "2.5::DOUBLE AS f64, 1.25::DECIMAL(6, 2) AS price, 3::UHUGEINT AS u128, INTERVAL 1 DAY AS span, "
      "5::UBIGINT AS u64, 7::HUGEINT AS i128");
}

class HistogramSetupTest : public ::testing::Test {
protected:
  // An action left over from earlier code would upset the exact size checks on the posted list.
  void SetUp() override { take_posted(); }
  void TearDown() override {
    take_posted();
    // Doing this here also covers a test that an ASSERT ended early, so icon titles cannot leak
    // into the next test.
    set_use_nerd_font(false);
  }
  TestThemeScope theme;
};

// Selects the entry named `name` by typing it as the query (every name here is matched first by itself).
void pick(HistogramSetup& setup, std::string_view name) {
  // The result of Enter is ignored on purpose, so callers judge the choice by the accessors or the
  // posted actions.
  type_into(setup, name);
  setup.handle(key(KeyKind::Enter));
}

TEST_F(HistogramSetupTest, OffersNumbersBooleansAndTextsInFrameOrder) {
  HistogramSetup setup(mixed_frame());
  SearchPicker<engine::DataType>* picker = setup.column_picker();
  ASSERT_NE(picker, nullptr);
  // The order is that of the frame, not grouped by type: the text column sits between two numbers.
  EXPECT_EQ(picker->items, (std::vector<std::string>{"i8", "name", "flag", "f64", "price", "u128", "u64", "i128"}));
  EXPECT_EQ(picker->title, "Column");
  EXPECT_EQ(picker->query_input.value(), "");
  // The values run parallel to the items, so index 1 is the type of "name" and index 2 that of
  // "flag".
  ASSERT_EQ(picker->values.size(), picker->items.size());
  EXPECT_EQ(picker->values[1].id(), engine::TypeId::String);
  EXPECT_EQ(picker->values[2].id(), engine::TypeId::Boolean);

  kit::Buffer buf = draw_on_screen(setup, 100, 40);
  // The substring is counted in bytes: the corner takes three in UTF-8 and " Column " eight, which
  // makes 11.
  EXPECT_EQ(row_text(buf, 3).substr(10, 11), "╭ Column ");
  EXPECT_EQ(list_rows(buf, 6, 3, 10, 80), (std::vector<std::string>{"i8", "name", "flag"}));
}

TEST_F(HistogramSetupTest, NerdFontTitlesCarryTheirIcons) {
  // Switched on before the setup is built, so the check holds whether a title is composed at
  // construction or later.
  set_use_nerd_font(true);
  HistogramSetup setup(mixed_frame());
  EXPECT_EQ(setup.column_picker()->title, "\uf0db  Column");
  // With no query Enter takes the first entry, i8. It is a number, so the bucket step opens.
  setup.handle(key(KeyKind::Enter));
  ASSERT_NE(setup.bucket_dialog(), nullptr);
  EXPECT_EQ(setup.bucket_dialog()->title, "\uf080  Buckets");
}

TEST_F(HistogramSetupTest, TextColumnPostsAtOnceAndStaysOnTheColumn) {
  HistogramSetup setup(mixed_frame());
  pick(setup, "name");
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].id(), ActionId::ShowHistogram);
  EXPECT_EQ(posted[0].as<payload::Histogram>().column, "name");
  // Zero marks the absence of a bucket count. It cannot be mistaken for an entered one, because a
  // typed 0 is refused.
  EXPECT_EQ(posted[0].as<payload::Histogram>().buckets, 0u);
  // Posting neither closes the setup nor moves it on; the picker is still the current step.
  EXPECT_NE(setup.column_picker(), nullptr);
  EXPECT_EQ(setup.bucket_column(), std::nullopt);
}

TEST_F(HistogramSetupTest, OtherColumnsAskForTheBucketCount) {
  // A new setup per name is needed, since after one choice the keys go to the bucket dialog and no
  // longer to the picker. The boolean column takes the same path as the numbers.
  for (std::string_view name : {"flag", "f64", "price", "u128"}) {
    HistogramSetup setup(mixed_frame());
    pick(setup, name);
    // Nothing may be posted yet, because the action has to carry the bucket count.
    EXPECT_TRUE(take_posted().empty()) << name;
    EXPECT_EQ(setup.column_picker(), nullptr) << name;
    EXPECT_EQ(setup.bucket_column(), std::string(name));
    TextInputDialog* dialog = setup.bucket_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title, "Buckets");
    EXPECT_EQ(dialog->input.value(), "24");
    // The cursor stands behind the prefilled "24", so Backspace deletes from its end and typed
    // digits are appended.
    EXPECT_EQ(dialog->input.cursor(), 2u);
    EXPECT_EQ(dialog->input.char_filter, InputFilter::Digits);
  }
}

TEST_F(HistogramSetupTest, SelectedRowIsChosenWithoutAQuery) {
  HistogramSetup setup(mixed_frame());
  // Two steps down from the first row pass i8 and name and land on flag.
  setup.handle(key(KeyKind::Down));
  setup.handle(key(KeyKind::Down));
  setup.handle(key(KeyKind::Enter));
  EXPECT_EQ(setup.bucket_column(), "flag");
}

TEST_F(HistogramSetupTest, BucketCountIsCheckedOnEnter) {
  struct Case {
    std::string text;
    std::optional<std::size_t> buckets;  // none: the status message
  };
  // Reading comes before the range check. The text ending in 616 is one more than 64 bits can
  // hold, so it falls back to 2 and is accepted; the one ending in 615 still reads as a number and
  // is then refused for its size. Leading zeros do not matter: "007" gives 7.
  const Case cases[] = {
      {"24", 24},          {"2", 2}, {"99", 99}, {"100", std::nullopt},       {"1", std::nullopt},
      {"0", std::nullopt}, {"", 2},  {"007", 7}, {"18446744073709551616", 2}, {"18446744073709551615", std::nullopt}};
  for (const Case& c : cases) {
    HistogramSetup setup(mixed_frame());
    pick(setup, "f64");
    // Replaces the prefilled "24" in one go; typing would append to it instead.
    setup.bucket_dialog()->input.set_value(c.text, c.text.size());
    // A refused count still consumes the key, so the return value is the same in both branches.
    EXPECT_TRUE(setup.handle(key(KeyKind::Enter)));
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 1u) << c.text;
    if (c.buckets) {
      ASSERT_EQ(posted[0].id(), ActionId::ShowHistogram) << c.text;
      EXPECT_EQ(posted[0].as<payload::Histogram>().column, "f64");
      EXPECT_EQ(posted[0].as<payload::Histogram>().buckets, *c.buckets) << c.text;
    } else {
      ASSERT_EQ(posted[0].id(), ActionId::ShowStatus) << c.text;
      EXPECT_EQ(posted[0].as<payload::Text>().text, "Bucket count must be between 2 and 100");
    }
    EXPECT_EQ(setup.bucket_column(), "f64") << "the step stays open";
    EXPECT_EQ(setup.bucket_dialog()->input.value(), c.text) << "the text is kept";
  }
}

// Calls the reader directly, because the digit filter of the dialog would keep signs and spaces
// from ever reaching it. One leading plus is accepted, and text that does not read as a number
// gives 2. No upper limit is applied here: the largest 64-bit value comes back unchanged.
TEST_F(HistogramSetupTest, BucketTextsThatAreNotPlainDigitsReadAsTwo) {
  const std::pair<std::string_view, std::uint64_t> cases[] = {
      {"+5", 5},
      {"+", 2},
      {"", 2},
      {"5a", 2},
      {"-3", 2},
      {" 4", 2},
      {"\u00b2", 2},
      {"99999999999999999999", 2},
      {"18446744073709551615", 18446744073709551615u},  // the largest that reads
  };
  for (auto [text, count] : cases) EXPECT_EQ(read_bucket_count(text), count) << text;
}

TEST_F(HistogramSetupTest, TypedDigitsReachTheBucketCount) {
  HistogramSetup setup(mixed_frame());
  pick(setup, "i8");
  // Two Backspaces remove the prefilled "24". Without them the text would become "245", which is
  // out of range.
  setup.handle(key(KeyKind::Backspace));
  setup.handle(key(KeyKind::Backspace));
  type_into(setup, "x5");  // the input takes digits only
  setup.handle(key(KeyKind::Enter));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].as<payload::Histogram>().buckets, 5u);

  kit::Buffer buf = draw_on_screen(setup, 100, 40);
  bool shown = false;
  // Searches the rows one by one, so the test does not depend on where the dialog is placed.
  for (std::uint16_t y = 0; y < 40; ++y) shown = shown || row_text(buf, y).find("╭ Buckets ") != std::string::npos;
  EXPECT_TRUE(shown) << "the bucket step draws its dialog";
}

TEST_F(HistogramSetupTest, EscClosesFromEitherStepOtherKeysPassThrough) {
  HistogramSetup setup(mixed_frame());
  // A modifier turns Esc and Enter into other keys: they are reported as not handled and post
  // nothing.
  EXPECT_FALSE(setup.handle(key(KeyKind::Esc, Mods::SHIFT)));
  EXPECT_FALSE(setup.handle(key(KeyKind::Enter, Mods::ALT)));
  EXPECT_FALSE(setup.handle(kit::KeyEvent{kit::KeyCode::function(1), Mods::NONE}));
  EXPECT_TRUE(take_posted().empty());
  EXPECT_TRUE(setup.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (std::vector<ActionId>{ActionId::CloseTabModal, ActionId::ClosePopup}));

  // Esc only posted its actions and left the setup usable, so the same object can go on to the
  // bucket step for the second half.
  pick(setup, "f64");
  take_posted();
  EXPECT_TRUE(setup.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (std::vector<ActionId>{ActionId::CloseTabModal, ActionId::ClosePopup}));
}

TEST_F(HistogramSetupTest, NothingToChooseDoesNothing) {
  // The first frame has no column of an offered kind, so its list is empty from the start. The
  // second offers n until the query filters it out.
  for (const char* sql : {"SELECT DATE '2024-01-01' AS day", "SELECT 1 AS n"}) {
    HistogramSetup setup(sql_frame(sql));
    type_into(setup, "zzz");  // no match for a non-empty query either
    // Enter is consumed even with no row to choose, and the setup stays on the column step.
    EXPECT_TRUE(setup.handle(key(KeyKind::Enter))) << sql;
    EXPECT_TRUE(take_posted().empty()) << sql;
    EXPECT_NE(setup.column_picker(), nullptr) << sql;
  }
}

}  // namespace
}  // namespace velmor
