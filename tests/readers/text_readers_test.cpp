// The text-format and workbook readers end to end: input to named frames through the engine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "readers/excel_reader.hpp"
#include "readers/reader.hpp"

namespace velmor::readers {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;
// A column that received text has the String type, while one that got no value at all keeps the
// Null type; the tests below tell the two apart.
const engine::DataType STRING(engine::TypeId::String);
const engine::DataType NULL_TYPE(engine::TypeId::Null);

// Nulls become "~" so that they differ from empty text. The other values are taken as strings, so
// this suits frames of String and Null columns. EXPECT is used because ASSERT cannot return from a
// function with a result.
Rows cells(const engine::Frame& f) {
  Rows out;
  auto rows = f.row_window(0, f.height());
  EXPECT_TRUE(rows.ok());
  if (!rows.ok()) return out;
  for (const auto& row : *rows) {
    std::vector<std::string> line;
    for (const auto& v : row) line.push_back(v.is_null() ? "~" : std::string(v.as_string()));
    out.push_back(line);
  }
  return out;
}

std::vector<engine::DataType> types(const engine::Frame& f) {
  std::vector<engine::DataType> out;
  for (const auto& c : f.schema()) out.push_back(c.dtype);
  return out;
}

Names table_names(const NamedFrames& frames) {
  Names out;
  for (const auto& [name, frame] : frames) out.push_back(name);
  return out;
}

// Every test writes its input into a folder of its own, which is removed again in TearDown.
class TextReaders : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so the pattern must be a writable array, and it holds
    // the real name only after the call.
    char pattern[] = "/tmp/velmor-readers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code a failed removal is ignored instead of throwing out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  input::File file(const std::string& name, const std::string& bytes) {
    // The stream closes at the end of the statement, so the bytes are on disk before the path is
    // handed out.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return input::File{(dir_ / name).string()};
  }
  // A failed read is recorded and gives no frames, so a caller that goes on to use frames[0]
  // relies on the read having worked. The error text is fetched only when the check fails.
  NamedFrames read_ok(const ReaderConfig& reader, ReaderInput in) {
    auto frames = read(reader, std::move(in));
    EXPECT_TRUE(frames.ok()) << frames.error().message();
    return frames.ok() ? std::move(*frames) : NamedFrames{};
  }
  std::filesystem::path dir_;
};

TEST_F(TextReaders, FixedWidthFileNamedByItsStem) {
  // The columns start where "id" and "name" do, and the padding is cut from the values, so " 3"
  // gives "3". The accented letter takes two bytes but is one character.
  auto frames = read_ok(FwfToDataFrame{}, file("people.2024.fwf", "id   name\n17   bob\n 3   Jos\xC3\xA9\n"));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, "people.2024");
  const auto& f = frames[0].second;
  EXPECT_EQ(f.column_names(), (Names{"id", "name"}));
  EXPECT_EQ(types(f), (std::vector{STRING, STRING}));
  EXPECT_EQ(cells(f), (Rows{{"17", "bob"}, {"3", "Jos\xC3\xA9"}}));
}

TEST_F(TextReaders, FixedWidthOptions) {
  // The values are the widths 2 and 3, no header, a separator length of 0 and no flexible width.
  // "aabbb" is cut into "aa" and "bbb", while "cc" is shorter than the five characters needed and
  // its row is left out.
  FwfToDataFrame strict{{2, 3}, false, 0, false};
  auto frames = read_ok(strict, file("t.fwf", "aabbb\ncc\nddeee\n"));
  EXPECT_EQ(frames[0].second.column_names(), (Names{"column_1", "column_2"}));
  EXPECT_EQ(cells(frames[0].second), (Rows{{"aa", "bbb"}, {"dd", "eee"}}));
  // A header without data lines gives a frame with no columns at all, while an empty file, below,
  // is an error.
  auto only_header = read_ok(FwfToDataFrame{}, file("h.fwf", "id name\n"));
  EXPECT_EQ(only_header[0].second.width(), 0u);
  EXPECT_EQ(only_header[0].second.height(), 0u);
  auto empty = read(FwfToDataFrame{}, file("e.fwf", ""));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message(), "Empty line");
}

