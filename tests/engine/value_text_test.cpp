/*
 * Checks the text written for dates, times, durations, decimals, wide integers, floats and nested
 * values. The append functions add to a string the caller owns, and value_text returns the text of
 * a whole Value. The cases lean towards the edges: negative counts, the smallest 64-bit number,
 * years outside four digits and the extremes of the float types.
 */
#include "engine/value_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <limits>

namespace velmor::engine {
namespace {

// Hands the appender an empty string and returns what it wrote, so each check fits in one
// expression.
std::string text(const std::function<void(std::string&)>& append) {
  std::string out;
  append(out);
  return out;
}

// Days are counted from 1970-01-01. There is a year 0, and the day before it lies in year -0001; a
// year of more than four digits takes a plus sign.
TEST(ValueText, DatesAcrossEras) {
  EXPECT_EQ(text([](auto& o) { append_date(o, 0); }), "1970-01-01");
  EXPECT_EQ(text([](auto& o) { append_date(o, -1); }), "1969-12-31");
  EXPECT_EQ(text([](auto& o) { append_date(o, 19782); }), "2024-02-29");
  EXPECT_EQ(text([](auto& o) { append_date(o, -719528); }), "0000-01-01");
  EXPECT_EQ(text([](auto& o) { append_date(o, -719529); }), "-0001-12-31");
  EXPECT_EQ(text([](auto& o) { append_date(o, 2932897); }), "+10000-01-01");
}

TEST(ValueText, DatetimesTakeTheirUnitsFraction) {
  // One nanosecond before the epoch belongs to the second before it, so the division has to round
  // down: second -1 and fraction 999999999. The fraction has three, six or nine digits by unit,
  // even when it is zero.
  EXPECT_EQ(text([](auto& o) { append_datetime(o, -1, TimeUnit::Nanoseconds, false); }),
            "1969-12-31T23:59:59.999999999");
  EXPECT_EQ(text([](auto& o) { append_datetime(o, 1500, TimeUnit::Milliseconds, true); }),
            "1970-01-01T00:00:01.500+00:00");
  EXPECT_EQ(text([](auto& o) { append_datetime(o, 86400000000LL, TimeUnit::Microseconds, false); }),
            "1970-01-02T00:00:00.000000");
  EXPECT_EQ(text([](auto& o) { append_time(o, 86399999999999LL); }), "23:59:59.999999999");
  // The earliest instant: its whole seconds times the unit lie below the 64-bit range.
  EXPECT_EQ(
      text([](auto& o) { append_datetime(o, std::numeric_limits<std::int64_t>::min(), TimeUnit::Nanoseconds, false); }),
      "1677-09-21T00:12:43.145224192");
}

TEST(ValueText, DurationsByUnit) {
  EXPECT_EQ(text([](auto& o) { append_duration(o, 1, TimeUnit::Nanoseconds); }), "1ns");
  EXPECT_EQ(text([](auto& o) { append_duration(o, 0, TimeUnit::Milliseconds); }), "0ms");
  // 90061001 ms is 86400000 + 3600000 + 60000 + 1000 + 1, one of each part. Parts that are zero
  // are left out, but a zero duration keeps its unit.
  EXPECT_EQ(text([](auto& o) { append_duration(o, 90061001, TimeUnit::Milliseconds); }), "1d 1h 1m 1s 1ms");
  // The size of this number, 2^63, does not fit a signed 64-bit integer, so it cannot simply be
  // negated. The minus sign is written once, for all the parts.
  EXPECT_EQ(text([](auto& o) { append_duration(o, std::numeric_limits<std::int64_t>::min(), TimeUnit::Nanoseconds); }),
            "-106751d 23h 47m 16s 854ms 775µs 808ns");
}

TEST(ValueText, DecimalsAndWideIntegers) {
  EXPECT_EQ(text([](auto& o) { append_decimal(o, Wide{5, 0}, 3); }), "0.005");
  // The low half comes first: 2^64 - 5 under a high half of all ones is -5 in two's complement,
  // and one decimal place makes it -0.5.
  EXPECT_EQ(text([](auto& o) { append_decimal(o, Wide{~0ULL - 4, ~0ULL}, 1); }), "-0.5");
  EXPECT_EQ(text([](auto& o) { append_decimal(o, Wide{120, 0}, 0); }), "120");
  // The same bits read twice: as a signed number they are -2^127, as an unsigned one 2^127.
  EXPECT_EQ(text([](auto& o) {
              append_wide(o, Wide{0, 1ULL << 63}, true);
            }),
            "-170141183460469231731687303715884105728");
  EXPECT_EQ(text([](auto& o) {
              append_wide(o, Wide{0, 1ULL << 63}, false);
            }),
            "170141183460469231731687303715884105728");
}

TEST(ValueText, ShortestFloatsReadBack) {
  // The values include the smallest and largest positive doubles. Each must read back exactly
  // equal, and its exponent is written without a plus sign.
  for (double v : {0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, -2.5e-10, 123456789012345678.0}) {
    std::string s;
    append_float(s, v);
    double back = 0;
    std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(back, v) << s;
    EXPECT_EQ(s.find('+'), std::string::npos) << s;
  }
  EXPECT_EQ(text([](auto& o) { append_float(o, 1e-5); }), "1e-5");
  EXPECT_EQ(text([](auto& o) { append_float(o, 100.0); }), "100.0");
  // The argument is a float, and its shortest digits are fewer than those of the same number as a
  // double, 3.4028234663852886e38.
  EXPECT_EQ(text([](auto& o) { append_float(o, 3.4028235e38f); }), "3.4028235e38");
}

TEST(ValueText, NestedAndCategoricalValues) {
  auto list = DataType::list(TypeId::String);
  // A string inside a list is quoted, which keeps it apart from the bare null beside it.
  Value v(list, std::vector<Value>{Value::string("a"), Value::null(TypeId::String)});
  EXPECT_EQ(value_text(v), "[\"a\", null]");
  auto record = DataType::structure({{"x", TypeId::Int64}, {"y", DataType::list(TypeId::Float64)}});
  Value s(record, std::vector<Value>{Value::int64(1),
                                     Value(DataType::list(TypeId::Float64), std::vector<Value>{Value::float64(2)})});
  // A struct shows its values in field order, without the names.
  EXPECT_EQ(value_text(s), "{1, [2.0]}");
  // The value holds a position counted from 0, so 1 is the second label.
  Value e(DataType::enumeration({"red", "blue"}), std::uint64_t{1});
  EXPECT_EQ(value_text(e), "blue");
  EXPECT_EQ(value_text(Value::null(TypeId::Int64)), "null");
}

}  // namespace
}  // namespace velmor::engine
