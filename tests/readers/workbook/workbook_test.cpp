#include "readers/workbook/workbook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/case_printer.hpp"

namespace velmor::workbook {
namespace {

using velmor::testing_support::PrintTo;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VELMOR_TEST_DATA) + "/workbooks/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return bytes.str();
}

std::string letters(std::uint32_t n) {
  std::string s(1, static_cast<char>('A' + n % 26));
  while (n >= 26) n = n / 26 - 1, s.insert(s.begin(), static_cast<char>('A' + n % 26));
  return s;
}

// "B3=text" for every cell, by row and column.
std::vector<std::string> cells_of(const Sheet& sheet) {
  std::vector<Cell> cells = sheet.cells;
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.column < b.column; });
  std::vector<std::string> out;
  for (const auto& c : cells) out.push_back(letters(c.column) + std::to_string(c.row + 1) + "=" + std::string(c.text));
  return out;
}

std::vector<std::string> names_of(const Workbook& book) {
  std::vector<std::string> names;
  for (const auto& s : book.sheets) names.push_back(s.name);
  return names;
}

const Sheet& sheet_named(const Workbook& book, const std::string& name) {
  for (const auto& s : book.sheets)
    if (s.name == name) return s;
  static const Sheet none;
  ADD_FAILURE() << "no sheet " << name;
  return none;
}

using Cells = std::vector<std::string>;

const Cells FIRST_ROWS = {"A1=42",    "B1=0.1",  "C1=true", "D1=#DIV/0!", "E1=45306", "F1=",   "G1=inline", "H1=fx",
                          "I1=false", "J1=#N/A", "K1=2.5",  "A2=1",       "B2=2.5",   "C2=-3", "AA2=far"};
const Cells SHEET_A = {"C3=42", "D3=x", "C4=0.1", "D4=true"};

Cells with(Cells cells, std::initializer_list<std::string> more) {
  cells.insert(cells.end(), more);
  return cells;
}

Workbook open(const std::string& name, WorkbookKind kind) {
  auto book = open_workbook(fixture(name));
  EXPECT_TRUE(book.ok()) << name << ": " << (book.ok() ? "" : book.error().message());
  if (!book.ok()) return {};
  EXPECT_EQ(book->kind, kind);
  return std::move(*book);
}

TEST(Workbook, XlsxAndXlsmInWorkbookOrderUnreadableSheetsLeftOut) {
  for (const char* name : {"sheets.xlsx", "sheets.xlsm"}) {
    Workbook book = open(name, WorkbookKind::Xlsx);
    EXPECT_EQ(names_of(book), (std::vector<std::string>{"b", "a", "empty"})) << name;
    EXPECT_EQ(cells_of(sheet_named(book, "b")),
              with(FIRST_ROWS, {"A3=rich text", "B3=line\rbreak", "C3=phonetic", "D3=inline"}));
    EXPECT_EQ(cells_of(sheet_named(book, "a")), SHEET_A);
    EXPECT_TRUE(sheet_named(book, "empty").cells.empty());
  }
}

