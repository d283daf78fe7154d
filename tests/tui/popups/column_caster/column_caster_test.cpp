/*
 * Checks the conversion of one column of a frame to another type and the two-step popup that asks
 * for it. cast_column returns either a new frame or an error: the column is already of that kind,
 * its values do not fit, or its text cannot be parsed. ColumnCaster first picks a column, then a
 * type, and only then casts and posts the outcome. The posted actions and the nerd font setting
 * are shared between tests, so the popup's fixture resets both before each test.
 */
#include "tui/popups/column_caster/column_caster.hpp"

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
using engine::DataType;
using engine::TypeId;
using Ids = std::vector<ActionId>;

// Gives a success a readable text too, so that a cast which should have failed shows up as "(no
// error)" in the comparison.
std::string error_text(const Result<engine::Frame>& r) { return r.ok() ? "(no error)" : r.error().message(); }

// One column of each kind the caster meets, with a null in the columns where
// nulls matter.
engine::Frame mixed() {
  // Column positions count: later checks read dec as column 3 and whole as column 7. The casts in
  // the select fix the types, which the bare literals would not do.
  return sql_frame(
      "SELECT i32::INTEGER AS i32, u8::UTINYINT AS u8, f32::FLOAT AS f32, "
      "dec::DECIMAL(5,2) AS dec, digits, flags, "
      "days, whole::DOUBLE AS whole, day::DATE AS day, stamp::TIMESTAMPTZ AS "
      "stamp, word, yes, huge::DOUBLE AS huge "
      "FROM (VALUES (1, 1, 1.5, 2.25, '7', 'true', '2024-03-01', 1.0, "
      "'2024-03-01', '2024-03-01 10:00:00+00', 'x', "
      "true, 1e300), "
      "(2, 200, NULL, 3.5, NULL, 'false', '2024-12-31', NULL, NULL, NULL, 'y', "
      "false, 1.0)"
      ") t(i32, u8, f32, dec, digits, flags, days, whole, day, stamp, word, "
      "yes, huge)");
}

TEST(CastColumn, AlreadyOfTheTargetsKindIsRefused) {
  struct Case {
    std::string column;
    CastTarget target;
    std::string message;
  };
  engine::Frame frame = mixed();
  // The message names the target and not the column's exact type: a UTINYINT column is "already
  // Int".
  for (const Case& c : {
           Case{"i32", CastTarget::Int, "Column 'i32' is already Int"},
           Case{"u8", CastTarget::Int, "Column 'u8' is already Int"},
           Case{"f32", CastTarget::Float, "Column 'f32' is already Float"},
           Case{"whole", CastTarget::Float, "Column 'whole' is already Float"},
           Case{"word", CastTarget::String, "Column 'word' is already String"},
           Case{"day", CastTarget::Date, "Column 'day' is already Date"},
           Case{"stamp", CastTarget::Datetime, "Column 'stamp' is already Datetime"},
           Case{"yes", CastTarget::Boolean, "Column 'yes' is already Boolean"},
       }) {
    Result<engine::Frame> cast = cast_column(frame, c.column, c.target);
    EXPECT_EQ(error_text(cast), c.message) << c.column;
  }
}

// Width, sign, time unit and time zone do not matter within a kind. Types that are merely close do
// not match, so they go on to a real conversion: a decimal can still be cast to Float, and a
// Boolean to Int.
TEST(CastColumn, KindsMatchOnlyTheirOwnTarget) {
  EXPECT_TRUE(already_of_kind(TypeId::Int128, CastTarget::Int));
  EXPECT_TRUE(already_of_kind(TypeId::UInt64, CastTarget::Int));
  EXPECT_TRUE(already_of_kind(TypeId::Float16, CastTarget::Float));
  EXPECT_TRUE(already_of_kind(DataType::datetime(engine::TimeUnit::Nanoseconds, "UTC"), CastTarget::Datetime));
  EXPECT_FALSE(already_of_kind(DataType::decimal(5, 2), CastTarget::Float));
  EXPECT_FALSE(already_of_kind(TypeId::Int64, CastTarget::Float));
  EXPECT_FALSE(already_of_kind(TypeId::Float64, CastTarget::Int));
  EXPECT_FALSE(already_of_kind(TypeId::Date, CastTarget::Datetime));
  EXPECT_FALSE(already_of_kind(TypeId::Categorical, CastTarget::String));
  EXPECT_FALSE(already_of_kind(TypeId::Boolean, CastTarget::Int));
}

