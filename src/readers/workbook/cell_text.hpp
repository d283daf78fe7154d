#pragma once
// Display texts of cell values shared by every workbook kind.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmor::workbook {

// Shortest text that reads back as the same number, positional (no exponent), "42" for 42.0.
std::string number_text(double value);
// A number given as text (xlsx, ods): its number text, or the text itself when it is no number.
std::string number_text(std::string_view stored);

const char* boolean_text(bool value);

// The error of a binary error code (xls, xlsb), "#DATA!" for codes that name no error.
std::string_view error_text(std::uint8_t code);
// An error named by its text (xlsx, ods): the known ones as they are, "#DATA!" for any other.
std::string_view error_text(std::string_view name);

// The IEEE double of a binary RK number (xls, xlsb), as an integer when it holds one.
struct RkValue {
  bool is_integer;
  std::int64_t integer;
  double number;
};
RkValue decode_rk(std::uint32_t rk);
std::string rk_text(std::uint32_t rk);

// UTF-16 little-endian code units to UTF-8; lone surrogates become U+FFFD.
void append_utf16le(std::string& out, const unsigned char* units, std::size_t count);
// Latin-1 / "compressed" BIFF characters (the high byte zero) to UTF-8.
void append_latin1(std::string& out, const unsigned char* chars, std::size_t count);

}  // namespace velmor::workbook