TEST(Workbook, Xlsb) {
  Workbook book = open("sheets.xlsb", WorkbookKind::Xlsb);
  EXPECT_EQ(names_of(book), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(cells_of(sheet_named(book, "b")), with(FIRST_ROWS, {"A3=rich text", "B3=phonetic", "C3=rich cell"}));
  EXPECT_EQ(cells_of(sheet_named(book, "a")), SHEET_A);
}

TEST(Workbook, XlsbShortCellsFollowThePreviousCellOfTheirRow) {
  Workbook book = open("short_cells.xlsb", WorkbookKind::Xlsb);
  ASSERT_EQ(names_of(book), (std::vector<std::string>{"short"}));
  EXPECT_EQ(cells_of(book.sheets[0]), (Cells{"A1=1.5", "B1=2", "C1=0.25", "D1=true", "E1=#DIV/0!", "F1=text", "G1=x",
                                             "I1=7", "A2=first", "B2=3", "F2=far", "G2=false", "D4=9"}));
}

TEST(Workbook, OdsSheetsInByteOrderOfNames) {
  Workbook book = open("sheets.ods", WorkbookKind::Ods);
  EXPECT_EQ(names_of(book), (std::vector<std::string>{"Repeated", "a", "b", "empty"}));
  Cells b = FIRST_ROWS;
  b[4] = "E1=2024-01-15";  // dates are ISO 8601 text in OpenDocument
  b = with(b, {"A3=PT12H30M00S", "B3=two   spaces\ttab\nsecond span\nline", "C3=7", "D3=rep", "E3=rep"});
  EXPECT_EQ(cells_of(sheet_named(book, "b")), b);
  EXPECT_EQ(cells_of(sheet_named(book, "a")), SHEET_A);
  EXPECT_EQ(cells_of(sheet_named(book, "Repeated")), (Cells{"A1=r", "B1=r", "A2=r", "B2=r", "A3=r", "B3=r"}));
  EXPECT_TRUE(sheet_named(book, "empty").cells.empty());
}

TEST(Workbook, XlsInByteOrderOfNamesChartsLeftOut) {
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += "\xC3\xA9\xE4\xB8\xAD";
  for (int i = 0; i < 1000; ++i) long_text += "abc";
  Workbook book = open("sheets.xls", WorkbookKind::Xls);
  EXPECT_EQ(names_of(book), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cells_of(sheet_named(book, "b")), with(FIRST_ROWS, {"A3=rich text", "B3=" + long_text, "C3=", "D3=7"}));
  EXPECT_EQ(cells_of(sheet_named(book, "a")), SHEET_A);
}

TEST(Workbook, XlsInTheMiniStream) {
  Workbook book = open("small.xls", WorkbookKind::Xls);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_EQ(cells_of(book.sheets[0]), SHEET_A);
}

TEST(Workbook, Biff5TextInItsCodePage) {
  Workbook book = open("biff5.xls", WorkbookKind::Xls);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name, "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82");
  EXPECT_EQ(cells_of(book.sheets[0]), (Cells{"A1=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "B1=1.5"}));
}

struct RefusedCase {
  const char* label;
  std::string bytes;
  const char* message;
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, WithAClearText) {
  auto book = open_workbook(GetParam().bytes);
  ASSERT_FALSE(book.ok());
  EXPECT_NE(book.error().message().find(GetParam().message), std::string::npos) << book.error().message();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(RefusedCase{"csv_text", "a,b\n1,2\n", "Cannot detect file format"},
                      RefusedCase{"empty", "", "Cannot detect file format"},
                      RefusedCase{"other_zip", fixture("not_a_workbook.zip"), "Cannot detect file format"},
                      RefusedCase{"other_compound_file", fixture("document.doc"), "Cannot detect file format"},
                      RefusedCase{"encrypted_xls", fixture("encrypted.xls"), "encrypted"},
                      RefusedCase{"encrypted_xlsx", fixture("encrypted.xlsx"), "encrypted"},
                      RefusedCase{"cut_zip", fixture("sheets.xlsx").substr(0, 1000), "Cannot detect file format"},
                      RefusedCase{"cut_compound_file", fixture("sheets.xls").substr(0, 3000), "damaged"}),
    [](const auto& test) { return std::string(test.param.label); });

// A fixture with two little-endian bytes at `offset` into the one occurrence of `pattern` replaced.
std::string patched(const std::string& name, std::string_view pattern, std::size_t offset, std::uint16_t value) {
  std::string bytes = fixture(name);
  std::size_t at = bytes.find(pattern);
  EXPECT_NE(at, std::string::npos) << name;
  EXPECT_EQ(bytes.find(pattern, at + 1), std::string::npos) << name;
  if (at == std::string::npos) return bytes;
  bytes[at + offset] = static_cast<char>(value & 0xFF);
  bytes[at + offset + 1] = static_cast<char>(value >> 8);
  return bytes;
}

using namespace std::string_view_literals;
// Cell records of small.xls and biff5.xls: type, size, row, column.
constexpr auto RK_C3 = "\x7E\x02\x0A\x00\x02\x00\x02\x00"sv;        // sheet a
constexpr auto MULRK_A2 = "\xBD\x00\x18\x00\x01\x00\x00\x00"sv;     // sheet b, A2:C2
constexpr auto NUMBER_B1 = "\x03\x02\x0E\x00\x00\x00\x01\x00"sv;    // sheet b
constexpr auto LABELSST_A3 = "\xFD\x00\x0A\x00\x02\x00\x00\x00"sv;  // sheet b
constexpr auto LABEL_A1 = "\x04\x02\x0E\x00\x00\x00\x00\x00"sv;     // BIFF5
constexpr std::size_t ROW = 4, COLUMN = 6;

struct PositionCase {
  const char* label;
  const char* fixture;
  std::string_view pattern;
  std::size_t offset;
  std::uint16_t value;
  const char* error;  // or null: the cell then lands where `cell` says
  const char* sheet = nullptr;
  const char* cell = nullptr;
};

class XlsCellPositions : public ::testing::TestWithParam<PositionCase> {};

// Cells beyond the format's columns or rows are a damaged file, not a sheet of tens of thousands of columns.
TEST_P(XlsCellPositions, BeyondTheFormatAreDamaged) {
  const auto& c = GetParam();
  auto book = open_workbook(patched(c.fixture, c.pattern, c.offset, c.value));
  if (c.error) {
    ASSERT_FALSE(book.ok());
    EXPECT_EQ(book.error().message(), std::string("the workbook is damaged: ") + c.error);
    return;
  }
  ASSERT_TRUE(book.ok()) << book.error().message();
  auto cells = cells_of(sheet_named(*book, c.sheet));
  EXPECT_NE(std::find(cells.begin(), cells.end(), c.cell), cells.end()) << c.cell;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XlsCellPositions,
    ::testing::Values(
        PositionCase{"column_256", "small.xls", RK_C3, COLUMN, 256, "a cell lies beyond the sheet's 256 columns"},
        PositionCase{"column_65026", "small.xls", RK_C3, COLUMN, 65026, "a cell lies beyond the sheet's 256 columns"},
        PositionCase{"number_column_300", "small.xls", NUMBER_B1, COLUMN, 300,
                     "a cell lies beyond the sheet's 256 columns"},
        PositionCase{"last_column", "small.xls", RK_C3, COLUMN, 255, nullptr, "a", "IV3=42"},
        PositionCase{"run_past_the_last_column", "small.xls", MULRK_A2, COLUMN, 254,
                     "a cell lies beyond the sheet's 256 columns"},
        PositionCase{"run_to_the_last_column", "small.xls", MULRK_A2, COLUMN, 253, nullptr, "b", "IV2=-3"},
        PositionCase{"biff8_last_row", "small.xls", LABELSST_A3, ROW, 65535, nullptr, "b", "A65536=rich text"},
        PositionCase{"biff5_row_16384", "biff5.xls", LABEL_A1, ROW, 16384,
                     "a cell lies beyond the sheet's 16,384 rows"},
        PositionCase{"biff5_last_row", "biff5.xls", LABEL_A1, ROW, 16383, nullptr, "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82",
                     "A16384=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(Workbook, ZipBombsAreRefused) {
  std::string bomb = fixture("bomb.xlsx");
  auto book = open_workbook(bomb, ExpansionLimits{100, 16 << 20});
  ASSERT_FALSE(book.ok());
  EXPECT_NE(book.error().message().find("expands to more than"), std::string::npos);
  // Within the default allowance the same workbook is only large.
  auto opened = open_workbook(bomb);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(cells_of(opened->sheets.at(0)), (Cells{"A1=1"}));
}

TEST(Workbook, CellRange) {
  Workbook book = open("sheets.xlsx", WorkbookKind::Xlsx);
  CellRange a = cell_range(sheet_named(book, "a"));
  EXPECT_EQ(a.first_row, 2u);
  EXPECT_EQ(a.first_column, 2u);
  EXPECT_EQ(a.rows, 2u);
  EXPECT_EQ(a.columns, 2u);
  EXPECT_EQ(cell_range(sheet_named(book, "empty")).columns, 0u);
}

}  // namespace
}  // namespace velmor::workbook
