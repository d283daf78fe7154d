/*
 * Pins down the text pretty_json writes and what parse_json accepts, mostly by comparing whole
 * strings. Tables of small cases cover escapes, numbers and parse errors, while a sweep over the
 * 16-bit float patterns feeds the printed text back through strtod and half_from_double. The
 * parser's successful results are checked by printing them again, so those expectations depend on
 * the printer as well.
 */
#include "ctl/json_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ctl/engine_forms.hpp"

namespace velmor::ctl {
namespace {

TEST(CtlJson, PrettyLayout) {
  JsonValue nested = JsonObject{{"a", JsonArray{JsonValue::integer(1), JsonObject{}, JsonArray{}}},
                                {"b", JsonObject{{"c", nullptr}, {"d", true}}}};
  EXPECT_EQ(pretty_json(nested),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {},\n"
            "    []\n"
            "  ],\n"
            "  \"b\": {\n"
            "    \"c\": null,\n"
            "    \"d\": true\n"
            "  }\n"
            "}");
  EXPECT_EQ(pretty_json(JsonObject{}), "{}");
  EXPECT_EQ(pretty_json(JsonArray{}), "[]");
  EXPECT_EQ(pretty_json(false), "false");
}

TEST(CtlJson, StringEscapes) {
  struct Case {
    std::string text;
    std::string json;
  };
  // Raw literals hold results made only of ASCII; ordinary literals are used where UTF-8 bytes
  // must appear, because \x is not processed inside R"(...)". The escaped ranges are tested
  // together with their neighbours: U+00A0, U+2029, U+202F, U+2065 and U+206A come out as they
  // are. The literal after \x9B is split because "31" would otherwise be read as more hex digits.
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x01\x1f\0", 3), R"("\u0001\u001f\u0000")"},
      {"/\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA9", "\"/\xC3\xA9\xF0\x9F\x98\x80\xE2\x80\xA9\""},  // kept, slash too
      // What a terminal would act on: DEL, the C1 controls (CSI U+009B), the bidirectional controls.
      {"\x7f", R"("\u007f")"},
      {"a\xC2\x80\xC2\x9B"
       "31m\xC2\x9F\xC2\xA0",
       "\"a\\u0080\\u009b31m\\u009f\xC2\xA0\""},
      {"\xE2\x80\xA9\xE2\x80\xAA\xE2\x80\xAE\xE2\x80\xAF", "\"\xE2\x80\xA9\\u202a\\u202e\xE2\x80\xAF\""},
      {"\xE2\x81\xA5\xE2\x81\xA6\xE2\x81\xA9\xE2\x81\xAA", "\"\xE2\x81\xA5\\u2066\\u2069\xE2\x81\xAA\""},
      {"\xC2\x9B\xFF", "\"\\u009b\xEF\xBF\xBD\""},  // a byte that is no UTF-8 is replaced
  };
  for (const auto& c : cases) EXPECT_EQ(pretty_json(c.text), c.json) << c.json;
  EXPECT_EQ(pretty_json(JsonObject{{"k\n\xE2\x80\xAE", "v"}}), "{\n  \"k\\n\\u202e\": \"v\"\n}")
      << "keys are escaped too";
}

TEST(CtlJson, Numbers) {
  struct Case {
    JsonValue value;
    std::string text;
  };
  // The shift is done unsigned because 2^127 does not fit Int128; the cast then gives -2^127.
  const Int128 int128_min = static_cast<Int128>(UInt128(1) << 127);
  // Each float is printed with the digits its own width needs: 0.1f gives 0.1, not the longer text
  // of the same value as a double. Halves near 65504 lie 32 apart, so 65500 already reads back as
  // 65504. Whole floats keep a ".0", and NaN and infinity become null because JSON has no number
  // for them.
  const Case cases[] = {
      {JsonValue::integer(0), "0"},
      {JsonValue::integer(-42), "-42"},
      {JsonValue::integer(int128_min), "-170141183460469231731687303715884105728"},
      {JsonValue::unsigned_integer(~UInt128(0)), "340282366920938463463374607431768211455"},
      {JsonValue::unsigned_integer(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {JsonValue::float64(0.1), "0.1"},
      {JsonValue::float64(1.0), "1.0"},
      {JsonValue::float64(-0.0), "-0.0"},
      {JsonValue::float64(1e300), "1e300"},
      {JsonValue::float64(1.0 / 3), "0.3333333333333333"},
      {JsonValue::float32(0.1f), "0.1"},
      {JsonValue::float32(16777216.0f), "16777216.0"},
      {JsonValue::float16(half_from_double(0.1)), "0.1"},
      {JsonValue::float16(half_from_double(65504)), "65500.0"},  // the fewest digits that read back
      {JsonValue::float16(half_from_double(-2.5)), "-2.5"},
      {JsonValue::float64(std::nan("")), "null"},
      {JsonValue::float32(std::numeric_limits<float>::infinity()), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(pretty_json(c.value), c.text);
}

TEST(CtlJson, EveryHalfReadsBackFromItsText) {
  // The counter is wider than 16 bits because a uint16_t would wrap to 0 before reaching 0x10000
  // and the loop would never end.
  for (std::uint32_t bits = 0; bits < 0x10000; ++bits) {
    auto h = static_cast<std::uint16_t>(bits);
    // Infinities and NaNs print as null, which strtod cannot turn back into the same value.
    if (!std::isfinite(double_from_half(h))) continue;
    std::string text = pretty_json(JsonValue::float16(h));
    // Comparing bit patterns instead of numbers also catches a lost sign on -0.0.
    ASSERT_EQ(half_from_double(std::strtod(text.c_str(), nullptr)), h) << text;
  }
}

TEST(CtlJsonParse, KeysComeOutInByteOrderAndNumbersKeepTheirKind) {
  auto parsed = parse_json(R"( [{"b": 1, "a": -2, "\u00e9": 1.0, "B": 1e2, "a": 3},
                                 18446744073709551615, 18446744073709551616, -9223372036854775808, "x"] )"
                           "\n\t\r ");
  ASSERT_TRUE(parsed.ok()) << parsed.error().alternate();
  // Of the two "a" members the later one wins, giving 3. Byte order puts "B" (0x42) before "a"
  // (0x61) and the two-byte é last. 2^64-1 still fits an unsigned integer, 2^64 becomes a float,
  // and 1e2 is a float although it is whole.
  EXPECT_EQ(pretty_json(*parsed),
            "[\n"
            "  {\n"
            "    \"B\": 100.0,\n"
            "    \"a\": 3,\n"
            "    \"b\": 1,\n"
            "    \"\xC3\xA9\": 1.0\n"
            "  },\n"
            "  18446744073709551615,\n"
            "  18446744073709551616.0,\n"
            "  -9223372036854775808,\n"
            "  \"x\"\n"
            "]");
}

TEST(CtlJsonParse, ErrorsAreTheReadersOwn) {
  struct Case {
    std::string text;
    std::string fragment;
  };
  // A vertical tab is not JSON whitespace, so it counts as trailing input. The 100000 open
  // brackets must end in an ordinary error about depth instead of exhausting the stack.
  const Case cases[] = {
      {"[1] x", "expected end of input"}, {"[1]\v", "expected end of input"},
      {"", "unexpected end of input"},    {"[1,", "unexpected end of input"},
      {"{\"a\" 1}", "parse error"},       {"\"\xFF\"", "invalid string"},
      {"1e999", "number overflow"},       {std::string(100000, '['), "nested more than 512 levels deep"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_json(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text.substr(0, 20);
    EXPECT_NE(parsed.error().message().find(c.fragment), std::string::npos) << parsed.error().message();
    // The JSON library puts this prefix before its exception texts; it must not reach the user.
    EXPECT_EQ(parsed.error().message().find("[json.exception"), std::string::npos);
  }
  // 500 levels stay under the limit of 512 named in the error above.
  std::string deep = std::string(500, '[') + std::string(500, ']');
  EXPECT_TRUE(parse_json(deep).ok()) << "moderate nesting is fine";
}

}  // namespace
}  // namespace velmor::ctl
