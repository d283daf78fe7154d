#include "config/value_parsers.hpp"

#include <gtest/gtest.h>

namespace velmor {
namespace {

class UnsignedParser : public testing::TestWithParam<std::pair<const char*, std::variant<std::size_t, const char*>>> {};

TEST_P(UnsignedParser, ReadsDigitsWithAnOptionalPlus) {
  auto [input, expected] = GetParam();
  auto parsed = parse_unsigned(input);
  if (std::holds_alternative<std::size_t>(expected)) {
    ASSERT_TRUE(parsed.ok()) << input << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, std::get<std::size_t>(expected));
  } else {
    ASSERT_FALSE(parsed.ok()) << input;
    EXPECT_EQ(parsed.error().message(), std::get<const char*>(expected));
  }
}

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
  EXPECT_EQ(*parse_char("\xC2\xA7"), U'\u00A7');        // section sign, two bytes
  EXPECT_EQ(*parse_char("\xF0\x9F\x98\x80"), U'\U0001F600');  // four bytes
  EXPECT_EQ(parse_char("").error().message(), "cannot parse char from empty string");
  EXPECT_EQ(parse_char(";;").error().message(), "too many characters in string");
  EXPECT_EQ(parse_char("\\t").error().message(), "too many characters in string");
  EXPECT_EQ(parse_char("e\xCC\x81").error().message(), "too many characters in string");  // e + combining accent
  EXPECT_FALSE(parse_char("\xFF").ok());
}

TEST(InferTypes, SplitsAtSingleSpacesAndComparesWithoutCase) {
  using enum InferType;
  EXPECT_EQ(*parse_infer_types("int date"), (std::vector{Int, Date}));
  EXPECT_EQ(*parse_infer_types("INT Float"), (std::vector{Int, Float}));
  EXPECT_EQ(*parse_infer_types("int int"), (std::vector{Int, Int}));
  EXPECT_EQ(*parse_infer_types("all boolean datetime"), (std::vector{All, Boolean, Datetime}));
  // other white space does not split, but is trimmed from each piece
  EXPECT_EQ(*parse_infer_types("\tint\u00A0"), (std::vector{Int}));
  EXPECT_EQ(parse_infer_types("int\tdate").error().message(), "Unknown type: int\tdate");
}

TEST(InferTypes, ReportsTheFirstUnknownPieceAsTyped) {
  EXPECT_EQ(parse_infer_types("").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types(" int").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types("int  float").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types("int ").error().message(), "Unknown type: ");
  EXPECT_EQ(parse_infer_types("int,float").error().message(), "Unknown type: int,float");
  EXPECT_EQ(parse_infer_types("Int Strings").error().message(), "Unknown type: Strings");
}

TEST(InferTypes, DefaultTextReadsBack) {
  std::vector<InferType> defaults{InferType::Int, InferType::Float};
  EXPECT_EQ(infer_types_text(defaults), "int float");
  EXPECT_EQ(*parse_infer_types(infer_types_text(defaults)), defaults);
}

TEST(PidParser, AcceptsTheUnsigned32BitRange) {
  EXPECT_EQ(*parse_pid("0"), 0u);
  EXPECT_EQ(*parse_pid("4294967295"), 4294967295u);
  EXPECT_EQ(*parse_pid("+12"), 12u);
  EXPECT_EQ(parse_pid("4294967296").error().message(), "4294967296 is not in 0..=4294967295");
  EXPECT_EQ(parse_pid("-1").error().message(), "-1 is not in 0..=4294967295");
  EXPECT_EQ(parse_pid("").error().message(), "cannot parse integer from empty string");
  EXPECT_EQ(parse_pid("12a").error().message(), "invalid digit found in string");
  EXPECT_EQ(parse_pid("99999999999999999999").error().message(), "number too large to fit in target type");
  EXPECT_EQ(parse_pid("-99999999999999999999").error().message(), "number too small to fit in target type");
}

TEST(InputFormats, NamesInOrderAndExact) {
  auto names = input_format_names();
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names.front(), "dsv");
  EXPECT_EQ(names.back(), "markdown");
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto format = input_format_from_name(names[i]);
    ASSERT_TRUE(format);
    EXPECT_EQ(static_cast<std::size_t>(*format), i);
    EXPECT_EQ(input_format_name(*format), names[i]);
  }
  EXPECT_FALSE(input_format_from_name("CSV"));
  EXPECT_FALSE(input_format_from_name("csv "));
  EXPECT_FALSE(input_format_from_name("md"));
}

}  // namespace
}  // namespace velmor