// Covers columns that hold typed values, not text. Integers become Int64 and floats Float64,
// whatever the width of the source.
TEST(CastColumn, ConversionsKeepNameAndPositionAndGiveTheTargetType) {
  struct Case {
    std::string column;
    CastTarget target;
    DataType type;
  };
  engine::Frame frame = mixed();
  for (const Case& c : {
           Case{"dec", CastTarget::Float, TypeId::Float64},
           Case{"i32", CastTarget::Float, TypeId::Float64},
           Case{"whole", CastTarget::Int, TypeId::Int64},  // its null stays a null
           Case{"f32", CastTarget::String, TypeId::String},
           Case{"day", CastTarget::Datetime, DataType::datetime(engine::TimeUnit::Milliseconds)},
           Case{"stamp", CastTarget::Date, TypeId::Date},
           Case{"yes", CastTarget::Int, TypeId::Int64},
       }) {
    Result<engine::Frame> cast = cast_column(frame, c.column, c.target);
    ASSERT_TRUE(cast.ok()) << c.column << ": " << error_text(cast);
    // The whole list is compared, which proves both the names and their order.
    EXPECT_EQ(cast->column_names(), frame.column_names()) << c.column;
    std::size_t index = *frame.column_index(c.column);
    EXPECT_EQ(cast->schema()[index].dtype, c.type) << c.column << " became " << cast->schema()[index].dtype.name();
    EXPECT_EQ(cast->height(), 2u);
    // The columns that were not asked for must keep their types.
    for (std::size_t j = 0; j < frame.width(); ++j) {
      if (j == index) continue;
      EXPECT_EQ(cast->schema()[j].dtype, frame.schema()[j].dtype) << frame.schema()[j].name;
    }
  }
  Result<engine::Frame> whole = cast_column(frame, "whole", CastTarget::Int);
  ASSERT_TRUE(whole.ok());
  // Row 0 holds 1.0 and becomes 1. Row 1 was null before the cast, so it does not count as a lost
  // value.
  EXPECT_EQ(whole->value(0, 7)->as_int64(), 1);
  EXPECT_TRUE(whole->value(1, 7)->is_null());
  Result<engine::Frame> dec = cast_column(frame, "dec", CastTarget::Float);
  ASSERT_TRUE(dec.ok());
  EXPECT_DOUBLE_EQ(dec->value(0, 3)->as_double(), 2.25);
}

// A cast is refused when it would turn a value into a null, because data would be lost without a
// word. Nulls that were there before are allowed.
TEST(CastColumn, AConversionThatMakesANullIsRefused) {
  engine::Frame frame = mixed();
  // 1e300 lies far beyond the largest Int64, about 9.2e18.
  EXPECT_EQ(error_text(cast_column(frame, "huge", CastTarget::Int)), "Column 'huge' cannot be refined to Int");
  engine::Frame wide = sql_frame("SELECT * FROM (VALUES (1e30::DECIMAL(38,0)), (NULL), (5)) t(n)");
  // 1e30 fits DECIMAL(38,0) but not Int64. The column already has one null and would end up with
  // two, so a null of its own does not hide the loss.
  EXPECT_EQ(error_text(cast_column(wide, "n", CastTarget::Int)), "Column 'n' cannot be refined to Int");
  engine::Frame small = sql_frame("SELECT * FROM (VALUES (300::INTEGER), (NULL)) t(n)");
  // The counterpart: 300 has a text form and the null stays one, so nothing is lost.
  Result<engine::Frame> as_string = cast_column(small, "n", CastTarget::String);
  ASSERT_TRUE(as_string.ok()) << error_text(as_string);
  EXPECT_EQ(as_string->value(0, 0)->as_string(), "300");
}

