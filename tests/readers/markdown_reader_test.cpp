/*
 * Checks which tables collect_markdown_tables finds in a Markdown text and what text their cells
 * hold, against expected values written out by hand. The helpers tables and one wrap the call and
 * record a failure when it goes wrong, so most tests compare headers and rows straight away.
 * Further tests cover the naming of header cells, the limit on cell text and decode_entity on its
 * own.
 */
#include "readers/markdown_reader.hpp"

#include <gtest/gtest.h>

#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

using Names = std::vector<std::string>;

std::vector<MarkdownTable> tables(std::string_view text) {
  auto parsed = collect_markdown_tables(text);
  EXPECT_TRUE(parsed.ok());
  // On an error the failure is already recorded, and an empty list lets the caller go on without
  // touching a missing value.
  return parsed.ok() ? std::move(*parsed) : std::vector<MarkdownTable>{};
}

MarkdownTable one(std::string_view text) {
  auto all = tables(text);
  EXPECT_EQ(all.size(), 1u);
  // Guards the access to the first element; the count check above records a failure but does not
  // stop the test.
  return all.empty() ? MarkdownTable{} : std::move(all[0]);
}

TEST(MarkdownTables, HeaderAndBody) {
  auto t = one("| a | b |\n|---|:-:|\n| 1 | 2 |\n| 3 | 4 |\n");
  EXPECT_EQ(t.headers, (Names{"a", "b"}));
  EXPECT_EQ(t.rows, (TextRows{{"1", "2"}, {"3", "4"}}));
}

TEST(MarkdownTables, DelimiterCellsOfOneDashAreEnough) {
  for (const char* text :
       {"| a | b |\n|-|:-:|\n| 1 | 2 |\n", "a | b\n-|--\n1 | 2\n", "> | a | b |\n> |--|--|\n> | 1 | 2 |\n"}) {
    auto t = one(text);
    EXPECT_EQ(t.headers, (Names{"a", "b"})) << text;
    EXPECT_EQ(t.rows, (TextRows{{"1", "2"}})) << text;
  }
  // Code, a thematic break and setext headings stay what they are.
  EXPECT_TRUE(tables("```\n| a |\n|-|\n```\n\n---\n\nTitle\n--\n").empty());
}

TEST(MarkdownTables, ShortRowsArePaddedWithEmptyTextLongOnesCut) {
  auto t = one("| x | y | z |\n|---|---|---|\n| 1 |\n| 1 | 2 | 3 | 4 |\n");
  EXPECT_EQ(t.rows, (TextRows{{"1", "", ""}, {"1", "2", "3"}}));
}

TEST(MarkdownTables, InlineMarkupGivesItsText) {
  // A link gives its label and an image its alternative text, while the line break tag gives
  // nothing at all, so x and y join. Double tildes stay as typed. Known entities and numeric
  // references are decoded, and unknown names keep their ampersand and semicolon.
  auto t =
      one("| c |\n|---|\n| `co de` *em* **st** [link](http://x) ![alt](i.png) |\n| a \\| b |\n"
          "| x<br>y |\n| ~~t~~ |\n| &amp; &#65; &#x1F600; &bogus; &notit; |\n");
  ASSERT_EQ(t.rows.size(), 5u);
  EXPECT_EQ(t.rows[0][0], "co de em st link alt");
  EXPECT_EQ(t.rows[1][0], "a | b");
  EXPECT_EQ(t.rows[2][0], "xy");
  EXPECT_EQ(t.rows[3][0], "~~t~~");
  EXPECT_EQ(t.rows[4][0], "& A \xF0\x9F\x98\x80 &bogus; &notit;");
}

// Headers are listed as well as rows, since a pipe inside code splits a header cell just as it
// splits a body cell.
struct CodeSpanCase {
  const char* label;
  const char* text;
  Names headers;
  TextRows rows;
};
using velmor::testing_support::PrintTo;

class CodeSpansInCells : public ::testing::TestWithParam<CodeSpanCase> {};

// A row is cut at bare pipes before its code spans are read: an escaped pipe is a pipe inside code too, and
// a bare one ends the cell, leaving its backticks literal.
TEST_P(CodeSpansInCells, FollowTheTableRules) {
  auto t = one(GetParam().text);
  EXPECT_EQ(t.headers, GetParam().headers);
  EXPECT_EQ(t.rows, GetParam().rows);
}

