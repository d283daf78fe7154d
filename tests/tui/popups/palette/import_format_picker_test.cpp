/*
 * Checks the list of import formats and the picker built on it: labels with and without icons, and
 * the actions posted by Enter and Esc. Position links a format's label to its import action, so
 * the two lists in these tests must keep the same order. The icon flag is shared between tests and
 * is reset around each one.
 */
#include "tui/popups/palette/import_format_picker.hpp"

#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using Ids = std::vector<ActionId>;

class ImportFormatPickerTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_use_nerd_font(false);
    // Empties the queue, so that the first check doesn't see actions of an earlier test.
    take_posted();
  }
  void TearDown() override { set_use_nerd_font(false); }
};

TEST_F(ImportFormatPickerTest, ThirteenFormatsTitledFormatCsvSelected) {
  SearchPicker<ActionId> p = import_format_items();
  EXPECT_EQ(p.items, (std::vector<std::string>{"Csv", "Tsv", "Parquet", "Jsonl", "Json", "Arrow", "Avro", "Fwf",
                                               "Sqlite", "Excel", "Logfmt", "Html", "Markdown"}));
  EXPECT_EQ(p.title, std::optional<std::string>("Format"));
  EXPECT_EQ(p.list_state.selected, 0u);
}

TEST_F(ImportFormatPickerTest, LabelsWithNerdFontIcons) {
  set_use_nerd_font(true);
  EXPECT_EQ(import_format_label(0), " \xEF\x83\x8E  Csv");        // U+F0CE
  EXPECT_EQ(import_format_label(12), " \xEE\xAC\x9D  Markdown");  // U+EB1D
  // One past the last format, 12, gives an empty label instead of a failure.
  EXPECT_EQ(import_format_label(13), "");
  // The title has no space before its icon, unlike the labels.
  EXPECT_EQ(import_format_items().title, std::optional<std::string>("\xEF\x80\x96  Format"));  // U+F016
  set_use_nerd_font(false);
  EXPECT_EQ(import_format_label(3), "Jsonl");
}

TEST_F(ImportFormatPickerTest, EnterPostsTheImportActionOfTheSelectedFormat) {
  const Ids actions = {ActionId::ImportCsv,     ActionId::ImportTsv,   ActionId::ImportParquet, ActionId::ImportJsonl,
                       ActionId::ImportJson,    ActionId::ImportArrow, ActionId::ImportAvro,    ActionId::ImportFwf,
                       ActionId::ImportSqlite,  ActionId::ImportExcel, ActionId::ImportLogfmt,  ActionId::ImportHtml,
                       ActionId::ImportMarkdown};
  for (std::size_t i = 0; i < actions.size(); ++i) {
    ChoicePicker picker = import_format_picker();
    // Walks down i rows from the first. The largest i is 12, the last row, so the selection never
    // wraps.
    for (std::size_t n = 0; n < i; ++n) EXPECT_TRUE(picker.handle(key(KeyKind::Down)));
    EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
    EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, actions[i]})) << i;
  }
}

TEST_F(ImportFormatPickerTest, TypedQueryPicksTheShortestMatch) {
  ChoicePicker picker = import_format_picker();
  // The cast keeps a char from being widened as a negative number where char is signed.
  for (char c : std::string("json")) EXPECT_TRUE(picker.handle(ch(static_cast<unsigned char>(c))));
  EXPECT_EQ(posted_ids(), Ids{});
  // The drawing computes the matches; Enter reads them.
  EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
  // Jsonl matches as well and stands earlier in the list, but Json is shorter and is therefore
  // ranked first.
  EXPECT_EQ(posted_ids(), (Ids{ActionId::ClosePopup, ActionId::ImportJson}));
}

TEST_F(ImportFormatPickerTest, EscClosesTheTabModalThenThePopup) {
  ChoicePicker picker = import_format_picker();
  EXPECT_TRUE(picker.handle(key(KeyKind::Esc)));
  // Esc posts two actions, the tab's modal before the popup, whereas Enter without a match posts
  // ClosePopup alone.
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
  EXPECT_FALSE(picker.handle(key(KeyKind::Tab)));
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(ImportFormatPickerTest, EnterWithoutAMatchOnlyCloses) {
  ChoicePicker picker = import_format_picker();
  // None of the format names contains a z, so the list of matches is empty.
  for (char c : std::string("zz")) picker.handle(ch(static_cast<unsigned char>(c)));
  EXPECT_TRUE(picker.handle(key(KeyKind::Enter)));
  EXPECT_EQ(posted_ids(), Ids{ActionId::ClosePopup});
}

}  // namespace
}  // namespace velmor
