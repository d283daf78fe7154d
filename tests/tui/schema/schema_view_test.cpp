/*
 * Draws the schema view into a buffer and checks the table list on the left, the selected table's
 * information on the right and the text for an empty catalogue. Drawing also updates the view: it
 * settles the selection, replaces the cached information when the entry has changed and limits the
 * scroll offset. Tests therefore change the view or the catalogue, draw again and look at both the
 * cells and the state. The catalogue is shared by the process, so the tests need it empty at the
 * start and unregister their tables at the end.
 */
#include "tui/schema/schema_view.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/settings.hpp"
#include "support/buffer_text.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using ::testing::HasSubstr;
using testing_support::cells;
using testing_support::numbers;
using testing_support::TestStyler;

// Strips blanks from both ends; a string of blanks alone becomes empty.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  std::size_t start = s.find_first_not_of(' ');
  return start == std::string::npos ? "" : s.substr(start);
}

class SchemaViewDrawing : public ::testing::Test {
protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running, since foreign tables would shift
    // the numbering and the selection.
    ASSERT_TRUE(sql::lock_catalogue()->tables().empty()) << "the catalogue belongs to these tests alone";
  }
  void TearDown() override {
    auto catalogue = sql::lock_catalogue();
    // Uses the names that register_frame() returned, not the ones that were asked for.
    for (const auto& name : names_) catalogue->unregister_table(name);
    set_use_nerd_font(false);
  }
  void register_tables(std::size_t n) {
    auto catalogue = sql::lock_catalogue();
    // Table t0 gets 1 row, t1 gets 2 and so on, so a height tells which table's information is
    // shown.
    for (std::size_t i = 0; i < n; ++i)
      names_.push_back(catalogue->register_frame("t" + std::to_string(i), numbers(i + 1), readers::origin::User{}));
  }
  kit::Buffer draw(std::uint16_t width, std::uint16_t height, bool inactive = false) {
    kit::Buffer buf(kit::Rect(0, 0, width, height));
    kit::Frame frame(buf, buf.area());
    render_schema_view(view, buf.area(), frame, inactive);
    return buf;
  }

  SchemaView view = fresh_schema_view();
  std::vector<std::string> names_;
  testing_support::TestThemeScope theme;
};

TEST_F(SchemaViewDrawing, EmptyCatalogueExplainsInACentredColumn) {
  kit::Buffer buf = draw(80, 20);
  std::vector<std::string> lines;
  // Reads only the cells inside the border and drops blank lines, so the text is compared apart
  // from its place.
  for (std::uint16_t y = 1; y < 19; ++y)
    if (std::string line = trimmed(cells(buf, 1, y, 78)); !line.empty()) lines.push_back(line);
  EXPECT_THAT(lines, ::testing::ElementsAre("No data frame found in the", "backed. Use the 'import'",
                                            "command to import data", "frames from files."));
  EXPECT_EQ(cells(buf, 0, 0, 1), "╭");
  // 26 columns wide from column 27, four rows from row 8.
  EXPECT_EQ(cells(buf, 27, 8, 26), "No data frame found in the");
  // The line has 18 characters, so centring it in 26 columns leaves 4 blanks on each side.
  EXPECT_EQ(cells(buf, 27, 11, 26), "    frames from files.    ");
  EXPECT_EQ(cells(buf, 0, 7, 80), "│" + std::string(78, ' ') + "│");
  kit::Buffer narrow = draw(4, 10);
  // The screen is 4 columns wide and the border takes two of them.
  EXPECT_EQ(cells(narrow, 0, 5, 4), "│  │") << "a box 0 columns wide shows nothing";
}

TEST_F(SchemaViewDrawing, TablesListAndTheFirstTablesInformation) {
  register_tables(2);
  kit::Buffer buf = draw(100, 16);
  EXPECT_EQ(cells(buf, 0, 0, 40), "╭─────────────── Tables ───────────────╮");
  EXPECT_EQ(cells(buf, 1, 1, 10), " 1 t0     ");
  EXPECT_EQ(cells(buf, 1, 2, 10), " 2 t1     ");
  EXPECT_THAT(cells(buf, 0, 15, 40), HasSubstr(" Open  Enter   Unload  Backspace "));
  // Column 1 belongs to the number, and the name starts at column 4; the two have different
  // colours.
  EXPECT_EQ(buf.cell({1, 1})->fg, TestStyler().subtext().fg);
  EXPECT_EQ(buf.cell({4, 1})->fg, TestStyler().text().fg);
  // Nothing was selected by the test: drawing settles on the first table.
  EXPECT_EQ(buf.cell({5, 1})->bg, TestStyler().row_highlight().bg) << "the first table is highlighted";
  EXPECT_NE(buf.cell({5, 2})->bg, TestStyler().row_highlight().bg);
  ASSERT_TRUE(view.info);
  EXPECT_EQ(view.info->info.height, 1u);
  EXPECT_EQ(cells(buf, 41, 2, 30), "Shape                   1 x 1 ");
  kit::Buffer inactive = draw(100, 16, true);
  EXPECT_NE(inactive.cell({5, 1})->bg, TestStyler().row_highlight().bg);
}

