/*
 * Checks the list of export formats and the picker built from it, which turns the chosen format
 * into the action that opens its export wizard. export_format_items gives the labels, and
 * export_format_picker wraps such a list in a ChoicePicker that handles the keys. Enter posts a
 * close followed by the format's action, so the order of labels and actions must agree. Reading
 * the posted actions also empties them, which lets one test check several choices in turn.
 */
#include "tui/popups/export/export_format_picker.hpp"

#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

// There is no theme here, because only one test draws. The font setting is global and is put back
// after each test.
class ExportFormatPickerTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_use_nerd_font(false);
    take_posted();
  }
  void TearDown() override { set_use_nerd_font(false); }
};

TEST_F(ExportFormatPickerTest, EightFormatsTitledFormatCsvSelected) {
  SearchPicker<ActionId> p = export_format_items();
  EXPECT_EQ(p.items, (std::vector<std::string>{"Csv", "Tsv", "Parquet", "Json", "JsonL", "Markdown", "Arrow", "Avro"}));
  EXPECT_EQ(p.title, std::optional<std::string>("Format"));
  EXPECT_EQ(p.list_state.selected, 0u);
  EXPECT_TRUE(p.query_input.value().empty());
}

TEST_F(ExportFormatPickerTest, NerdFontLabelsAreReadAtEveryCall) {
  set_use_nerd_font(true);
  // With the nerd font a label starts with a space, which the title does not. The spaces after the
  // icon also end the hex escape: a C straight after \x8E would be read as one more hex digit.
  EXPECT_EQ(export_format_label(ExportFormat::Csv), " \xEF\x83\x8E  Csv");                     // U+F0CE
  EXPECT_EQ(export_format_label(ExportFormat::JsonLines), " \xEE\x98\x8B  JsonL");             // U+E60B
  EXPECT_EQ(export_format_label(ExportFormat::Markdown), " \xEE\xAC\x9D  Markdown");           // U+EB1D
  EXPECT_EQ(export_format_items().title, std::optional<std::string>("\xEF\x80\x96  Format"));  // U+F016
  set_use_nerd_font(false);
  // The same call now gives the plain name, so no label is kept from the time the font was on.
  EXPECT_EQ(export_format_label(ExportFormat::Avro), "Avro");
}

TEST_F(ExportFormatPickerTest, EnterClosesThenOpensTheSelectedFormatsWizard) {
  // Listed in the order of the labels, so that i steps down from Csv reach the format of
  // actions[i].
  const Ids actions = {ActionId::ExportCsv,   ActionId::ExportTsv,      ActionId::ExportParquet, ActionId::ExportJson,
                       ActionId::ExportJsonl, ActionId::ExportMarkdown, ActionId::ExportArrow,   ActionId::ExportAvro};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // A fresh picker for each format starts at Csv again, which the count of Down keys relies on.
    ChoicePicker picker = export_format_picker();
    for (std::size_t n = 0; n < i; ++n) EXPECT_TRUE(picker.handle(key(KeyKind::Down)));
    EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
    EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, actions[i]})) << i;
  }
}

// The list is a ring: Up from 0 gives 7, the last of eight. Control with n and p moves like Down
// and Up and wraps as well.
TEST_F(ExportFormatPickerTest, UpFromTheFirstWrapsToAvroAndBack) {
  ChoicePicker picker = export_format_picker();
  EXPECT_TRUE(picker.handle(key(KeyKind::Up)));
  EXPECT_EQ(picker.picker().list_state.selected, 7u);
  EXPECT_TRUE(picker.handle(ctrl('n')));
  EXPECT_EQ(picker.picker().list_state.selected, 0u);
  EXPECT_TRUE(picker.handle(ctrl('p')));
  EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ExportAvro}));
}

TEST_F(ExportFormatPickerTest, AQueryListsShorterLabelsFirst) {
  // Needed for the drawing below, and held until the test ends.
  TestThemeScope theme;
  ChoicePicker picker = export_format_picker();
  type_into(picker, "json");
  kit::Buffer buf = draw_on_screen(picker, 100, 40);
  EXPECT_EQ(list_rows(buf, 6, 2, 10, 80), (std::vector<std::string>{"Json", "JsonL"}));
  EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ExportJson}));

  ChoicePicker second = export_format_picker();
  type_into(second, "json");
  EXPECT_TRUE(second.handle(key(KeyKind::Down)));
  EXPECT_TRUE(second.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ExportJsonl}));
}

// The modal closes even though there is nothing to export, and no export action follows.
TEST_F(ExportFormatPickerTest, EnterWithoutAMatchOnlyCloses) {
  ChoicePicker picker = export_format_picker();
  type_into(picker, "xyz");
  EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::CloseTabModal});
}

// With Shift or Control these keys return false, post nothing and leave the selection at 0. A
// plain Esc posts a second close, for the popup, which Enter does not.
TEST_F(ExportFormatPickerTest, EscClosesModifiedKeysAreNotUsed) {
  ChoicePicker picker = export_format_picker();
  EXPECT_FALSE(picker.handle(key(KeyKind::Enter, Mods::SHIFT)));
  EXPECT_FALSE(picker.handle(key(KeyKind::Esc, Mods::CONTROL)));
  EXPECT_FALSE(picker.handle(key(KeyKind::Down, Mods::SHIFT)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_EQ(picker.picker().list_state.selected, 0u);
  EXPECT_TRUE(picker.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
}

}  // namespace
}  // namespace velmor
