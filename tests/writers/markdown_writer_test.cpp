/*
 * Checks the Markdown table writer by comparing its exact output with expected text. Frames made
 * from SQL are written into a per-test folder, or to the clipboard, and the resulting bytes are
 * compared whole. A table of single cells fixes escaping and number forms, and later tests cover
 * headers, frames without rows or columns, and failing or repeated writes. One test sends a table
 * through the project's own Markdown reader to show which information survives the trip.
 */
#include "writers/markdown_writer.hpp"

#include <gtest/gtest.h>

#include "writer_testing.hpp"
#include "writers/clipboard.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;
using testing_support::read_bytes;
using testing_support::write_bytes;

class MarkdownWriter : public testing_support::ScratchFolder {
protected:
  // Always writes out.md, replacing an earlier table of the same test. A failed write is recorded
  // and the test goes on with whatever bytes the file has.
  std::string markdown(const engine::Frame& frame) {
    Status s = write_markdown(file("out.md"), frame);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return read_bytes(path("out.md"));
  }
};

using testing_support::ValueCase;

class MarkdownCell : public MarkdownWriter, public ::testing::WithParamInterface<ValueCase> {};

// The cell stands between "| " and " |".
TEST_P(MarkdownCell, IsWrittenExactly) {
  auto frame = query("SELECT " + GetParam().expression + " AS v");
  EXPECT_EQ(markdown(frame), "| v |\n|---|\n| " + GetParam().written + " |\n");
}

// Backslashes and bars each get a backslash, so \| becomes \\\|. A line feed becomes <br> and a
// carriage return is dropped, which makes CR LF a single break. Doubles are shortened for reading:
// 0.1 + 0.2 gives 0.3, 1.23456789 gives 1.234568, and the exponent form starts between 999998 and
// 999999. NULL and the text 'null' look the same. Text inside lists and structs is quoted, and
// struct fields appear without their names.
INSTANTIATE_TEST_SUITE_P(
    Cells, MarkdownCell,
    ::testing::Values(
        ValueCase{"text", "'plain'", "plain"}, ValueCase{"empty_text", "''", ""},
        ValueCase{"null_text", "NULL::VARCHAR", "null"}, ValueCase{"null_text_lookalike", "'null'", "null"},
        ValueCase{"null_type", "NULL", "null"}, ValueCase{"bar", "'a|b'", "a\\|b"},
        ValueCase{"backslash", "'a\\b'", "a\\\\b"}, ValueCase{"backslash_bar", "'\\|'", "\\\\\\|"},
        ValueCase{"crlf", "'one' || chr(13) || chr(10) || 'two'", "one<br>two"},
        ValueCase{"lone_cr", "'a' || chr(13) || 'b'", "ab"}, ValueCase{"lone_lf", "'a' || chr(10) || 'b'", "a<br>b"},
        ValueCase{"boolean", "false", "false"}, ValueCase{"negative", "-7::SMALLINT", "-7"},
        ValueCase{"ubigint", "18446744073709551615::UBIGINT", "18446744073709551615"},
        ValueCase{"three", "3::DOUBLE", "3.0"}, ValueCase{"minus_twelve", "-12::DOUBLE", "-12.0"},
        ValueCase{"million", "1000000::DOUBLE", "1e6"}, ValueCase{"twenty_five_million", "25000000::DOUBLE", "2.5e7"},
        ValueCase{"just_below", "999998::DOUBLE", "999998.0"}, ValueCase{"boundary", "999999::DOUBLE", "9.99999e5"},
        ValueCase{"tenth", "0.1::DOUBLE", "0.1"}, ValueCase{"sum", "0.1::DOUBLE + 0.2::DOUBLE", "0.3"},
        ValueCase{"nine_characters", "1.0000005::DOUBLE", "1.0000005"},
        ValueCase{"six_decimals", "1.23456789::DOUBLE", "1.234568"},
        ValueCase{"long_whole", "1234567890::DOUBLE", "1.2346e9"}, ValueCase{"small", "1e-7::DOUBLE", "0.0000001"},
        ValueCase{"tiny", "1.5e-8::DOUBLE", "1.5000e-8"},
        ValueCase{"huge_fraction", "123456789.25::DOUBLE", "1.2346e8"}, ValueCase{"float_tenth", "0.1::FLOAT", "0.1"},
        ValueCase{"nan", "'nan'::DOUBLE", "NaN"}, ValueCase{"minus_inf", "'-inf'::DOUBLE", "-inf"},
        ValueCase{"decimal", "1.50::DECIMAL(4,2)", "1.50"}, ValueCase{"date", "DATE '2024-02-29'", "2024-02-29"},
        ValueCase{"timestamp", "TIMESTAMP '2024-01-02 03:04:05'", "2024-01-02T03:04:05.000000"},
        ValueCase{"time", "TIME '23:59:59.999999'", "23:59:59.999999000"},
        ValueCase{"interval", "INTERVAL 1 MONTH", "30d"}, ValueCase{"list", "['a|b', NULL]", "[\"a\\|b\", null]"},
        ValueCase{"struct", "{'x': 1.5, 'y': 'z'}", "{1.5, \"z\"}"}, ValueCase{"binary", "'A\\x0A'::BLOB", "A\\\\x0A"}),
    testing_support::case_name);

