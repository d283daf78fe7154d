/*
 * Runs survey_json over small hand-written texts, either one record per line or one array of
 * records, and checks what it reports back. A table of cases covers whether the text is followed,
 * whether later records are like the learnt ones and how many records were counted. Plain tests
 * then cover the size of the largest record, the shortened copy of the first records and arrays
 * that break off. The third argument sets how many leading records are learnt and go into the
 * copy.
 */
#include "readers/json_survey.hpp"

#include <gtest/gtest.h>

#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

// The defaults stand for line-based text that is followed throughout; later_alike is compared only
// where followed is true.
struct SurveyCase {
  const char* label;
  std::string text;
  bool array = false;
  bool followed = true;
  bool later_alike = true;
  std::size_t records = 0;
};

using velmor::testing_support::PrintTo;

class Survey : public ::testing::TestWithParam<SurveyCase> {};

// The first record is learnt, the rest checked against it.
TEST_P(Survey, FollowsTheEngine) {
  const auto& c = GetParam();
  JsonSurvey s = survey_json(c.text, c.array, 1, "in");
  EXPECT_FALSE(s.damage);
  EXPECT_EQ(s.followed, c.followed);
  // Where the text is not followed, later_alike goes unchecked, so the false in those cases says
  // nothing about the records.
  if (c.followed) {
    EXPECT_EQ(s.later_alike, c.later_alike);
  }
  EXPECT_EQ(s.records, c.records);
}

// Order matters for kinds: 2 after 1.5 is alike, 2e0 after 1 is not. Integers reach from
// -9223372036854775808 (-2^63) to 18446744073709551615 (2^64 - 1); one step beyond either end is a
// real and so differs from the learnt 1. A missing key is alike, a new one is not. Records are
// counted even where following fails: an object broken over two lines counts 2, two objects on one
// line count 1. A trailing comma passes inside a record, but not before the array's closing
// bracket.
INSTANTIATE_TEST_SUITE_P(
    Cases, Survey,
    ::testing::Values(
        SurveyCase{"same_kinds", "{\"a\": 1, \"b\": \"x\"}\n{\"a\": -2, \"b\": null}\n", false, true, true, 2},
        SurveyCase{"blank_lines_are_no_records", "\n{\"a\": 1}\r\n \v\n\t{\"a\": 2} \n\n", false, true, true, 2},
        SurveyCase{"trailing_commas", "{\"a\": [1, 2,], \"b\": {\"c\": 1,},}\n{\"a\": [3], \"b\": {\"c\": 2}}", false,
                   true, true, 2},
        SurveyCase{"escaped_key_is_the_same_key", "{\"ab\": 1}\n{\"a\\u0062\": 2}\n", false, true, true, 2},
        SurveyCase{"integer_after_real", "{\"a\": 1.5}\n{\"a\": 2}\n", false, true, true, 2},
        SurveyCase{"real_after_integer", "{\"a\": 1}\n{\"a\": 2e0}\n", false, true, false, 2},
        SurveyCase{"largest_unsigned_is_an_integer", "{\"a\": 1}\n{\"a\": 18446744073709551615}\n", false, true, true,
                   2},
        SurveyCase{"beyond_it_a_real", "{\"a\": 1}\n{\"a\": 18446744073709551616}\n", false, true, false, 2},
        SurveyCase{"lowest_signed_is_an_integer", "{\"a\": 1}\n{\"a\": -9223372036854775808}\n", false, true, true, 2},
        SurveyCase{"below_it_a_real", "{\"a\": 1}\n{\"a\": -9223372036854775809}\n", false, true, false, 2},
        SurveyCase{"new_key", "{\"a\": 1}\n{\"a\": 1, \"b\": 2}\n", false, true, false, 2},
        SurveyCase{"missing_key", "{\"a\": 1, \"b\": 2}\n{\"a\": 1}\n", false, true, true, 2},
        SurveyCase{"value_after_null", "{\"a\": null}\n{\"a\": 3}\n", false, true, false, 2},
        SurveyCase{"object_where_a_list_was", "{\"a\": [1]}\n{\"a\": {\"b\": 1}}\n", false, true, false, 2},
        SurveyCase{"not_a_number", "{\"a\": 1}\n{\"a\": NaN}\n", false, false, false, 2},
        SurveyCase{"infinity", "{\"a\": -Infinity}\n", false, false, false, 1},
        SurveyCase{"invalid_utf8", "{\"a\": \"\xC3\x28\"}\n", false, false, false, 1},
        SurveyCase{"control_character_in_text", "{\"a\": \"x\ty\"}\n", false, false, false, 1},
        SurveyCase{"lone_surrogate", "{\"a\": \"\\ud800\"}\n", false, false, false, 1},
        SurveyCase{"leading_zero", "{\"a\": 01}\n", false, false, false, 1},
        SurveyCase{"not_a_record", "{\"a\": 1}\n[1, 2]\n", false, false, false, 2},
        SurveyCase{"two_values_on_a_line", "{\"a\": 1} {\"a\": 2}\n", false, false, false, 1},
        SurveyCase{"value_over_two_lines", "{\"a\":\n1}\n", false, false, false, 2},
        SurveyCase{"array", " [ {\"a\": 1} ,\n{\"a\": 2} ] \n", true, true, true, 2},
        SurveyCase{"array_new_key", "[{\"a\": 1}, {\"b\": 2}]", true, true, false, 2},
        SurveyCase{"array_comma_before_bracket", "[{\"a\": 1},]", true, false, false, 1},
        SurveyCase{"array_and_more", "[{\"a\": 1}] {\"a\": 2}", true, false, false, 1}),
    [](const auto& p) { return std::string(p.param.label); });

