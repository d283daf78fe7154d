/*
 * Pins down how fixed-width text becomes a table, from the bottom up. The first tests take width
 * detection and the splitting of single lines on their own, and the later ones send whole texts
 * through the parser, where header, separator and strictness interact. Widths count characters,
 * and an empty list of widths asks for detection. The last tests cover input large enough to be
 * parsed in pieces and a request for far too many cells.
 */
#include "readers/fwf_reader.hpp"

#include <gtest/gtest.h>

#include "support/case_printer.hpp"
#include "text_table_testing.hpp"

namespace velmor::readers {
namespace {

using velmor::testing_support::PrintTo;
using Rows = std::vector<std::vector<std::string>>;
using Widths = std::vector<std::size_t>;
using testing::rows_of;

// Parses text that is expected to succeed. A failure is recorded with the reader's message and an
// empty table is returned, so the error result is never dereferenced. Tests of refused input call
// parse_fixed_width directly.
TextTable parse(std::string_view text, Widths widths = {}, bool header = true, std::size_t separator = 1,
                bool flexible = true) {
  auto table = parse_fixed_width(text, {widths, header, separator, flexible});
  EXPECT_TRUE(table.ok()) << table.error().message();
  return table.ok() ? std::move(*table) : TextTable{};
}

// The label becomes part of the test name, so it must be unique and made of letters, digits and
// underscores.
struct DetectCase {
  const char* label;
  const char* text;
  Widths widths;
};

class DetectWidths : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectWidths, Widths) { EXPECT_EQ(detect_widths(GetParam().text), GetParam().widths); }

// In the first case, positions 2 to 4 are blank in both lines. The last of them is the separator
// and the others belong to the first field, which gives widths 4 and 4. The ideographic space in
// unicode_blank_counts is followed by a split literal, because the letter b would otherwise be
// read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(Cases, DetectWidths,
                         ::testing::Values(DetectCase{"runs_of_common_blanks", "id   name\n17   bob\n", {4, 4}},
                                           DetectCase{"no_blanks_one_column", "abc\nde\n", {3}},
                                           DetectCase{"blank_lines_ignored", "\n  \nab cd\n\n", {2, 2}},
                                           DetectCase{"measured_from_first_non_blank", "  a b\na b\n", {1, 1}},
                                           DetectCase{"unicode_blank_counts",
                                                      "a\xE3\x80\x80"
                                                      "b\nc d\n",
                                                      {1, 1}},
                                           DetectCase{"characters_not_bytes", "\xC3\xA9\xC3\xA9 x\nab y\n", {2, 1}},
                                           DetectCase{"nothing", " \n\t\n", {}}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(SplitFixedWidth, Rules) {
  std::vector<std::string_view> fields;
  Widths w = {4, 4};
  // The call returns a refusal, so false means that the line was accepted. The fields are
  // untrimmed views: "id  " keeps its two blanks.
  EXPECT_FALSE(split_fixed_width("id   name", w, 1, true, fields));
  EXPECT_EQ(fields, (std::vector<std::string_view>{"id  ", "name"}));
  EXPECT_FALSE(split_fixed_width("17   bob", w, 1, true, fields));
  EXPECT_EQ(fields, (std::vector<std::string_view>{"17  ", "bob"}));
  // Widths 4 and 4 with one separator need 9 characters and the line has 8. Flexible widths accept
  // the short last field, strict ones refuse the line.
  EXPECT_EQ(split_fixed_width("17   bob", w, 1, false, fields), LineRefusal::WidthMismatch);
  EXPECT_EQ(split_fixed_width("", w, 1, true, fields), LineRefusal::EmptyLine);
  // A separator of two that the line ends inside: the rest is empty, or the line is refused.
  Widths three = {2, 2, 2};
  EXPECT_FALSE(split_fixed_width("ab ", three, 2, true, fields));
  EXPECT_EQ(fields, (std::vector<std::string_view>{"ab", "", ""}));
  EXPECT_EQ(split_fixed_width("ab ", three, 2, false, fields), LineRefusal::WidthMismatch);
  // Text after the last field is never looked at.
  EXPECT_FALSE(split_fixed_width("abcdefgh", Widths{2}, 1, false, fields));
  EXPECT_EQ(fields, (std::vector<std::string_view>{"ab"}));
}

TEST(FixedWidth, ExampleWithFlexibleAndStrictWidths) {
  auto flexible = parse("id   name\n17   bob\n");
  EXPECT_EQ(flexible.names, (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(rows_of(flexible), (Rows{{"17", "bob"}}));
  // The longest line sets the last width, so the shorter data line is dropped with strict widths.
  auto strict = parse("id   name\n17   bob\n", {}, true, 1, false);
  // With no data row left, the names go too, just as for the header-only input in EmptyInputs.
  EXPECT_EQ(strict.height, 0u);
  EXPECT_TRUE(strict.names.empty());
}

TEST(FixedWidth, ShortLineWholeOrDropped) {
  auto flexible = parse("abc\nde\n", {}, false);
  EXPECT_EQ(flexible.names, (std::vector<std::string>{"column_1"}));
  EXPECT_EQ(rows_of(flexible), (Rows{{"abc"}, {"de"}}));
  EXPECT_EQ(rows_of(parse("abc\nde\n", {}, false, 1, false)), (Rows{{"abc"}}));
}

TEST(FixedWidth, HeaderNamesAreTrimmedAndMadeUnique) {
  // Both header fields are blank and trim to an empty name, so the second gets the suffix that
  // keeps it distinct.
  auto blanks = parse("     \nabcde\n", {2, 2});
  EXPECT_EQ(blanks.names, (std::vector<std::string>{"", "_2"}));
  auto same = parse("a  a \n1  2 \n", {2, 2});
  EXPECT_EQ(same.names, (std::vector<std::string>{"a", "a_2"}));
  EXPECT_EQ(rows_of(same), (Rows{{"1", "2"}}));
}

TEST(FixedWidth, NoHeaderNamesEveryWidth) {
  // With a separator of 0 the fields touch, so no character is skipped between them.
  auto table = parse("aabbcc\n", {2, 2, 2}, false, 0);
  EXPECT_EQ(table.names, (std::vector<std::string>{"column_1", "column_2", "column_3"}));
  EXPECT_EQ(rows_of(table), (Rows{{"aa", "bb", "cc"}}));
}

TEST(FixedWidth, EmptyInputs) {
  auto only_header = parse("id name\n");
  EXPECT_TRUE(only_header.names.empty());
  EXPECT_EQ(only_header.height, 0u);
  // Without a header, empty input is an empty table. With one, the missing first line is an error,
  // as the next case shows.
  auto empty = parse("", {}, false);
  EXPECT_TRUE(empty.columns.empty());
  auto failed = parse_fixed_width("", {{}, true, 1, true});
  ASSERT_FALSE(failed.ok());
  // Messages are compared in full, so a change of wording in the reader has to be made here too.
  EXPECT_EQ(failed.error().message(), "Empty line");
  Widths w = {5};
  auto short_header = parse_fixed_width("ab\n", {w, true, 1, false});
  ASSERT_FALSE(short_header.ok());
  EXPECT_EQ(short_header.error().message(), "Width Missmatch");
  // The first line is the header even when it is empty, so it is refused. Empty lines among the
  // data are skipped instead, as LinesAndCharacters shows.
  auto empty_header = parse_fixed_width("\nab\n", {w, true, 1, true});
  ASSERT_FALSE(empty_header.ok());
  EXPECT_EQ(empty_header.error().message(), "Empty line");
}

TEST(FixedWidth, LinesAndCharacters) {
  // An empty line is skipped; a line of spaces gives empty texts; CRLF endings read like LF.
  auto table = parse("ab cd\r\n\r\n     \r\n\xC3\xA9\xC3\xA9 Jos\xC3\xA9\r\n", {2, 4});
  EXPECT_EQ(table.names, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_EQ(rows_of(table), (Rows{{"", ""}, {"\xC3\xA9\xC3\xA9", "Jos\xC3\xA9"}}));
  // Consistent indentation shifts the columns: detection trims, splitting does not.
  auto indented = parse("  ab cd\n  ef gh\n", {}, false);
  // Detection sees "ab cd" and finds widths 2 and 2. Splitting starts at the indentation: two
  // blanks form the first field, "a" is skipped as the separator, and "b " becomes the second.
  EXPECT_EQ(rows_of(indented), (Rows{{"", "b"}, {"", "f"}}));
}

TEST(FixedWidth, ByteOrderMarkStaysInTheFirstField) {
  auto table = parse("\xEF\xBB\xBFid x\n1  2\n", {3, 1}, true, 0);
  // The mark counts as one character, so the width of 3 covers the mark and "id".
  EXPECT_EQ(table.names[0], "\xEF\xBB\xBFid");
}

TEST(FixedWidth, PiecesParsedApartKeepTheRowOrder) {
  std::string text = "id     name\n";  // widths 6 and 4, one blank between
  const int lines = 600000;
  for (int i = 0; i < lines; ++i) {
    std::string id = std::to_string(i);
    // Pads the number to 7 characters, the width of 6 plus the separator. The largest number,
    // 599999, has 6 digits and still gets one blank. Each thousandth line ends there, so its
    // second field is empty.
    text += id + std::string(7 - id.size(), ' ') + (i % 1000 == 0 ? "\n" : "x" + std::to_string(i % 10) + "\n");
  }
  ASSERT_GT(text.size(), std::size_t{1} << 22);  // more than one piece
  auto table = parse(text, {6, 4});
  EXPECT_EQ(table.names, (std::vector<std::string>{"id", "name"}));
  ASSERT_EQ(table.height, static_cast<std::size_t>(lines));
  // Each row's first field is its own number, so a lost row or pieces joined in the wrong order
  // would show up as a mismatch. The step samples 600 rows.
  for (std::size_t r = 0; r < table.height; r += 1001) EXPECT_EQ(table.columns[0][r], std::to_string(r));
  EXPECT_EQ(table.columns[1][1000], "");
  EXPECT_EQ(table.columns[1][lines - 1], "x9");
}

TEST(FixedWidth, TooManyCellsForTheInputFail) {
  Widths many(100000, 1);
  // The input has 2,001 bytes but asks for 100,000 columns. Counted over its 1,001 line ends, that
  // would be about 100 million cells. Flexible widths keep the short first line from being refused
  // for its length.
  auto table = parse_fixed_width(std::string(1000, 'a') + "\n" + std::string(1000, '\n'), {many, false, 0, true});
  ASSERT_FALSE(table.ok());
  EXPECT_NE(table.error().message().find("too many cells"), std::string::npos);
}

}  // namespace
}  // namespace velmor::readers
