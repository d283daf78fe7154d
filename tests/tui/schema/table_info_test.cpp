/*
 * Covers the size texts, the drawing of a table's information with its scrolling statistics, the
 * comparison of two table infos, and the panel that shows one over the screen. Drawing takes the
 * view by reference and writes the limited scroll offset back, so tests set an offset, draw and
 * read it again. The panel keeps such a view of its own: keys change its offset or post a
 * CloseTabModal. The action queue and the font flag are shared by the process and are reset around
 * the tests that use them.
 */
#include "tui/schema/table_info.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "support/buffer_text.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"
#include "tui/schema/info_panel.hpp"

namespace velmor {
namespace {

using ::testing::HasSubstr;
using testing_support::cells;
using testing_support::sql_frame;
using testing_support::TestStyler;
using Kind = kit::KeyCode::Kind;

struct SizeCase {
  std::uint64_t bytes;
  const char* text;
};

class FormatSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSize, UnitAndTwoDecimals) { EXPECT_EQ(format_size(GetParam().bytes), GetParam().text); }

// A unit is used from 1024 of the smaller one upwards, and plain bytes have no decimals. 1048575
// is one byte short of a megabyte, so it stays in KB and rounds to 1024.00. PB is the last unit: 2
// to the 64th divided by 2 to the 50th gives 16384.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatSize,
                         ::testing::Values(SizeCase{0, "0 B"}, SizeCase{1023, "1023 B"}, SizeCase{1024, "1.00 KB"},
                                           SizeCase{1536, "1.50 KB"}, SizeCase{1048575, "1024.00 KB"},
                                           SizeCase{1048576, "1.00 MB"}, SizeCase{3221225472, "3.00 GB"},
                                           SizeCase{std::uint64_t(1) << 40, "1.00 TB"},
                                           SizeCase{std::uint64_t(5) << 50, "5.00 PB"},
                                           SizeCase{~std::uint64_t(0), "16384.00 PB"}));

// A table of `columns` Int32 columns c0, c1, ... holding 1 and 2, and one null row.
TableInfoView info_of(std::size_t columns, readers::TableOrigin origin = readers::origin::User{}) {
  std::string select;
  // Needs at least one column, as an empty list would not be valid SQL. The separator goes before
  // each column but the first.
  for (std::size_t i = 0; i < columns; ++i) select += (i ? ", " : "") + std::string("v AS c") + std::to_string(i);
  auto frame = sql_frame("SELECT " + select + " FROM (VALUES (1), (NULL), (2)) t(v)");
  return TableInfoView{sql::table_info(frame, std::move(origin)), 0};
}

// The view is not const because drawing may lower its scroll offset.
kit::Buffer draw(TableInfoView& view, std::uint16_t width, std::uint16_t height) {
  kit::Buffer buf(kit::Rect(0, 0, width, height));
  kit::Frame frame(buf, buf.area());
  render_table_info(view, buf.area(), frame);
  return buf;
}

class TableInfoDrawing : public ::testing::Test {
protected:
  void TearDown() override { set_use_nerd_font(false); }
  testing_support::TestThemeScope theme;
};

TEST_F(TableInfoDrawing, InfoBoxAndStatistics) {
  // The totals are sums over both columns: 13 B twice is 26 B, and one null in each makes 2.
  TableInfoView view = info_of(2, readers::origin::File{"data/people.csv"});
  kit::Buffer buf = draw(view, 70, 11);
  // clang-format off
  const std::vector<std::string> expected = {
      "╭─────────────────────────────── Info ───────────────────────────────╮",
      "│Path                    data/people.csv                             │",
      "│Shape                   3 x 2                                       │",
      "│Total Estimated Memory  26 B                                        │",
      "│Total Null Count        2                                           │",
      "├────────────────────────────────────────────────────────────────────┤",
      "│Name        Type        Estimated S Null Count Min        Max       │",
      "│c0          Int32       13 B        1          1          2         │",
      "│c1          Int32       13 B        1          1          2         │",
      "│                                                                    │",
      "╰─────────────────────── Scroll  Shift+↓↑/JK ────────────────────────╯",
  };
  // clang-format on
  for (std::uint16_t y = 0; y < expected.size(); ++y) EXPECT_EQ(cells(buf, 0, y, 70), expected[y]) << "row " << y;
  // Labels, header cells and statistics rows each take their colour by index, so more than one
  // index is checked.
  EXPECT_EQ(buf.cell({1, 1})->fg, TestStyler().table_headers(0).fg) << "label 0";
  EXPECT_EQ(buf.cell({1, 4})->fg, TestStyler().table_headers(3).fg) << "label 3";
  EXPECT_EQ(buf.cell({25, 1})->fg, TestStyler().text().fg) << "values";
  // Name fills columns 1 to 12, so column 13 starts the second header cell.
  EXPECT_EQ(buf.cell({13, 6})->fg, TestStyler().table_headers(1).fg) << "header cell 1";
  EXPECT_TRUE(buf.cell({13, 6})->modifier.contains(kit::Modifier::BOLD)) << "the header row's style";
  EXPECT_EQ(buf.cell({1, 7})->bg, TestStyler().rows(0).bg);
  EXPECT_EQ(buf.cell({1, 8})->bg, TestStyler().rows(1).bg);
}

