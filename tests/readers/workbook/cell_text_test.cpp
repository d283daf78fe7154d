#include "readers/workbook/cell_text.hpp"

#include <gtest/gtest.h>

#include "readers/workbook/formats.hpp"
#include "readers/workbook/package.hpp"

namespace velmor::workbook {
namespace {

TEST(CellText, NumbersShortestAndPositional) {
  EXPECT_EQ(number_text(42.0), "42");
  EXPECT_EQ(number_text(0.1), "0.1");
  EXPECT_EQ(number_text(-2.5), "-2.5");
  EXPECT_EQ(number_text(1e20), "100000000000000000000");
  EXPECT_EQ(number_text(1.5e-7), "0.00000015");
  EXPECT_EQ(number_text(45306.0), "45306");
  EXPECT_EQ(number_text(0.1 + 0.2), "0.30000000000000004");
  EXPECT_EQ(number_text(std::string_view("1.0000000000000001E-5")), "0.00001");
  EXPECT_EQ(number_text(std::string_view("42")), "42");
  EXPECT_EQ(number_text(std::string_view("not a number")), "not a number");
}

TEST(CellText, Errors) {
  EXPECT_EQ(error_text(std::uint8_t{0x07}), "#DIV/0!");
  EXPECT_EQ(error_text(std::uint8_t{0x2A}), "#N/A");
  EXPECT_EQ(error_text(std::uint8_t{0x2B}), "#DATA!");
  EXPECT_EQ(error_text(std::uint8_t{0x99}), "#DATA!");
  EXPECT_EQ(error_text(std::string_view("#NAME?")), "#NAME?");
  EXPECT_EQ(error_text(std::string_view("#GETTING_DATA")), "#DATA!");
}

TEST(CellText, RkNumbers) {
  EXPECT_EQ(rk_text((123u << 2) | 2u), "123");                           // integer
  EXPECT_EQ(rk_text((static_cast<std::uint32_t>(-5) << 2) | 2u), "-5");  // negative integer
  EXPECT_EQ(rk_text((1234u << 2) | 3u), "12.34");                        // integer hundredths
  EXPECT_EQ(rk_text(0x3FF00000u), "1");                                  // the top bits of 1.0
  EXPECT_EQ(rk_text(0x3FF00000u | 1u), "0.01");                          // 1.0 hundredths
}

TEST(CellText, Utf16) {
  const unsigned char units[] = {'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8};
  std::string out;
  append_utf16le(out, units, 5);
  EXPECT_EQ(out, "A\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

TEST(CellReferences, LettersAndDigits) {
  auto b3 = parse_cell_reference("B3");
  ASSERT_TRUE(b3);
  EXPECT_EQ(b3->column, 1u);
  EXPECT_EQ(b3->row, 2u);
  EXPECT_EQ(parse_cell_reference("AA1")->column, 26u);
  EXPECT_EQ(parse_cell_reference("XFD1048576")->column, 16383u);
  EXPECT_FALSE(parse_cell_reference("C")->row);
  EXPECT_FALSE(parse_cell_reference("XFE1"));
  EXPECT_FALSE(parse_cell_reference("A1048577"));
  EXPECT_FALSE(parse_cell_reference("A0"));
  EXPECT_FALSE(parse_cell_reference("1A"));
  EXPECT_FALSE(parse_cell_reference("A1B"));
}

TEST(OfficeXml, EscapesAndPaths) {
  EXPECT_EQ(decode_ooxml_escapes("a_x000D_b_x005F_x0041_"), "a\rb_x0041_");
  EXPECT_EQ(decode_ooxml_escapes("_x12_ _xZZZZ_"), "_x12_ _xZZZZ_");
  EXPECT_EQ(resolve_part("xl/workbook.xml", "worksheets/sheet1.xml"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(resolve_part("xl/workbook.xml", "/xl/sheet.xml"), "xl/sheet.xml");
  EXPECT_EQ(resolve_part("xl/workbook.xml", "../docProps/app.xml"), "docProps/app.xml");
  EXPECT_EQ(resolve_part("", "xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(resolve_part("xl/workbook.xml", "../../../x"), "x");
}

}  // namespace
}  // namespace velmor::workbook