// Two backslashes before a pipe are an escaped backslash, so the pipe is bare: the row splits and
// one backslash is shown. In span_in_the_next_cell the cut leaves a lone backtick in the first
// cell; in the second, the backtick after b pairs with the one before c, so the code between them
// is a single space and the last backtick stays literal, giving b, a space, c and a backtick. The
// row with p|q|r and s makes four cells, of which the two-column header keeps two.
INSTANTIATE_TEST_SUITE_P(
    Cases, CodeSpansInCells,
    ::testing::Values(
        CodeSpanCase{"escaped_pipe", "| a | b |\n|---|---|\n| `x\\|y` | `z\\|` |\n", {"a", "b"}, {{"x|y", "z|"}}},
        CodeSpanCase{
            "bare_pipe_splits", "| a | b | c |\n|---|---|---|\n| `p|q` | 3 |\n", {"a", "b", "c"}, {{"`p", "q`", "3"}}},
        CodeSpanCase{"split_beyond_the_header", "| a | b |\n|---|---|\n| `p|q|r` | s |\n", {"a", "b"}, {{"`p", "q"}}},
        CodeSpanCase{"longer_runs", "| a | b |\n|---|---|\n| `` p|q `` | r |\n", {"a", "b"}, {{"`` p", "q ``"}}},
        CodeSpanCase{"span_in_the_next_cell", "| a | b |\n|---|---|\n| `a | b` `c` |\n", {"a", "b"}, {{"`a", "b c`"}}},
        CodeSpanCase{"in_the_header", "| `h|i` |\n|---|---|\n| 1 | 2 |\n", {"`h", "i`"}, {{"1", "2"}}},
        CodeSpanCase{"even_backslashes_split", "| a | b |\n|---|---|\n| `x\\\\|y` |\n", {"a", "b"}, {{"`x\\", "y`"}}},
        CodeSpanCase{
            "backtick_inside_span", "| a | b |\n|---|---|\n| `` x ` y `` | z |\n", {"a", "b"}, {{"x ` y", "z"}}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(MarkdownTables, CodeBlocksStayCode) {
  EXPECT_TRUE(tables("```\n| `a|b` |\n|---|\n```\n").empty());
  // The backticks inside the tilde fence open nothing, so the table after it is still found. Its
  // row splits in two and the single column keeps the first part.
  auto t = one("~~~\n```x|`\n~~~\n\n| a |\n|---|\n| `1|2` |\n");
  EXPECT_EQ(t.rows, (TextRows{{"`1"}}));
}

// Tables inside a block quote and a list item take their place among the others by position in the
// text, not by depth.
TEST(MarkdownTables, TablesInDocumentOrderAnywhere) {
  auto all = tables(
      "# Title\n\n| a |\n|---|\n| 1 |\n\nSome text.\n\n> | b |\n> |---|\n> | 2 |\n\n"
      "- item\n\n  | c |\n  |---|\n  | 3 |\n");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].headers, (Names{"a"}));
  EXPECT_EQ(all[1].headers, (Names{"b"}));
  EXPECT_EQ(all[2].headers, (Names{"c"}));
}

TEST(MarkdownTables, HeaderOnlyAndNoTable) {
  auto t = one("| a | b |\n|---|---|\n");
  EXPECT_EQ(t.headers, (Names{"a", "b"}));
  EXPECT_TRUE(t.rows.empty());
  EXPECT_TRUE(tables("just a paragraph\n\n* list\n").empty());
  EXPECT_TRUE(tables("").empty());
  // A delimiter row of another width is no table.
  EXPECT_TRUE(tables("| a | b |\n|---|\n| 1 | 2 |\n").empty());
}

TEST(MarkdownTables, EmptyHeaderCells) {
  auto t = one("| Name |  | Name |\n|---|---|---|\n");
  // The reader leaves empty and repeated names alone; unique_header_names then turns the empty one
  // into column and the second Name into Name_2.
  EXPECT_EQ(t.headers, (Names{"Name", "", "Name"}));
  EXPECT_EQ(unique_header_names(t.headers), (Names{"Name", "column", "Name_2"}));
}

// Rows of one short cell are padded to the header's 100: far more cells than bytes. The budget of a small document
// is raised to a floor of megabytes, so without one these 300 rows read and only millions of them are refused;
// 3 full rows of the same width always read.
TEST(MarkdownTables, ManyPaddedCellsAreBounded) {
  std::string header = "|";
  std::string rule = "|";
  std::string full_row = "|";
  for (int i = 0; i < 100; ++i) header += " h |", rule += "---|", full_row += " a |";
  const std::string head = header + "\n" + rule + "\n";
  std::string padded = head;
  // Each of these two-byte lines becomes a row of 100 cells: 30000 cells from 600 bytes of body. A
  // line without a pipe still belongs to the table above it.
  for (int i = 0; i < 300; ++i) padded += "a\n";
  std::string full = head;
  for (int i = 0; i < 3; ++i) full += full_row + "\n";
  // The second argument sets the floor of the budget; 0 leaves just what the size of the text
  // allows.
  auto refused = collect_markdown_tables(padded, 0);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(),
            "the tables hold far more cell text than the input's size (deeply nested tables?)");
  auto within_floor = collect_markdown_tables(padded);
  ASSERT_TRUE(within_floor.ok()) << within_floor.error().message();
  EXPECT_EQ(within_floor->at(0).rows.size(), 300u);
  // Here the 300 cells are all written out in the text, so even without a floor the budget covers
  // them.
  auto read = collect_markdown_tables(full, 0);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(read->at(0).rows, TextRows(3, std::vector<std::string>(100, "a")));
}

// The null character, a surrogate and a number past the end of Unicode all become U+FFFD, bytes EF
// BF BD. A name that is not known comes back unchanged.
TEST(DecodeEntity, ReferenceForms) {
  EXPECT_EQ(decode_entity("&lt;"), "<");
  EXPECT_EQ(decode_entity("&eacute;"), "\xC3\xA9");
  EXPECT_EQ(decode_entity("&#0;"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_entity("&#xD800;"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_entity("&#99999999999;"), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_entity("&nosuchname;"), "&nosuchname;");
}

}  // namespace
}  // namespace velmor::readers