TEST_F(MarkdownWriter, HeaderDelimiterAndRows) {
  // Column names are escaped like cells: the bar gets a backslash and the newline inside the
  // second name becomes <br>, which keeps the header on one line.
  auto frame = query("SELECT * FROM (VALUES (1, 'x'), (NULL, 'y')) t(\"a|b\", \"line\nbreak\")");
  EXPECT_EQ(markdown(frame), "| a\\|b | line<br>break |\n|---|---|\n| 1 | x |\n| null | y |\n");
}

TEST_F(MarkdownWriter, EmptyFrames) {
  EXPECT_EQ(markdown(query("SELECT 1 AS a, 2 AS b WHERE false")), "| a | b |\n|---|---|\n");
  auto no_columns = query("SELECT 1 AS a FROM range(2)").select_columns({});
  ASSERT_TRUE(no_columns.ok());
  // The two rows outlive the removal of the columns, so there are four lines, for header,
  // delimiter and both rows, each just the opening bar. A default frame has no rows either and
  // leaves two.
  EXPECT_EQ(markdown(*no_columns), "|\n|\n|\n|\n");
  EXPECT_EQ(markdown(engine::Frame()), "|\n|\n");
}

// Our Markdown reader undoes the escaping: bars and backslashes come back as they were.
TEST_F(MarkdownWriter, OurReaderReadsTheTableBack) {
  auto frame = query(
      "SELECT * FROM (VALUES ('a|b', 'back\\slash', 1.5::DOUBLE), ('plain', '\\|', NULL)) "
      "t(\"x|y\", s, n)");
  ASSERT_TRUE(write_markdown(file("t.md"), frame).ok());
  auto back = testing_support::read_back(readers::MarkdownToDataFrame{}, path("t.md"));
  EXPECT_EQ(back.column_names(), frame.column_names());
  // Everything comes back as text: the double 1.5 as "1.5" and the NULL as the word "null". Only
  // names and text values survive unchanged, so the original frame cannot serve as the
  // expectation.
  std::vector<std::vector<engine::Value>> expected = {
      {engine::Value::string("a|b"), engine::Value::string("back\\slash"), engine::Value::string("1.5")},
      {engine::Value::string("plain"), engine::Value::string("\\|"), engine::Value::string("null")},
  };
  EXPECT_EQ(testing_support::all_rows(back), expected);
}

TEST_F(MarkdownWriter, ExistingFileIsReplacedWhole) {
  // The old content is far longer than the 18 bytes of the new table, so a write that did not drop
  // it would leave a tail of x's.
  write_bytes(path("out.md"), std::string(10000, 'x'));
  EXPECT_EQ(markdown(query("SELECT 1 AS a")), "| a |\n|---|\n| 1 |\n");
}

TEST_F(MarkdownWriter, MissingFolderFailsAndLeavesNothing) {
  Status s = write_markdown(file("missing/out.md"), query("SELECT 1 AS a"));
  ASSERT_FALSE(s.ok());
  // The message is the full target path followed by the system's own text for the error.
  EXPECT_EQ(s.error().message(), path("missing/out.md").string() + ": No such file or directory");
  // An empty listing shows that neither the missing folder nor a temporary file was created on the
  // way to the failure.
  EXPECT_TRUE(entries().empty());
}

TEST_F(MarkdownWriter, ClipboardGetsTheTable) {
  // Empties the pending output first, so that only this table is compared.
  take_pending_terminal_output();
  ASSERT_TRUE(write_markdown(ExportTarget::clipboard(), query("SELECT 'a' AS x")).ok());
  EXPECT_EQ(take_pending_terminal_output(), clipboard_sequence("| x |\n|---|\n| a |\n"));
}

}  // namespace
}  // namespace velmor::writers
