// A row as JSON and YAML text: the value forms of every type, numbers, escapes, quoting, nesting and key order.

#include "tui/inspector/row_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/case_printer.hpp"
#include "support/frames.hpp"
#include "support/test_theme.hpp"

namespace velmor {
namespace {

using testing_support::sql_frame;
using velmor::testing_support::PrintTo;

// Takes both steps from frame to text, row_value and then row_text. A failure in either is
// recorded as a non-fatal expectation and gives an empty string, so the caller carries on without
// reading a value that isn't there.
std::string text_of(const engine::Frame& f, InspectorFormat format, std::uint64_t row = 0) {
  auto value = row_value(f, row);
  EXPECT_TRUE(value.has_value());
  if (!value) return {};
  auto text = row_text(*value, format);
  EXPECT_TRUE(text.ok());
  return text.ok() ? *text : std::string();
}

// The json and yaml texts are compared exactly, including indentation and the lack of a final line
// break. The label becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
struct RowCase {
  const char* label;
  const char* select;  // the select list of one row
  const char* json;
  const char* yaml;
};

class RowText : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowText, JsonAndYaml) {
  const auto& p = GetParam();
  // One query result feeds both formats, so a case that fails in just one of them points at the
  // writer and not at the query.
  auto f = sql_frame(std::string("SELECT ") + p.select);
  EXPECT_EQ(text_of(f, InspectorFormat::Json), p.json);
  EXPECT_EQ(text_of(f, InspectorFormat::Yaml), p.yaml);
}

// The number cases sit on type limits. 18446744073709551615 is the largest unsigned 64-bit value
// and stays a number; one more, or one below the signed minimum, becomes a quoted string in both
// formats. A decimal such as 12.345 is also carried as text, which YAML must quote to keep it from
// reading as a number, while the date beside it can stay plain. NaN and the infinities have no
// JSON number form and become null. Keys sort by byte, so "Age" precedes "a b" and "é" comes last.
const RowCase ROW_CASES[] = {
    {"boolean", "true AS b", "{\n  \"b\": true\n}", "b: true"},
    {"signed_integers", "-8::TINYINT AS a, (-9223372036854775807 - 1)::BIGINT AS b",
     "{\n  \"a\": -8,\n  \"b\": -9223372036854775808\n}", "a: -8\nb: -9223372036854775808"},
    {"unsigned_64_bits", "18446744073709551615::UBIGINT AS u", "{\n  \"u\": 18446744073709551615\n}",
     "u: 18446744073709551615"},
    {"wide_integers_that_fit", "(-5)::HUGEINT AS h, 5::UHUGEINT AS u", "{\n  \"h\": -5,\n  \"u\": 5\n}", "h: -5\nu: 5"},
    {"wide_integers_beyond_64_bits",
     "18446744073709551616::HUGEINT AS h, (-9223372036854775809)::HUGEINT AS neg, 18446744073709551616::UHUGEINT AS u",
     "{\n  \"h\": \"18446744073709551616\",\n  \"neg\": \"-9223372036854775809\",\n  \"u\": "
     "\"18446744073709551616\"\n}",
     "h: \"18446744073709551616\"\nneg: \"-9223372036854775809\"\nu: \"18446744073709551616\""},
    {"single_float_widened", "0.1::FLOAT AS f", "{\n  \"f\": 0.10000000149011612\n}", "f: 0.10000000149011612"},
    {"not_a_number_and_infinities", "'nan'::DOUBLE AS a, 'inf'::FLOAT AS b, '-inf'::DOUBLE AS c",
     "{\n  \"a\": null,\n  \"b\": null,\n  \"c\": null\n}", "a: null\nb: null\nc: null"},
    {"text_kept_whole", "'a\tb\nc' AS s", "{\n  \"s\": \"a\\tb\\nc\"\n}", "s: \"a\\tb\\nc\""},
    {"escapes", "'q\"b\\' || chr(1) || chr(31) || chr(8) || chr(12) || chr(13) || chr(127) || 'é' AS s",
     "{\n  \"s\": \"q\\\"b\\\\\\u0001\\u001f\\b\\f\\r\x7f\xc3\xa9\"\n}",
     "s: \"q\\\"b\\\\\\u0001\\u001f\\b\\f\\r\x7f\xc3\xa9\""},
    {"texts_of_other_types",
     "DATE '2024-01-02' AS d, TIMESTAMP '2001-02-03 04:05:06.5' AS t, '\\xDE\\xAD'::BLOB AS b, 12.345::DECIMAL(10, 3) "
     "AS m, INTERVAL 90 SECOND AS i, TIME '12:34:56' AS c, 'b'::ENUM('a', 'b') AS e",
     "{\n  \"b\": \"de ad\",\n  \"c\": \"12:34:56\",\n  \"d\": \"2024-01-02\",\n  \"e\": \"b\",\n  \"i\": \"1m 30s\",\n"
     "  \"m\": \"12.345\",\n  \"t\": \"2001-02-03 04:05:06\"\n}",
     "b: de ad\nc: 12:34:56\nd: 2024-01-02\ne: b\ni: 1m 30s\nm: \"12.345\"\nt: 2001-02-03 04:05:06"},
    {"null_of_any_type", "NULL::VARCHAR AS a, NULL AS b, NULL::INTEGER[] AS c",
     "{\n  \"a\": null,\n  \"b\": null,\n"
     "  \"c\": null\n}",
     "a: null\nb: null\nc: null"},
    {"keys_in_byte_order", "1 AS name, 2 AS Age, 3 AS id, 4 AS \"é\", 5 AS \"a b\"",
     "{\n  \"Age\": 2,\n  \"a b\": 5,\n  \"id\": 3,\n  \"name\": 1,\n  \"é\": 4\n}",
     "Age: 2\na b: 5\nid: 3\nname: 1\né: 4"},
    {"nested_example", "1 AS a, ['x', 'y'] AS b, {'d': true} AS c",
     "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    \"y\"\n  ],\n  \"c\": {\n    \"d\": true\n  }\n}",
     "a: 1\nb:\n  - x\n  - \"y\"\nc:\n  d: true"},  // y is a YAML boolean
    {"empty_list_and_struct_fields_sorted", "[]::INTEGER[] AS k, {'z': 1, 'a': NULL} AS s",
     "{\n  \"k\": [],\n  \"s\": {\n    \"a\": null,\n    \"z\": 1\n  }\n}", "k: []\ns:\n  a: null\n  z: 1"},
    {"lists_in_lists", "[[1, 2], [3]] AS k",
     "{\n  \"k\": [\n    [\n      1,\n      2\n    ],\n    [\n      3\n    ]\n  ]\n}", "k:\n  - - 1\n    - 2\n  - - 3"},
    {"structs_in_lists", "[{'a': 1, 'b': [true]}] AS k, [1, 2, 3]::INTEGER[3] AS f",
     "{\n  \"f\": [\n    1,\n    2,\n    3\n  ],\n  \"k\": [\n    {\n      \"a\": 1,\n      \"b\": [\n        true\n   "
     "   ]\n"
     "    }\n  ]\n}",
     "f:\n  - 1\n  - 2\n  - 3\nk:\n  - a: 1\n    b:\n      - true"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RowText, ::testing::ValuesIn(ROW_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

// Without columns the frame still has its rows, so row 1 of 3 exists and has no keys. YAML needs
// the explicit braces as well, since a block mapping with no entries would be empty text.
TEST(RowText, AFrameWithoutColumnsIsAnEmptyObject) {
  auto f = testing_support::numbers(3).select_columns({});
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(text_of(*f, InspectorFormat::Json, 1), "{}");
  EXPECT_EQ(text_of(*f, InspectorFormat::Yaml, 1), "{}");
}

// Read back by an independent JSON parser: one key per column, and the text of a value equal in both formats.
TEST(RowText, EveryTypeReadsBackAsJson) {
  auto f = testing_support::every_type_frame();
  for (std::uint64_t row = 0; row < f.height(); ++row) {
    // The last argument turns exceptions off: bad JSON gives a discarded value, and the assertion
    // below can print the text that failed to parse.
    auto parsed = nlohmann::json::parse(text_of(f, InspectorFormat::Json, row), nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << text_of(f, InspectorFormat::Json, row);
    // An object keeps one entry per key, so a column that was dropped or written under another
    // column's name would make the count fall short of the width.
    EXPECT_EQ(parsed.size(), f.width());
    // The doubled backslashes mean that row 0 holds a backslash followed by a letter, not a tab or
    // a line feed, and these must come back unchanged. Row 1 checks that an empty text stays
    // different from the null in the rows after it.
    EXPECT_EQ(parsed["text"], row == 0   ? nlohmann::json("a\\tb\\nc")
                              : row == 1 ? nlohmann::json("")
                                         : nlohmann::json());
  }
  auto first = nlohmann::json::parse(text_of(f, InspectorFormat::Json, 0));
  // Values beyond 64 bits are expected as strings, because many JSON readers would round them as
  // numbers.
  EXPECT_EQ(first["i128"], "-170141183460469231731687303715884105727");
  EXPECT_EQ(first["u128"], "18446744073709551616");
  EXPECT_EQ(first["stamp_ns"], "2001-02-03 04:05:06");
  // The pairs build an object, since each is a two-element list starting with a string; the plain
  // numbers on the next line build an array.
  EXPECT_EQ(first["rec"], (nlohmann::json{{"p", 1}, {"q", "z"}}));
  EXPECT_EQ(first["arr"], (nlohmann::json{3, 4, 5}));
  EXPECT_EQ(row_value(f, 3), std::nullopt) << "no row at the height";
}

struct FloatCase {
  double value;
  const char* text;
};

class JsonFloat : public ::testing::TestWithParam<FloatCase> {};

// The digits are the fewest that read back as the same double. Decimal exponents from -5 to 15 are
// written out and others use e notation: 0.00001 stays positional but 0.000001 is 1e-6, and 1e15
// gets its zeros but 1e16 is 1e+16. A whole number written out keeps ".0", and negative zero keeps
// its sign.
TEST_P(JsonFloat, ShortestDigitsPositionalFromMinusFiveToFifteen) {
  EXPECT_EQ(json_float(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonFloat,
                         ::testing::Values(FloatCase{0.0, "0.0"}, FloatCase{-0.0, "-0.0"}, FloatCase{1.0, "1.0"},
                                           FloatCase{-2.5, "-2.5"}, FloatCase{0.00001, "0.00001"},
                                           FloatCase{0.000001, "1e-6"}, FloatCase{1.5e-7, "1.5e-7"},
                                           FloatCase{1e15, "1000000000000000.0"}, FloatCase{1e16, "1e+16"},
                                           FloatCase{123456.789, "123456.789"}, FloatCase{0.1, "0.1"},
                                           FloatCase{1.7976931348623157e308, "1.7976931348623157e+308"},
                                           FloatCase{5e-324, "5e-324"}, FloatCase{-1.25e20, "-1.25e+20"}));

// Holds just whether quotes are needed; the quoted form itself is worked out in the test with
// json_quote, so YAML and JSON must share one way of escaping.
struct QuoteCase {
  const char* text;
  bool quoted;
};

class YamlQuote : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(YamlQuote, PlainUnlessItWouldReadAsSomethingElse) {
  std::string text = GetParam().text;
  EXPECT_EQ(yaml_quote(text), GetParam().quoted ? json_quote(text) : text);
}

// The plain cases mark the edges of the rules. "1e" has no exponent digits and so is no number,
// while "1e5" is; "a:b" and "a#b" are plain because a colon matters before a space or at the end,
// and a hash after a space. No-break and ideographic spaces at the ends count like ordinary ones.
// The text with \x85 is split in two because a following b would be read as part of the hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, YamlQuote,
    ::testing::Values(QuoteCase{"", true}, QuoteCase{"yes", true}, QuoteCase{"No", true}, QuoteCase{"~", true},
                      QuoteCase{"NULL", true}, QuoteCase{".Inf", true}, QuoteCase{"42", true}, QuoteCase{"1e5", true},
                      QuoteCase{"-3.5", true}, QuoteCase{".5", true}, QuoteCase{"5.", true},
                      QuoteCase{"infinity", true}, QuoteCase{"+NaN", true}, QuoteCase{"0x1F", true},
                      QuoteCase{"0o17", true}, QuoteCase{"-x", true}, QuoteCase{"a: b", true}, QuoteCase{"a #b", true},
                      QuoteCase{"x:", true}, QuoteCase{"@x", true}, QuoteCase{"`x", true}, QuoteCase{" lead", true},
                      QuoteCase{"trail ", true}, QuoteCase{"\xc2\xa0x", true}, QuoteCase{"x\xe3\x80\x80", true},
                      QuoteCase{"a\x7f", true},
                      QuoteCase{"a\xc2\x85"
                                "b",
                                true},
                      QuoteCase{"tab\there", true}, QuoteCase{"0b101", false}, QuoteCase{"hello world", false},
                      QuoteCase{"2024-01-01", false}, QuoteCase{".", false}, QuoteCase{"1e", false},
                      QuoteCase{"a:b", false}, QuoteCase{"a#b", false}, QuoteCase{"\xc3\xa9t\xc3\xa9", false},
                      QuoteCase{"yess", false}));

// What is copied must parse, whatever bytes a text holds.
TEST(JsonQuote, BadBytesBecomeReplacementCharacters) {
  // \xff can't occur in UTF-8 and the final \xc3 starts a two-byte character that never ends; each
  // becomes U+FFFD, and the quote between them is still escaped.
  EXPECT_EQ(json_quote("a\xff\"b\xc3"), "\"a\xEF\xBF\xBD\\\"b\xEF\xBF\xBD\"");
  // A valid é passes through as its own bytes, while the control byte after it is written as an
  // escape.
  EXPECT_EQ(json_quote("\xc3\xa9\x01"), "\"\xc3\xa9\\u0001\"");
}

TEST(DocumentLines, SpansTakeTheirStylesFromTheTheme) {
  // Must come before the lines are built and before current_theme is read, so that both sides of
  // the comparison use the same theme.
  testing_support::TestThemeScope theme;
  auto f = sql_frame("SELECT NULL::INTEGER AS a, [7] AS b");
  auto row = row_value(f, 0);
  ASSERT_TRUE(row);
  auto lines = document_lines(any_value_to_json(*row), InspectorFormat::Json);
  const auto& t = current_theme();
  kit::Style punct = t.subtext(), null = t.subtext().add(kit::Modifier::ITALIC);
  using S = kit::Span;
  // The key colour follows the column's position, so "a" takes header style 0 (colour 50) and "b"
  // takes style 1 (colour 51). Indents, brackets and commas share the subtext style, and null is
  // told apart from them by italics.
  std::vector<std::vector<S>> expected = {
      {S("{", punct)},
      {S("  ", punct), S("\"a\"", t.table_headers(0)), S(": ", punct), S("null", null), S(",", punct)},
      {S("  ", punct), S("\"b\"", t.table_headers(1)), S(": ", punct), S("[", punct)},
      {S("    ", punct), S("7", t.text())},
      {S("  ", punct), S("]", punct)},
      {S("}", punct)},
  };
  EXPECT_EQ(lines, expected);
  auto yaml = document_lines(any_value_to_json(*row), InspectorFormat::Yaml);
  // The three lines are "a: null", "b:" and "  - 7". YAML splits the colon and the space after it
  // into two spans where JSON has one, so the span lists differ even where the text looks alike.
  ASSERT_EQ(yaml.size(), 3u);
  EXPECT_EQ(yaml[0], (std::vector<S>{S("a", t.table_headers(0)), S(":", punct), S(" ", punct), S("null", null)}));
  EXPECT_EQ(yaml[2], (std::vector<S>{S("  ", punct), S("- ", punct), S("7", t.text())}));
}

}  // namespace
}  // namespace velmor