TEST(CastColumn, TextIsParsedOnlyWhenNoNullIsAdded) {
  struct Case {
    std::string column;
    CastTarget target;
    std::optional<DataType> type;  // none: refused with the parse error
  };
  engine::Frame frame = mixed();
  // The digits column holds '7' and a null, and still parses, since its null was there before.
  // Refused text gets the message "could not be parsed", unlike the "cannot be refined" of typed
  // columns.
  for (const Case& c : {
           Case{"digits", CastTarget::Int, DataType(TypeId::Int64)},
           Case{"digits", CastTarget::Float, DataType(TypeId::Float64)},
           Case{"flags", CastTarget::Boolean, DataType(TypeId::Boolean)},
           Case{"days", CastTarget::Date, DataType(TypeId::Date)},
           Case{"days", CastTarget::Datetime, std::nullopt},  // no date-time format reads a bare date
           Case{"word", CastTarget::Int, std::nullopt},
           Case{"flags", CastTarget::Int, std::nullopt},
           Case{"digits", CastTarget::Boolean, std::nullopt},
           Case{"days", CastTarget::Float, std::nullopt},
       }) {
    Result<engine::Frame> cast = cast_column(frame, c.column, c.target);
    if (!c.type) {
      EXPECT_EQ(error_text(cast), "Column '" + c.column + "' could not be parsed") << cast_target_name(c.target);
      // A refusal carries no frame, so there is no type to look at.
      continue;
    }
    ASSERT_TRUE(cast.ok()) << c.column << ": " << error_text(cast);
    EXPECT_EQ(cast->schema()[*frame.column_index(c.column)].dtype, *c.type) << c.column;
  }
  engine::Frame stamps = sql_frame(
      "SELECT * FROM (VALUES ('2024-03-01 "
      "10:00:00'), ('2024-03-02T11:30:00')) t(s)");
  // The first text picks the format, which the second does not follow.
  EXPECT_EQ(error_text(cast_column(stamps, "s", CastTarget::Datetime)), "Column 's' could not be parsed");
  // A Date target refuses the same two texts.
  EXPECT_EQ(error_text(cast_column(stamps, "s", CastTarget::Date)), "Column 's' could not be parsed");
  engine::Frame one_format = sql_frame("SELECT * FROM (VALUES ('2024-03-01 10:00:00'), (NULL)) t(s)");
  Result<engine::Frame> parsed = cast_column(one_format, "s", CastTarget::Datetime);
  ASSERT_TRUE(parsed.ok()) << error_text(parsed);
  EXPECT_EQ(parsed->schema()[0].dtype, DataType::datetime(engine::TimeUnit::Milliseconds));
  // A null beside a text that parses is kept and does not cause a refusal.
  EXPECT_TRUE(parsed->value(1, 0)->is_null());
}

// Fixture for the popup. The font setting is global and changes the titles, so it is switched off
// before each test and again afterwards, even when a fatal check ends the test early.
class ColumnCasterTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_use_nerd_font(false);
    take_posted();
  }
  void TearDown() override { set_use_nerd_font(false); }
  // Both columns are text: price can be read as numbers and item cannot, which gives one column
  // for success and one for refusal.
  engine::Frame prices() { return sql_frame("SELECT * FROM (VALUES ('a', '1.5'), ('b', '2')) t(item, price)"); }
  TestThemeScope theme_;
};

TEST_F(ColumnCasterTest, ColumnThenTypePushesTheCastViewWithItsStepAndStatus) {
  ColumnCaster caster(prices());
  EXPECT_EQ(caster.column_picker().items, (std::vector<std::string>{"item", "price"}));
  EXPECT_EQ(caster.column_picker().title, "Column");
  EXPECT_TRUE(caster.handle(key(KeyKind::Down)));
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  // Choosing the column only moves to the next step. Nothing is posted until a type is chosen.
  EXPECT_EQ(posted_ids(), Ids{});
  ASSERT_EQ(caster.column(), "price");
  EXPECT_EQ(caster.type_picker().items,
            (std::vector<std::string>{"Boolean", "Date", "Datetime", "Float", "Int", "String"}));
  EXPECT_EQ(caster.type_picker().title, "Type");
  EXPECT_EQ(caster.type_picker().list_state.selected, 0u);
  // From Boolean at 0, three steps down pass Date and Datetime and reach Float at 3.
  for (int i = 0; i < 3; ++i) caster.handle(key(KeyKind::Down));
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
  ASSERT_EQ(posted[1].id(), ActionId::PushView);
  const auto& pushed = posted[1].as<payload::FrameStep>();
  EXPECT_EQ(pushed.step, (StepDescription{StepKind::Cast, "'price' as Float"}));
  EXPECT_EQ(pushed.frame.schema()[1].dtype, DataType(TypeId::Float64));
  // The pushed frame holds the parsed number, not just the new type: the text '1.5' became 1.5.
  EXPECT_DOUBLE_EQ(pushed.frame.value(0, 1)->as_double(), 1.5);
  EXPECT_EQ(posted[2].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[2].as<payload::Text>().text, "Column 'price' were casted to 'Float'");
  EXPECT_EQ(caster.column(),
            "price");  // stays in the type step until the close is applied
}