TEST_F(TableInfoDrawing, OriginTexts) {
  struct Case {
    readers::TableOrigin origin;
    const char* text;
  };
  for (const Case& c : {Case{readers::origin::Url{"https://x.test/a.csv"}, "https://x.test/a.csv"},
                        Case{readers::origin::Stdin{}, "Stdin"}, Case{readers::origin::User{}, "User"}}) {
    TableInfoView view = info_of(1, c.origin);
    kit::Buffer buf = draw(view, 60, 10);
    // The values start at column 25. The texts are plain ASCII, so their length in bytes is also
    // their width.
    EXPECT_EQ(cells(buf, 25, 1, std::uint16_t(std::string_view(c.text).size())), c.text);
  }
}

TEST_F(TableInfoDrawing, ScrollKeepsTheLastPageFull) {
  struct Case {
    std::size_t columns;
    std::uint16_t height;  // the statistics part is height - 6 rows
    std::size_t wanted, kept;
  };
  // Of the statistics part, one row is the header and one the bottom border. At height 18 this
  // leaves 18 - 6 - 2 = 10 rows, so 50 columns scroll to 40 at most. With 16 rows three columns
  // fit, which gives 0. At heights 7 and 6 no statistics row is left, and the limit is the number
  // of columns, 4.
  for (const Case& c : {Case{3, 16, 5, 0}, Case{50, 18, 40, 40}, Case{50, 18, 41, 40}, Case{50, 18, 7, 7},
                        Case{4, 7, 3, 3}, Case{4, 6, 9, 4}}) {
    TableInfoView view = info_of(c.columns);
    view.scroll = c.wanted;
    kit::Buffer buf = draw(view, 80, c.height);
    // Read after drawing, since that is what limits the offset.
    EXPECT_EQ(view.scroll, c.kept) << c.columns << " columns, height " << c.height;
  }
}

TEST_F(TableInfoDrawing, RowsFromTheOffsetKeepTheirStripes) {
  TableInfoView view = info_of(10);
  view.scroll = 3;
  kit::Buffer buf = draw(view, 80, 12);
  EXPECT_EQ(cells(buf, 1, 7, 2), "c3");
  // The stripe follows the column's own index, 3, and not its place on the screen, so a column
  // keeps its colour while the list scrolls.
  EXPECT_EQ(buf.cell({1, 7})->bg, TestStyler().rows(3).bg);
  // Rows 7 to 10 show four columns, c3 to c6.
  EXPECT_EQ(cells(buf, 1, 10, 2), "c6");
}

TEST_F(TableInfoDrawing, NerdFontScrollHint) {
  set_use_nerd_font(true);
  TableInfoView view = info_of(1);
  kit::Buffer buf = draw(view, 60, 10);
  EXPECT_THAT(cells(buf, 0, 9, 60), HasSubstr(" \uf07d  Shift+↓↑/JK "));
}

TEST(SameTableInfo, NanStatisticsCompareEqual) {
  // NaN is not equal to itself, so a plain comparison of the statistics would call a table
  // different from its own copy.
  auto frame = sql_frame("SELECT * FROM (VALUES (1.0), ('nan'::DOUBLE)) t(v)");
  sql::TableInfo a = sql::table_info(frame, readers::origin::User{});
  sql::TableInfo b = a;
  // Makes sure that the NaN really reaches the statistics; otherwise the next check would prove
  // nothing.
  EXPECT_TRUE(std::isnan(a.schema.at_position(0).second.max.as_double()));
  EXPECT_TRUE(same_table_info(a, b));
  b.height = 3;
  EXPECT_FALSE(same_table_info(a, b));
  // Starts again from an equal copy, so that only the origin differs.
  b = a;
  b.origin = readers::origin::Stdin{};
  EXPECT_FALSE(same_table_info(a, b));
  // The column has the same name here, but the data behind it is another.
  EXPECT_FALSE(same_table_info(a, sql::table_info(sql_frame("SELECT 1.0 AS v"), readers::origin::User{})));
}

