/*
 * Turns stored cell values into display text. RK numbers are unpacked by decode_rk and stored
 * number text is parsed, and both are then printed like ordinary doubles unless the RK value is an
 * integer. Error codes and names map to one fixed set of strings, and the append functions add
 * UTF-8 to the caller's string.
 */
#include "readers/workbook/cell_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "util/unicode.hpp"

namespace velmor::workbook {

namespace {

constexpr std::array<std::string_view, 7> ERROR_NAMES = {"#DIV/0!", "#N/A",  "#NAME?", "#NULL!",
                                                         "#NUM!",   "#REF!", "#VALUE!"};
constexpr std::string_view DATA_ERROR = "#DATA!";

}  // namespace

std::string number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[400];  // the largest double has 309 integral digits
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

std::string number_text(std::string_view stored) {
  double value = 0;
  std::string_view digits = stored;
  // from_chars takes no leading '+', so it is removed first. A text that isn't a number to its
  // last character is returned as stored, while "1.50" becomes "1.5" and "1E3" becomes "1000".
  if (digits.starts_with('+')) digits.remove_prefix(1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::string(stored);
  return number_text(value);
}

const char* boolean_text(bool value) { return value ? "true" : "false"; }

std::string_view error_text(std::uint8_t code) {
  switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    default: return DATA_ERROR;  // 0x2B is "getting data"
  }
}

std::string_view error_text(std::string_view name) {
  for (auto known : ERROR_NAMES)
    if (known == name) return known;
  return DATA_ERROR;
}

RkValue decode_rk(std::uint32_t rk) {
  bool hundredths = rk & 1;
  if (rk & 2) {
    // The value is the upper 30 bits, and the cast to a signed type before the shift keeps
    // negative ones negative. 0xC0E7 has both flag bits set and holds 12345, so it gives 123.45.
    auto integer = static_cast<std::int64_t>(static_cast<std::int32_t>(rk) >> 2);
    if (!hundredths) return {true, integer, static_cast<double>(integer)};
    return {false, 0, static_cast<double>(integer) / 100.0};
  }
  // Here the 30 bits are the top of a double whose other 34 bits are zero: 0x3FF00000 is 1.0 and
  // 0x3FF00001 is 0.01.
  std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
  double number;
  std::memcpy(&number, &bits, sizeof number);
  return {false, 0, hundredths ? number / 100.0 : number};
}

std::string rk_text(std::uint32_t rk) {
  RkValue v = decode_rk(rk);
  return v.is_integer ? std::to_string(v.integer) : number_text(v.number);
}

void append_utf16le(std::string& out, const unsigned char* units, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    char32_t u = units[2 * i] | (units[2 * i + 1] << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
      char32_t low = units[2 * i + 2] | (units[2 * i + 3] << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unicode::append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    unicode::append_utf8(out, u);  // a lone surrogate becomes U+FFFD
  }
}

void append_latin1(std::string& out, const unsigned char* chars, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) unicode::append_utf8(out, chars[i]);
}

}  // namespace velmor::workbook