TEST_F(TextReaders, InputErrors) {
  const ReaderConfig readers[] = {FwfToDataFrame{}, LogfmtToDataFrame{}, HtmlToDataFrame{}, MarkdownToDataFrame{}};
  for (const auto& reader : readers) {
    // The byte FF does not occur in valid UTF-8, so each of the four text readers must refuse the
    // input before parsing it.
    auto bad = read(reader, file("bad.txt", "a=\xFF\n"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "stream did not contain valid UTF-8");
    auto missing = read(reader, input::File{(dir_ / "missing.txt").string()});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
    auto directory = read(reader, input::File{dir_.string()});
    ASSERT_FALSE(directory.ok());
    EXPECT_EQ(directory.error().message(), "Is a directory (os error 21)");
  }
  auto missing = read(ExcelToDataFrames{}, input::File{(dir_ / "missing.xlsx").string()});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST_F(TextReaders, LogfmtRowsPerLineNullsWhereAKeyIsMissing) {
  // The blank line still gives a row, all nulls. In the last line "a=" has a key without a value,
  // which is empty text and not a null.
  auto frames = read_ok(LogfmtToDataFrame{}, file("app.log", "a=1\n\nb=2 a=\n"));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, "app");
  const auto& f = frames[0].second;
  EXPECT_EQ(f.column_names(), (Names{"a", "b"}));
  EXPECT_EQ(types(f), (std::vector{STRING, STRING}));
  EXPECT_EQ(cells(f), (Rows{{"1", "~"}, {"~", "~"}, {"", "2"}}));
  // Words without an equals sign give no columns here, and the line does not count as a row.
  auto empty = read_ok(LogfmtToDataFrame{}, file("empty.log", "just words\n"));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].second.width(), 0u);
  EXPECT_EQ(empty[0].second.height(), 0u);
}

TEST_F(TextReaders, LogfmtManyRowsAcrossBatches) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += (i % 3 ? "a=" : "b=") + std::to_string(i) + (i % 7 ? "\n" : " c=x\n");
  auto frames = read_ok(LogfmtToDataFrame{}, file("big.log", text));
  const auto& f = frames[0].second;
  ASSERT_EQ(f.height(), 5000u);
  EXPECT_EQ(f.column_names(), (Names{"b", "c", "a"}));
  auto rows = cells(f);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "x", "~"}));
  EXPECT_EQ(rows[4999], (std::vector<std::string>{"~", "~", "4999"}));
  EXPECT_EQ(rows[4998], (std::vector<std::string>{"4998", "x", "~"}));
}

TEST_F(TextReaders, HtmlTablesNumberedShortColumnsOfTheNullType) {
  auto frames = read_ok(HtmlToDataFrame{},
                        file("page.html",
                             "<table><thead><tr><th>a</th><th>b</th><th>c</th></tr></thead>"
                             "<tr><td>1</td><td>2</td></tr><tr><td>3</td><td></td><td>x</td><td>y</td></tr></table>"
                             "<p>between</p><table><tr><td>solo</td></tr></table>"));
  EXPECT_EQ(table_names(frames), (Names{"html_table_1", "html_table_2"}));
  const auto& f = frames[0].second;
  EXPECT_EQ(f.column_names(), (Names{"a", "b", "c"}));
  // The first row lacks its third cell and gets a null, while the empty cell in the second row
  // stays empty text. That row's fourth cell, "y", has no header and is dropped.
  EXPECT_EQ(cells(f), (Rows{{"1", "2", "~"}, {"3", "", "x"}}));
  auto only_short = read_ok(HtmlToDataFrame{}, file("short.html",
                                                    "<table><thead><tr><th>a</th><th>b</th></tr></thead>"
                                                    "<tr><td>1</td></tr></table>"));
  // No row reaches column b, so it has no text to take a type from.
  EXPECT_EQ(types(only_short[0].second), (std::vector{STRING, NULL_TYPE}));
  EXPECT_EQ(cells(only_short[0].second), (Rows{{"1", "~"}}));
  EXPECT_TRUE(read_ok(HtmlToDataFrame{}, file("none.html", "<p>nothing</p>")).empty());
}

TEST_F(TextReaders, MarkdownTablesNumberedHeaderOnlyGivesNullColumns) {
  auto frames = read_ok(MarkdownToDataFrame{}, file("doc.md",
                                                    "| Name |  | Name |\n|---|---|---|\n| x |\n\ntext\n\n"
                                                    "| only | head |\n|---|---|\n"));
  EXPECT_EQ(table_names(frames), (Names{"markdown_table_1", "markdown_table_2"}));
  // The blank header becomes "column" and the repeated one gets a number.
  EXPECT_EQ(frames[0].second.column_names(), (Names{"Name", "column", "Name_2"}));
  // Missing cells at the end of a Markdown row are filled with empty text, unlike the nulls of the
  // HTML reader.
  EXPECT_EQ(cells(frames[0].second), (Rows{{"x", "", ""}}));
  const auto& head_only = frames[1].second;
  EXPECT_EQ(head_only.column_names(), (Names{"only", "head"}));
  EXPECT_EQ(head_only.height(), 0u);
  EXPECT_EQ(types(head_only), (std::vector{NULL_TYPE, NULL_TYPE}));
  EXPECT_TRUE(read_ok(MarkdownToDataFrame{}, file("none.md", "# no tables\n")).empty());
}