// The popup closes on a refusal as well, and the close is queued before the error. The first
// caster fails on parsing 'a' and 'b', the second because item is text already.
TEST_F(ColumnCasterTest, ARefusalClosesFirstAndShowsWhy) {
  ColumnCaster caster(prices());
  caster.handle(key(KeyKind::Enter));  // item
  type_into(caster, "int");
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
  ASSERT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_EQ(posted[1].as<payload::Text>().text, "Column 'item' could not be parsed");

  // A new caster is needed, as the first one stays in its type step.
  ColumnCaster again(prices());
  again.handle(key(KeyKind::Enter));
  type_into(again, "str");
  again.handle(key(KeyKind::Enter));
  posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].as<payload::Text>().text, "Column 'item' is already String");
}

TEST_F(ColumnCasterTest, TypingFiltersAndEnterTakesTheSelectedMatch) {
  ColumnCaster caster(prices());
  type_into(caster, "pr");
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  ASSERT_EQ(caster.column(), "price");
  // Two matches remain with the first one selected, so one Down moves to Datetime.
  type_into(caster, "dat");  // Date, Datetime
  EXPECT_EQ(caster.type_picker().row_count(), 2u);
  EXPECT_TRUE(caster.handle(key(KeyKind::Down)));
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].as<payload::Text>().text,
            "Column 'price' could not be parsed");  // as Datetime
}

// A query without a match, or a frame without columns, leaves nothing to take. Enter is still
// consumed, but it posts nothing, not even a close.
TEST_F(ColumnCasterTest, EnterWithoutASelectionDoesNothing) {
  ColumnCaster caster(prices());
  type_into(caster, "zz");
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  EXPECT_FALSE(caster.column());
  EXPECT_EQ(posted_ids(), Ids{});
  ColumnCaster empty{engine::Frame()};
  EXPECT_TRUE(empty.handle(key(KeyKind::Enter)));
  EXPECT_FALSE(empty.column());
  // Two Backspaces remove "zz", so Enter has a column to take and "qq" is typed into the type
  // step.
  caster.handle(key(KeyKind::Backspace));
  caster.handle(key(KeyKind::Backspace));
  caster.handle(key(KeyKind::Enter));
  type_into(caster, "qq");
  EXPECT_TRUE(caster.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(ColumnCasterTest, EscClosesTheModalAndThePopupOtherKeysPass) {
  ColumnCaster caster(prices());
  // Keys the picker has no use for return false, so that others can handle them.
  EXPECT_FALSE(caster.handle(key(KeyKind::Enter, Mods::CONTROL)));
  EXPECT_FALSE(caster.handle(kit::KeyEvent{kit::KeyCode::function(1), Mods::NONE}));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(caster.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
  caster.handle(key(KeyKind::Enter));
  // In the type step Esc does not go back to the columns: it posts the same two closes as in the
  // first step.
  EXPECT_TRUE(caster.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
}

TEST_F(ColumnCasterTest, DrawsThePickerOfItsStep) {
  ColumnCaster caster(prices());
  kit::Buffer columns = draw_on_screen(caster, 60, 20);
  std::string screen;
  // The rows are joined with line breaks, so a match cannot run from one row into the next. The
  // text is also printed when a check fails.
  for (std::uint16_t y = 0; y < 20; ++y) screen += trimmed_row(columns, y) + "\n";
  EXPECT_NE(screen.find("Column"), std::string::npos) << screen;
  EXPECT_NE(screen.find("price"), std::string::npos) << screen;
  // A type name must not show while columns are being picked, just as a column name must not show
  // in the type step below.
  EXPECT_EQ(screen.find("Datetime"), std::string::npos) << screen;
  caster.handle(key(KeyKind::Enter));
  kit::Buffer types = draw_on_screen(caster, 60, 20);
  screen.clear();
  for (std::uint16_t y = 0; y < 20; ++y) screen += trimmed_row(types, y) + "\n";
  EXPECT_NE(screen.find("Type"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Datetime"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("price"), std::string::npos) << screen;
}

TEST_F(ColumnCasterTest, NerdFontTitlesCarryTheirIcons) {
  // Set before the caster is built. Both titles can be read at once, without choosing a column
  // first.
  set_use_nerd_font(true);
  ColumnCaster caster(prices());
  EXPECT_EQ(caster.column_picker().title, "\xEF\x83\x9B  Column");  // U+F0DB
  EXPECT_EQ(caster.type_picker().title, "\xEF\x83\xAC  Type");      // U+F0EC
}

}  // namespace
}  // namespace velmor