// The middle record takes 12 bytes. As a line its line feed counts too, giving 13; as an array
// element it has none, giving 12.
TEST(Survey, LargestLineWithItsLineFeed) {
  JsonSurvey s = survey_json("{\"a\": 1}\n{\"a\": 12345}\n{\"a\": 2}", false, 1, "in");
  EXPECT_EQ(s.largest, 13u);
  s = survey_json("[{\"a\": 1}, {\"a\": 12345}]", true, 1, "in");
  EXPECT_EQ(s.largest, 12u);
}

// Long texts that no date, time or uuid can be are shortened in the copy the engine detects the types from; a
// long text of digits and separators is kept whole, since it might still be one to the engine.
TEST(Survey, CopyOfTheFirstRecordsShortensLongTexts) {
  std::string letters(9000, 'q'), digits(9000, '1');
  std::string text =
      "{\"t\": \"" + letters + "\", \"d\": \"" + digits + "\"}\n{\"t\": \"a\", \"d\": \"1\"}\n{\"t\": \"b\"}\n";
  // Two records are learnt, so the third line must be absent from the copy, while the short texts
  // of the second stay as they were.
  JsonSurvey s = survey_json(text, false, 2, "in");
  ASSERT_TRUE(s.sample_copy);
  EXPECT_EQ(*s.sample_copy, "{\"t\": \"x\", \"d\": \"" + digits + "\"}\n{\"t\": \"a\", \"d\": \"1\"}\n");
  EXPECT_EQ(s.sample_copy_records, 2u);
  // The array holds one record although two are asked for; the copy keeps the brackets.
  s = survey_json("[" + text.substr(0, text.find('\n')) + "]", true, 2, "in");
  ASSERT_TRUE(s.sample_copy);
  EXPECT_EQ(*s.sample_copy, "[{\"t\": \"x\", \"d\": \"" + digits + "\"}]");
  // With nothing to shorten there is no copy at all.
  EXPECT_FALSE(survey_json("{\"t\": \"short\"}\n", false, 2, "in").sample_copy);
}

TEST(Survey, ArrayWithoutItsClosingBracketIsDamage) {
  // The texts stop after the bracket, after a comma, after a whole element, inside a string,
  // inside a nested list and in trailing blank lines.
  for (const char* text :
       {"[", "[{\"a\": 1},", "[{\"a\": 1}", "[{\"a\": \"x", "[\n{\"a\": 1},\n{\"b\": [1, 2", "[{\"a\": 1}, \n\n"}) {
    JsonSurvey s = survey_json(text, true, 1, "in.json");
    ASSERT_TRUE(s.damage) << text;
    EXPECT_NE(s.damage->message().find("in.json: the JSON array is cut short"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmor::readers
