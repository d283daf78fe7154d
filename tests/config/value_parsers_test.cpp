/*
 * Feeds literal strings to parse_unsigned, parse_char and parse_pid and compares the values or
 * error texts that come back. A result holds either a value or an error, so a case looks at one
 * side only. The error texts are compared whole, except for the invalid byte, so rewording a
 * parser's message breaks these tests.
 */
#include "config/value_parsers.hpp"

#include <gtest/gtest.h>

namespace velmor {
namespace {

class UnsignedParser : public testing::TestWithParam<std::pair<const char*, std::variant<std::size_t, const char*>>> {};

TEST_P(UnsignedParser, ReadsDigitsWithAnOptionalPlus) {
  auto [input, expected] = GetParam();
  auto parsed = parse_unsigned(input);
  // The alternative held by the variant says which outcome the case expects. The ASSERT in either
  // branch leaves the test before the wrong side of the result is read.
  if (std::holds_alternative<std::size_t>(expected)) {
    ASSERT_TRUE(parsed.ok()) << input << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, std::get<std::size_t>(expected));
  } else {
    ASSERT_FALSE(parsed.ok()) << input;
    EXPECT_EQ(parsed.error().message(), std::get<const char*>(expected));
  }
}

// The last accepted number is 2^64 - 1; one more must give the overflow error, not a value wrapped
// to 0. A lone plus fails like a bad digit, not like empty input.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnsignedParser,
    testing::Values(std::pair{"10", std::variant<std::size_t, const char*>(std::size_t{10})},
                    std::pair{"+10", std::variant<std::size_t, const char*>(std::size_t{10})},
                    std::pair{"007", std::variant<std::size_t, const char*>(std::size_t{7})},
                    std::pair{"18446744073709551615",
                              std::variant<std::size_t, const char*>(std::size_t{18446744073709551615u})},
                    std::pair{"", std::variant<std::size_t, const char*>("cannot parse integer from empty string")},
                    std::pair{"+", std::variant<std::size_t, const char*>("invalid digit found in string")},
                    std::pair{"-5", std::variant<std::size_t, const char*>("invalid digit found in string")},
                    std::pair{"1e3", std::variant<std::size_t, const char*>("invalid digit found in string")},
                    std::pair{"7.0", std::variant<std::size_t, const char*>("invalid digit found in string")},
                    std::pair{" 7", std::variant<std::size_t, const char*>("invalid digit found in string")},
                    std::pair{"18446744073709551616",
                              std::variant<std::size_t, const char*>("number too large to fit in target type")},
                    std::pair{"99999999999999999999",
                              std::variant<std::size_t, const char*>("number too large to fit in target type")}));

TEST(CharParser, TakesExactlyOneScalarValue) {
  EXPECT_EQ(*parse_char(";"), U';');
  EXPECT_EQ(*parse_char("\t"), U'\t');
  EXPECT_EQ(*parse_char(" "), U' ');
  EXPECT_EQ(*parse_char("\xC2\xA7"), U'\u00A7');              // section sign, two bytes
  EXPECT_EQ(*parse_char("\xF0\x9F\x98\x80"), U'\U0001F600');  // four bytes
  EXPECT_EQ(parse_char("").error().message(), "cannot parse char from empty string");
  EXPECT_EQ(parse_char(";;").error().message(), "too many characters in string");
  // The input is a backslash and a t, two characters: the parser does not interpret escapes.
  EXPECT_EQ(parse_char("\\t").error().message(), "too many characters in string");
  EXPECT_EQ(parse_char("e\xCC\x81").error().message(), "too many characters in string");  // e + combining accent
  EXPECT_FALSE(parse_char("\xFF").ok());
}

TEST(PidParser, AcceptsTheUnsigned32BitRange) {
  EXPECT_EQ(*parse_pid("0"), 0u);
  EXPECT_EQ(*parse_pid("4294967295"), 4294967295u);
  EXPECT_EQ(*parse_pid("+12"), 12u);
  // A number that can be read but lies outside 0 to 2^32 - 1 is quoted in a range error. That
  // includes -1, although parse_unsigned refuses a minus sign as a bad digit. Twenty nines are
  // past 64 bits as well and get the too large or too small text instead.
  EXPECT_EQ(parse_pid("4294967296").error().message(), "4294967296 is not in 0..=4294967295");
  EXPECT_EQ(parse_pid("-1").error().message(), "-1 is not in 0..=4294967295");
  EXPECT_EQ(parse_pid("").error().message(), "cannot parse integer from empty string");
  EXPECT_EQ(parse_pid("12a").error().message(), "invalid digit found in string");
  EXPECT_EQ(parse_pid("99999999999999999999").error().message(), "number too large to fit in target type");
  EXPECT_EQ(parse_pid("-99999999999999999999").error().message(), "number too small to fit in target type");
}

}  // namespace
}  // namespace velmor