TEST_F(TextReaders, WorkbookSheetsAsFramesOfLetteredColumns) {
  auto frames = read_ok(ExcelToDataFrames{}, input::File{std::string(VELMOR_TEST_DATA) + "/workbooks/sheets.xlsx"});
  EXPECT_EQ(table_names(frames), (Names{"b", "a", "empty"}));
  const auto& b = frames[0].second;
  // The frame runs from A to AA, which is 26 + 1 columns, and keeps those without values in
  // between.
  ASSERT_EQ(b.width(), 27u);
  EXPECT_EQ(b.column_names().back(), "AA");
  EXPECT_EQ(b.schema()[11].dtype, NULL_TYPE);  // L holds a styled cell without a value
  EXPECT_EQ(b.schema()[25].dtype, NULL_TYPE);
  EXPECT_EQ(b.schema()[26].dtype, STRING);
  EXPECT_EQ(b.height(), 3u);
  const auto& a = frames[1].second;
  // The letters follow the position in the sheet, not in the frame, so data that begins in the
  // third column starts with C.
  EXPECT_EQ(a.column_names(), (Names{"C", "D"}));
  EXPECT_EQ(cells(a), (Rows{{"42", "x"}, {"0.1", "true"}}));
  // A sheet without cells is still listed, as a frame with no columns and no rows.
  EXPECT_EQ(frames[2].second.width(), 0u);
  EXPECT_EQ(frames[2].second.height(), 0u);
}

TEST_F(TextReaders, EveryWorkbookKindGivesTheSameSheet) {
  for (const char* name : {"sheets.xlsx", "sheets.xlsm", "sheets.xlsb", "sheets.ods", "sheets.xls"}) {
    auto frames = read_ok(ExcelToDataFrames{}, input::File{std::string(VELMOR_TEST_DATA) + "/workbooks/" + name});
    // Points into frames, which lives until the end of this turn of the loop, so it is used before
    // the next workbook is read.
    const engine::Frame* a = nullptr;
    for (const auto& [sheet, frame] : frames)
      if (sheet == "a") a = &frame;
    ASSERT_TRUE(a) << name;
    EXPECT_EQ(cells(*a), (Rows{{"42", "x"}, {"0.1", "true"}})) << name;
  }
}

TEST_F(TextReaders, NoWorkbook) {
  // The content decides and not the extension: comma-separated text named .xlsx is refused.
  auto frames = read(ExcelToDataFrames{}, file("fake.xlsx", "a,b\n1,2\n"));
  ASSERT_FALSE(frames.ok());
  EXPECT_EQ(frames.error().message(), "Cannot detect file format");
}

// There is no zero digit: one letter covers 26 names and two letters 26 * 26 = 676, so index 701
// is the last with two and 702 is "AAA".
TEST(SpreadsheetColumnName, Letters) {
  EXPECT_EQ(spreadsheet_column_name(0), "A");
  EXPECT_EQ(spreadsheet_column_name(25), "Z");
  EXPECT_EQ(spreadsheet_column_name(26), "AA");
  EXPECT_EQ(spreadsheet_column_name(27), "AB");
  EXPECT_EQ(spreadsheet_column_name(701), "ZZ");
  EXPECT_EQ(spreadsheet_column_name(702), "AAA");
  EXPECT_EQ(spreadsheet_column_name(16383), "XFD");
}

TEST(SheetToFrame, SparseRangesBeyondTheInputAreRefused) {
  // Two cells would span 1000001 rows by 16001 columns, about 16 billion cells, so the frame must
  // be refused instead of built.
  workbook::Sheet sheet{"s", {{0, 0, "a"}, {1000000, 16000, "b"}}};
  auto frame = sheet_to_frame(sheet, 1000);
  ASSERT_FALSE(frame.ok());
  EXPECT_NE(frame.error().message().find("too many cells"), std::string::npos);
}

TEST(SheetToFrame, CellsOutOfOrderAcrossBatches) {
  // Cells are placed by their row and column, not by their order in the list. The highest row is
  // 5000, so there are 5001 rows, and places without a cell are null.
  workbook::Sheet sheet{"s", {{5000, 1, "last"}, {0, 0, "first"}, {2500, 0, "middle"}}};
  auto frame = sheet_to_frame(sheet, 1000);
  ASSERT_TRUE(frame.ok());
  ASSERT_EQ(frame->height(), 5001u);
  auto rows = cells(*frame);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"first", "~"}));
  EXPECT_EQ(rows[2500], (std::vector<std::string>{"middle", "~"}));
  EXPECT_EQ(rows[5000], (std::vector<std::string>{"~", "last"}));
}

}  // namespace
}  // namespace velmor::readers