class Panel : public ::testing::Test {
protected:
  // Emptied before and after each test, so that posts do not pass from one to the next.
  void SetUp() override { drain(); }
  void TearDown() override { drain(); }
  // Takes actions until the queue is empty and returns their ids in posting order, so each call
  // reports only what came since the last one.
  static std::vector<ActionId> drain() {
    std::vector<ActionId> ids;
    while (auto a = take_action()) ids.push_back(a->id());
    return ids;
  }
  testing_support::TestThemeScope theme;
};

TEST_F(Panel, CoversTheScreenLessItsMarginsWhateverItsArea) {
  InfoPanel panel(info_of(2).info);
  kit::Buffer buf(kit::Rect(0, 0, 60, 20));
  kit::Frame frame(buf, buf.area());
  // The small area passed here is ignored. The box follows the 60 by 20 buffer less 7 columns and
  // 3 rows on each side, which gives columns 7 to 52 and rows 3 to 16.
  panel.render(kit::Rect(50, 15, 5, 2), frame, false);
  EXPECT_EQ(cells(buf, 7, 3, 1), "╭");
  EXPECT_EQ(cells(buf, 52, 3, 1), "╮");
  EXPECT_EQ(cells(buf, 7, 16, 1), "╰");
  EXPECT_EQ(cells(buf, 0, 2, 60), std::string(60, ' '));
  EXPECT_EQ(cells(buf, 0, 17, 60), std::string(60, ' '));
}

TEST_F(Panel, TooSmallScreenDrawsNothingButKeysStillWork) {
  InfoPanel panel(info_of(2).info);
  // The side margins need 14 columns, one more than there are.
  kit::Buffer buf(kit::Rect(0, 0, 13, 20));
  kit::Frame frame(buf, buf.area());
  panel.render(buf.area(), frame, false);
  // An untouched buffer of the same size is the measure for having drawn nothing.
  EXPECT_EQ(testing_support::screen(buf), testing_support::screen(kit::Buffer(buf.area())));
  EXPECT_TRUE(panel.handle({kit::KeyCode::character(U'i'), 0}));
  EXPECT_EQ(drain(), (std::vector<ActionId>{ActionId::CloseTabModal}));
}

TEST_F(Panel, Keys) {
  // The panel is not drawn in this test, so its offset comes from the keys alone.
  InfoPanel panel(info_of(50).info);
  struct Case {
    kit::KeyEvent key;
    bool consumed;
    std::size_t scroll;
    std::vector<ActionId> posts;
  };
  const std::uint8_t SHIFT = kit::KeyModifiers::SHIFT, CTRL = kit::KeyModifiers::CONTROL;
  // The cases share one panel, so each offset builds on the one before: 1, 2, 3, back to 2, 1 and
  // 0, where another K stays at 0 instead of wrapping. Capital J and K scroll whatever the
  // modifiers shown, but an arrow needs Shift. Enter is consumed without effect, and q closes only
  // without Shift.
  for (const Case& c :
       {Case{{kit::KeyCode::character(U'J'), SHIFT}, true, 1, {}},
        Case{{kit::KeyCode::character(U'J'), CTRL}, true, 2, {}}, Case{{kit::KeyCode(Kind::Down), SHIFT}, true, 3, {}},
        Case{{kit::KeyCode(Kind::Up), SHIFT}, true, 2, {}}, Case{{kit::KeyCode::character(U'K'), 0}, true, 1, {}},
        Case{{kit::KeyCode::character(U'K'), SHIFT}, true, 0, {}},
        Case{{kit::KeyCode::character(U'K'), SHIFT}, true, 0, {}}, Case{{kit::KeyCode(Kind::Enter), 0}, true, 0, {}},
        Case{{kit::KeyCode(Kind::Down), 0}, false, 0, {}}, Case{{kit::KeyCode::character(U'j'), 0}, false, 0, {}},
        Case{{kit::KeyCode::character(U'q'), SHIFT}, false, 0, {}},
        Case{{kit::KeyCode::character(U'q'), 0}, true, 0, {ActionId::CloseTabModal}},
        Case{{kit::KeyCode::character(U'i'), 0}, true, 0, {ActionId::CloseTabModal}},
        Case{{kit::KeyCode(Kind::Esc), 0}, true, 0, {ActionId::CloseTabModal}}}) {
    EXPECT_EQ(panel.handle(c.key), c.consumed) << kit::describe(c.key);
    EXPECT_EQ(panel.view().scroll, c.scroll) << kit::describe(c.key);
    // Draining here also leaves the queue empty for the next case.
    EXPECT_EQ(drain(), c.posts) << kit::describe(c.key);
  }
}

}  // namespace
}  // namespace velmor
