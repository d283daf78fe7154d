/*
 * Checks how a cell value becomes text in two forms: format_value gives one short line for the
 * grid, and format_any_value gives the full content. A table of values, built by small helpers,
 * runs through both forms. Further tests cover the longest number, the life of a returned view,
 * the precision setting and the appending helpers. The last one takes its values from a query,
 * which ties the hand-built payloads to what the engine really delivers.
 */
#include "tui/misc/any_value_formatter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "config/settings.hpp"
#include "engine/sql_context.hpp"
#include "support/case_printer.hpp"

namespace velmor {
namespace {

using engine::DataType;
using engine::Field;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;

// One value with both of its texts. They differ for strings with line breaks, for binary data and
// for nested values, where the grid shows only a size.
struct Case {
  const char* name;
  Value value;
  // Digits after the point for floats, where empty asks for the shortest text. Exact ties go to
  // the even digit: 0.125 at 2 gives 0.12, and 3.5 at 0 gives 4. Decimals keep their own scale, so
  // 100 at scale 2 stays 1.00 even with precision 5, while floats inside an array do follow it.
  Precision precision;
  std::string grid;   // format_value
  std::string whole;  // format_any_value
};

using velmor::testing_support::PrintTo;

// Pairs a type with a raw payload, which must be of the kind that type uses: signed integers,
// dates and times as int64_t, unsigned integers and enum codes as uint64_t, 128-bit numbers and
// decimals as Wide, nested values as a vector.
Value v(DataType t, Value::Payload p) { return Value(std::move(t), std::move(p)); }
Value i64(std::int64_t x) { return Value::int64(x); }
Value f64(double x) { return Value::float64(x); }
// Widening to double keeps the exact value, 0.10000000149011612 for 0.1f. It is the Float32 type
// that makes the shortest text "0.1".
Value f32(float x) { return v(TypeId::Float32, double(x)); }
Value str(std::string s) { return Value::string(std::move(s)); }
// Counts days from 1970-01-01, with negative numbers for earlier dates.
Value date(std::int64_t days) { return v(TypeId::Date, days); }
// The count is in the given unit from the start of 1970. A zone becomes part of the type only, and
// the case with one expects the text without any shift.
Value datetime(std::int64_t n, TimeUnit u, std::optional<std::string> zone = std::nullopt) {
  return v(DataType::datetime(u, std::move(zone)), n);
}
Value duration(std::int64_t n, TimeUnit u) { return v(DataType::duration(u), n); }
Value decimal(std::int64_t unscaled, std::uint8_t scale) {
  // The low word comes first. A negative number needs a high word of all ones to extend its sign:
  // with zero there, -5 would read as 18446744073709551611.
  return v(DataType::decimal(38, scale), Wide{std::uint64_t(unscaled), unscaled < 0 ? ~0ULL : 0ULL});
}
// The inner type is not derived from the items, since an empty list has none. Lists of anything
// but Int64 have to pass it.
Value list_of(std::vector<Value> items, DataType inner = TypeId::Int64) {
  return v(DataType::list(std::move(inner)), std::move(items));
}

constexpr auto NS = TimeUnit::Nanoseconds;
constexpr auto US = TimeUnit::Microseconds;
constexpr auto MS = TimeUnit::Milliseconds;
constexpr std::int64_t SEC_US = 1000000;
// The micro sign U+00B5, not the Greek letter U+03BC that looks like it. The texts are compared
// byte by byte, so the two are not interchangeable.
const std::string MU = "\u00b5";

// Texts show the two forms best: a tab becomes a blank in both, but the grid stops at the first
// line feed and drops a carriage return directly before it. Elsewhere a carriage return stays.
// Inside a nested value strings are quoted and escaped and a null is written out, whereas a null
// cell is empty.
std::vector<Case> cases() {
  // A code is a zero-based index into these labels, so 1 is the second one and 7 has no text. The
  // tab and line feed show that labels are treated like strings.
  DataType colour = DataType::enumeration({"red", "gre\ten\nx"});
  // Field names live in the type and the values follow by position, so {1, "x"} prints as {a: 1,
  // b: "x"}.
  DataType point = DataType::structure({Field{"a", TypeId::Int64}, Field{"b", TypeId::String}});
  // Instants lose their fraction towards the past: -1 ms is 23:59:59 of the day before the epoch.
  // Dates and instants out of range print as the epoch. Durations leave out zero parts and give
  // each part the sign, so -90 s is "-1m -30s". What is below a second is written in the coarsest
  // unit that divides it: 2000 ns becomes 2 microseconds, but 1500 ns stays in nanoseconds.
  return {
      {"null_string", Value::null(TypeId::String), {}, "", ""},
      {"null_float_with_precision", Value::null(TypeId::Float64), 2, "", ""},
      {"null_of_null_type", Value(), {}, "", ""},
      {"true", Value::boolean(true), {}, "true", "true"},
      {"false", Value::boolean(false), {}, "false", "false"},
      {"empty_string", str(""), {}, "", ""},
      {"tab_and_line_feed", str("a\tb\nc"), {}, "a b", "a b\nc"},
      {"crlf_ends_the_line", str("x\r\ny"), {}, "x", "x\r\ny"},
      {"lone_carriage_return_kept", str("a\rb\r"), {}, "a\rb\r", "a\rb\r"},
      {"starts_with_line_feed", str("\nabc"), {}, "", "\nabc"},
      {"wide_characters", str("東京\t駅"), {}, "東京 駅", "東京 駅"},
      {"categorical", v(TypeId::Categorical, std::string("cat\tdog\nx")), {}, "cat dog", "cat dog\nx"},
      {"enum", v(colour, std::uint64_t(1)), {}, "gre en", "gre en\nx"},
      {"enum_without_text", v(colour, std::uint64_t(7)), {}, "", ""},
      {"int8", v(TypeId::Int8, std::int64_t(-128)), {}, "-128", "-128"},
      {"int64_min", i64(std::numeric_limits<std::int64_t>::min()), {}, "-9223372036854775808", "-9223372036854775808"},
      {"uint64_max",
       v(TypeId::UInt64, std::numeric_limits<std::uint64_t>::max()),
       {},
       "18446744073709551615",
       "18446744073709551615"},
      {"uint8_zero", v(TypeId::UInt8, std::uint64_t(0)), {}, "0", "0"},
      {"int128_minus_one", v(TypeId::Int128, Wide{~0ULL, ~0ULL}), {}, "-1", "-1"},
      {"int128_min",
       v(TypeId::Int128, Wide{0, 1ULL << 63}),
       {},
       "-170141183460469231731687303715884105728",
       "-170141183460469231731687303715884105728"},
      {"uint128_max",
       v(TypeId::UInt128, Wide{~0ULL, ~0ULL}),
       {},
       "340282366920938463463374607431768211455",
       "340282366920938463463374607431768211455"},
      // Floats without a precision: shortest text that reads back, never an exponent.
      {"whole_float", f64(1.0), {}, "1", "1"},
      {"tenth", f64(0.1), {}, "0.1", "0.1"},
      {"tiny", f64(1e-7), {}, "0.0000001", "0.0000001"},
      {"huge", f64(1e21), {}, "1000000000000000000000", "1000000000000000000000"},
      {"negative_zero", f64(-0.0), {}, "-0", "-0"},
      {"nan", f64(std::nan("")), {}, "NaN", "NaN"},
      {"inf", f64(INFINITY), {}, "inf", "inf"},
      {"minus_inf", f64(-INFINITY), 3, "-inf", "-inf"},
      {"float32_tenth", f32(0.1f), {}, "0.1", "0.1"},
      {"float16_tenth", v(TypeId::Float16, 0.0999755859375), {}, "0.099975586", "0.099975586"},
      // With a precision: fixed decimals, exact ties to even.
      {"two_decimals", f64(2.0), 2, "2.00", "2.00"},
      {"tie_to_even", f64(0.125), 2, "0.12", "0.12"},
      {"nan_with_precision", f64(std::nan("")), 2, "NaN", "NaN"},
      {"precision_zero", f64(2.5), 0, "2", "2"},
      {"precision_zero_odd", f64(3.5), 0, "4", "4"},
      {"negative_zero_with_precision", f64(-0.0), 2, "-0.00", "-0.00"},
      {"float32_with_precision", f32(0.1f), 9, "0.100000001", "0.100000001"},
      // Dates and instants.
      {"epoch", date(0), {}, "1970-01-01", "1970-01-01"},
      {"day_before_epoch", date(-1), {}, "1969-12-31", "1969-12-31"},
      {"leap_day", date(19782), {}, "2024-02-29", "2024-02-29"},
      {"year_zero", date(-719468), {}, "0000-03-01", "0000-03-01"},
      {"year_minus_one", date(-719529), {}, "-001-12-31", "-001-12-31"},
      {"year_44", date(-703397), {}, "0044-03-01", "0044-03-01"},
      {"five_digit_year", date(3789391), {}, "12345-01-01", "12345-01-01"},
      {"date_out_of_range", date(100000000), {}, "1970-01-01", "1970-01-01"},
      {"datetime_before_epoch", datetime(-1, MS), {}, "1969-12-31 23:59:59", "1969-12-31 23:59:59"},
      {"datetime_us", datetime(1700000000 * SEC_US + 999999, US), {}, "2023-11-14 22:13:20", "2023-11-14 22:13:20"},
      {"datetime_zone_not_applied", datetime(0, US, "Asia/Tokyo"), {}, "1970-01-01 00:00:00", "1970-01-01 00:00:00"},
      {"datetime_ns_min",
       datetime(std::numeric_limits<std::int64_t>::min(), NS),
       {},
       "1677-09-21 00:12:43",
       "1677-09-21 00:12:43"},
      {"datetime_us_out_of_range",
       datetime(std::numeric_limits<std::int64_t>::max(), US),
       {},
       "1970-01-01 00:00:00",
       "1970-01-01 00:00:00"},
      {"time",
       v(TypeId::Time, std::int64_t(((13 * 60 + 5) * 60 + 9) * 1000000000LL + 500000000)),
       {},
       "13:05:09",
       "13:05:09"},
      // Durations.
      {"zero_ns", duration(0, NS), {}, "0ns", "0ns"},
      {"zero_us", duration(0, US), {}, "0" + MU + "s", "0" + MU + "s"},
      {"zero_ms", duration(0, MS), {}, "0ms", "0ms"},
      {"ninety_seconds", duration(90 * SEC_US, US), {}, "1m 30s", "1m 30s"},
      {"one_and_a_half_seconds", duration(SEC_US * 3 / 2, US), {}, "1s 500ms", "1s 500ms"},
      {"day_and_five_ms", duration(86400 * SEC_US + 5000, US), {}, "1d 5ms", "1d 5ms"},
      {"minus_ninety_seconds", duration(-90 * SEC_US, US), {}, "-1m -30s", "-1m -30s"},
      {"exact_hour", duration(3600 * 1000, MS), {}, "1h", "1h"},
      {"ns_below_a_microsecond", duration(1500, NS), {}, "1500ns", "1500ns"},
      {"ns_in_microseconds", duration(2000, NS), {}, "2" + MU + "s", "2" + MU + "s"},
      {"ns_in_milliseconds", duration(2000000, NS), {}, "2ms", "2ms"},
      {"us_below_a_millisecond", duration(7, US), {}, "7" + MU + "s", "7" + MU + "s"},
      {"ms_part", duration(61001, MS), {}, "1m 1s 1ms", "1m 1s 1ms"},
      // Decimals.
      {"decimal_padded", decimal(5, 3), {}, "0.005", "0.005"},
      {"decimal_negative", decimal(-12345, 2), {}, "-123.45", "-123.45"},
      {"decimal_negative_small", decimal(-5, 3), {}, "-0.005", "-0.005"},
      {"decimal_scale_zero", decimal(7, 0), {}, "7", "7"},
      {"decimal_trailing_zeros", decimal(100, 2), 5, "1.00", "1.00"},
      {"decimal_digits_equal_scale", decimal(123, 3), {}, "0.123", "0.123"},
      // Nested and binary.
      {"list", list_of({i64(1), i64(2), i64(3)}), {}, "[3 items]", "[1, 2, 3]"},
      {"empty_list", list_of({}), {}, "[0 items]", "[]"},
      {"list_of_texts",
       list_of({str("a, b"), Value::null(TypeId::String), str("q\"")}, TypeId::String),
       {},
       "[3 items]",
       "[\"a, b\", null, \"q\\\"\"]"},
      {"nested_list",
       list_of({list_of({i64(1)}), list_of({})}, DataType::list(TypeId::Int64)),
       {},
       "[2 items]",
       "[[1], []]"},
      {"array", v(DataType::array(TypeId::Float64, 2), std::vector<Value>{f64(0.5), f64(2)}), 1, "[2 items]",
       "[0.5, 2.0]"},
      {"struct", v(point, std::vector<Value>{i64(1), str("x")}), {}, "{2 fields}", "{a: 1, b: \"x\"}"},
      {"empty_binary", v(TypeId::Binary, std::string()), {}, "[0 bytes]", ""},
      {"binary", v(TypeId::Binary, std::string("\xDE\xAD")), {}, "[2 bytes]", "de ad"},
  };
}

class FormatterCase : public ::testing::TestWithParam<Case> {};

TEST_P(FormatterCase, GridAndWholeText) {
  const Case& c = GetParam();
  CellFormatter f(c.precision);
  EXPECT_EQ(f.format_value(c.value), c.grid);
  // An empty whole beside a non-empty grid means that the full text is not compared, as in the row
  // for empty binary data. When both are empty, as for nulls, the comparison still runs.
  if (!c.whole.empty() || c.grid.empty()) {
    EXPECT_EQ(f.format_any_value(c.value), c.whole);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FormatterCase, ::testing::ValuesIn(cases()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CellFormatter, WidestDoubleAtTheHighestPrecision) {
  CellFormatter f(127);
  double widest = -std::numeric_limits<double>::max();
  // Has room for the 437 or so characters of the longest text and the terminating NUL, so snprintf
  // does not cut it.
  char expected[512];
  std::snprintf(expected, sizeof expected, "%.127f", widest);
  std::string_view text = f.format_value(f64(widest));
  EXPECT_EQ(text, expected);
  // Minus sign, 309 digits before the point, the point and 127 decimals: 438 characters that the
  // formatter must produce without loss.
  EXPECT_EQ(text.size(), 1 + 309 + 1 + 127u);
}

// The order matters: the view of the number is taken first and read last. Booleans and nulls come
// from fixed text, so formatting them in between must leave that view intact. Nothing here
// promises the same when another number is formatted.
TEST(CellFormatter, FixedTextsDoNotTouchTheBuffer) {
  CellFormatter f;
  std::string_view number = f.format_value(i64(42));
  EXPECT_EQ(f.format_value(Value::boolean(true)), "true");
  EXPECT_EQ(f.format_value(Value::null(TypeId::Int64)), "");
  EXPECT_EQ(number, "42");  // still the buffer's text
}

TEST(CellFormatter, PrecisionFollowsTheSetting) {
  // A negative setting means no fixed precision, which is different from 0, where floats are
  // rounded to whole numbers.
  EXPECT_EQ(precision_from_setting(-1), std::nullopt);
  EXPECT_EQ(precision_from_setting(0), Precision(0));
  EXPECT_EQ(precision_from_setting(127), Precision(127));
  set_fp_precision(3);
  EXPECT_EQ(current_precision(), Precision(3));
  // The setting outlives the formatter and the test, so it is put back to no fixed precision
  // before the test ends.
  set_fp_precision(-1);
  EXPECT_EQ(current_precision(), std::nullopt);
}

TEST(CellFormatter, PushHelpersAppend) {
  std::string buf = ">";
  // The ">" already in the string must survive, as these helpers append. This one stops at the
  // line end, while push_without_tabs keeps line feeds and replaces only the tab.
  push_first_line(buf, "a\tb\r\nc");
  EXPECT_EQ(buf, ">a b");
  push_without_tabs(buf, "\tx\ny");
  EXPECT_EQ(buf, ">a b x\ny");
}

// Values as the engine hands them out of a query, for every kind the grid shows.
TEST(CellFormatter, ValuesReadFromTheEngine) {
  engine::SqlContext ctx;
  // One row with a column for each kind. The tab escape puts a real tab into the SQL text, while
  // the doubled backslashes leave \xDE for the engine to read as a blob byte.
  auto frame = ctx.query(
      "SELECT 1::TINYINT AS a, 200::UTINYINT AS b, (-2)::HUGEINT AS c, 1.5::FLOAT AS d, 'x\ty' AS e, "
      "DATE '2001-02-03' AS f, TIMESTAMP '2001-02-03 04:05:06.789' AS g, TIME '23:59:58.5' AS h, "
      "INTERVAL 90 SECOND AS i, 12.345::DECIMAL(10, 3) AS j, [1, 2]::INTEGER[] AS k, {'p': 1, 'q': 'z'} AS l, "
      "'\\xDE\\xAD'::BLOB AS m, 'b'::ENUM('a', 'b') AS n, NULL::VARCHAR AS o, "
      "TIMESTAMPTZ '2001-02-03 04:05:06+00' AS p");
  ASSERT_TRUE(frame.ok()) << frame.error().message();
  auto rows = frame->row_window(0, 1);
  ASSERT_TRUE(rows.ok());
  // Grid text and full text in column order, so a column added to the query needs its pair at the
  // same position.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"1", "1"},
      {"200", "200"},
      {"-2", "-2"},
      {"1.5", "1.5"},
      {"x y", "x y"},
      {"2001-02-03", "2001-02-03"},
      {"2001-02-03 04:05:06", "2001-02-03 04:05:06"},
      {"23:59:58", "23:59:58"},
      {"1m 30s", "1m 30s"},
      {"12.345", "12.345"},
      {"[2 items]", "[1, 2]"},
      {"{2 fields}", "{p: 1, q: \"z\"}"},
      {"[2 bytes]", "de ad"},
      {"b", "b"},
      {"", ""},
      {"2001-02-03 04:05:06", "2001-02-03 04:05:06"},
  };
  // Must stop the test on failure, because the loop indexes the row by the size of the expected
  // list.
  ASSERT_EQ((*rows)[0].size(), expected.size());
  // One formatter serves all columns, so each grid text is compared before the next value is
  // formatted.
  CellFormatter f;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(frame->schema()[i].name + " " + frame->schema()[i].dtype.name());
    EXPECT_EQ(f.format_value((*rows)[0][i]), expected[i].first);
    EXPECT_EQ(f.format_any_value((*rows)[0][i]), expected[i].second);
  }
}

}  // namespace
}  // namespace velmor