TEST_F(SchemaViewDrawing, NumbersRightAlignedToTheWidestCount) {
  register_tables(10);
  kit::Buffer buf = draw(100, 16);
  // The count of 10 needs two digits, so single digits get one more blank in front than with nine
  // tables.
  EXPECT_EQ(cells(buf, 1, 1, 7), "  1 t0 ");
  EXPECT_EQ(cells(buf, 1, 9, 7), "  9 t8 ");
  EXPECT_EQ(cells(buf, 1, 10, 7), " 10 t9 ");
  // Called by hand to empty the catalogue halfway. The names are cleared afterwards, or the
  // closing TearDown would unregister the first ten a second time.
  TearDown();
  names_.clear();
  register_tables(9);
  kit::Buffer nine = draw(100, 16);
  EXPECT_EQ(cells(nine, 1, 9, 6), " 9 t8 ");
}

TEST_F(SchemaViewDrawing, CachedInformationFollowsTheHighlightedEntry) {
  register_tables(3);
  draw(100, 12);
  ASSERT_TRUE(view.info);
  // Larger than a one-column table allows, to show that drawing corrects it.
  view.info->scroll = 5;
  draw(100, 12);
  EXPECT_EQ(view.info->info.height, 1u);
  EXPECT_EQ(view.info->scroll, 0u) << "clamped: one column fits";
  view.tables.select(2);
  draw(100, 12);
  EXPECT_EQ(view.info->info.height, 3u) << "another entry replaces the cache";
  // Unloading the highlighted last entry: its information stays until the list settles on a table again.
  sql::lock_catalogue()->unregister_table(names_[2]);
  kit::Buffer stale = draw(100, 12);
  EXPECT_EQ(view.info->info.height, 3u);
  // This draw moves the selection from the missing entry 2 to entry 1, but the information is
  // still that of t2 with its 3 rows.
  EXPECT_EQ(view.tables.selected, std::optional<std::size_t>(1));
  // Only the next draw finds t1 selected and loads its 2 rows.
  draw(100, 12);
  EXPECT_EQ(view.info->info.height, 2u);
}

TEST_F(SchemaViewDrawing, ChangedEntryResetsTheScroll) {
  // Thirty columns are more than the panel can show at this height, so an offset of 4 is not cut
  // back to 0.
  auto wide = testing_support::sql_frame("SELECT " + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += (i ? ", " : "") + std::string("1 AS c") + std::to_string(i);
    return s;
  }());
  names_.push_back(sql::lock_catalogue()->register_frame("wide", wide, readers::origin::User{}));
  draw(100, 16);
  view.info->scroll = 4;
  draw(100, 16);
  EXPECT_EQ(view.info->scroll, 4u) << "an equal entry keeps its offset";
  {
    // The block releases the catalogue before the next draw.
    auto catalogue = sql::lock_catalogue();
    sql::TableInfo changed = *catalogue->tables().find("wide");
    // One differing value under the same name is enough to make the entry count as another one.
    changed.total_null = 99;
    catalogue->insert_table_info("wide", changed);
  }
  draw(100, 16);
  EXPECT_EQ(view.info->scroll, 0u);
  EXPECT_EQ(view.info->info.total_null, 99u);
}

TEST_F(SchemaViewDrawing, NerdFontHints) {
  set_use_nerd_font(true);
  register_tables(1);
  kit::Buffer buf = draw(100, 16);
  // The icons replace the words Open and Unload, while the key names stay.
  EXPECT_THAT(cells(buf, 0, 15, 40), HasSubstr(" \uf07c   Enter   \uf1f8   Backspace "));
}

}  // namespace
}  // namespace velmor
