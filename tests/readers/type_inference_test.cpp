/*
 * Reads small CSV texts into frames of text columns, runs type inference over them and compares
 * the resulting column types and cell values. The parameterized cases give a set of kinds and a
 * single column; the plain tests cover how options are built, whether a table is shared or
 * rebuilt, and the error messages of single conversions. The number grammars underneath are tested
 * directly, first for what they accept and then bit by bit against std::from_chars and strtod, on
 * hand-picked edges and on texts from a seeded generator. Date patterns are tested on their own at
 * the end. The tests share no mutable state, so they can run in any order.
 */
#include "readers/type_inference.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

#include "readers/csv_reader.hpp"
#include "readers/text_grammar.hpp"
#include "support/case_printer.hpp"
#include "support/value_printing.hpp"

namespace velmor::readers {
namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using velmor::testing_support::PrintTo;

// Uses the reader's default settings, so an unquoted empty field is null while a quoted one is an
// empty text. In a one-column text a blank line is therefore a row with a null: "c\n1\n\n2\n" has
// three rows.
engine::Frame csv(const std::string& text) {
  auto f = read_csv_bytes(CsvToDataFrame{}, text);
  EXPECT_TRUE(f.ok()) << f.error().message();
  return *f;
}

// Goes through the same options function as the callers' settings do, so the cases also cover that
// mapping. An empty list gives options that convert nothing.
TypeInference options_for(std::vector<InferType> kinds) {
  InferenceOptions chosen;
  chosen.infer_types = std::move(kinds);
  return type_inference_from_options(chosen);
}

// `first_values` may be shorter than the column: only that many leading rows are compared, and the
// remaining rows count through the column's type alone.
struct InferCase {
  const char* label;
  std::vector<InferType> kinds;
  std::string column;  // the data lines of a one-column CSV with header "c"
  DataType expected;
  std::vector<Value> first_values;
};

class InferColumn : public ::testing::TestWithParam<InferCase> {};

// Inference changes the frame it is given, so the type and the rows are read after the call. Nulls
// are compared too, and they are expected to carry the new column type.
TEST_P(InferColumn, FirstAcceptedKindWins) {
  const auto& p = GetParam();
  auto frame = csv("c\n" + p.column);
  infer_frame_types(options_for(p.kinds), frame);
  EXPECT_EQ(frame.schema()[0].dtype, p.expected) << frame.schema()[0].dtype.name();
  auto rows = frame.row_window(0, p.first_values.size());
  ASSERT_TRUE(rows.ok());
  for (std::size_t i = 0; i < p.first_values.size(); ++i) EXPECT_EQ((*rows)[i][0], p.first_values[i]) << i;
}

const std::vector<InferType> DEFAULT = {InferType::Int, InferType::Float};
const DataType MS = DataType::datetime(TimeUnit::Milliseconds);
// Days since 1970-01-01: 2024-01-31 is 19753, and 1969-12-31 is -1.
Value date(std::int64_t days) { return Value(TypeId::Date, days); }
// Milliseconds since 1970-01-01 00:00, without a time zone. 2024-01-31 10:20:30 is 19753 * 86400 +
// 37230 = 1706696430 seconds, hence 1706696430000.
Value ms(std::int64_t v) { return Value(MS, v); }
Value text(const char* s) { return Value::string(s); }

// One cell that does not fit keeps the whole column text, while nulls fit any kind, so an all-null
// column becomes Int64 by default. Twenty nines exceed Int64 and fall through to Float64. For
// dates, one format has to fit the column: "01.02.2024" reads day first as 1 February (19754), but
// "01/31/2024" has no month 31 and so reads month first. "20240131" is a number when integers are
// among the kinds, and a date when only dates are. "2024-032" is the 32nd day of the year, 1
// February.
INSTANTIATE_TEST_SUITE_P(
    Cases, InferColumn,
    ::testing::Values(
        InferCase{"ints_with_null",
                  DEFAULT,
                  "1\n\n2\n",
                  TypeId::Int64,
                  {Value::int64(1), Value::null(TypeId::Int64), Value::int64(2)}},
        InferCase{"signed_ints", DEFAULT, "+5\n-7\n", TypeId::Int64, {Value::int64(5), Value::int64(-7)}},
        InferCase{"int_and_float", DEFAULT, "1\n2.5\n", TypeId::Float64, {Value::float64(1), Value::float64(2.5)}},
        InferCase{"exponent_is_float", DEFAULT, "1e3\n", TypeId::Float64, {Value::float64(1000)}},
        InferCase{"int_overflow_is_float", DEFAULT, "99999999999999999999\n", TypeId::Float64, {Value::float64(1e20)}},
        InferCase{"leading_blank_stays_text", DEFAULT, "\" 1\"\n", TypeId::String, {text(" 1")}},
        InferCase{"one_word_keeps_text", DEFAULT, "1\nx\n", TypeId::String, {text("1"), text("x")}},
        InferCase{"empty_string_keeps_text", DEFAULT, "1\n\"\"\n", TypeId::String, {text("1"), text("")}},
        InferCase{"all_null_becomes_int", DEFAULT, "\n\n", TypeId::Int64, {Value::null(TypeId::Int64)}},
        InferCase{"booleans",
                  {InferType::Boolean},
                  "true\nfalse\n\n",
                  TypeId::Boolean,
                  {Value::boolean(true), Value::boolean(false), Value::null(TypeId::Boolean)}},
        InferCase{"capital_true_is_text", {InferType::Boolean}, "true\nTrue\n", TypeId::String, {text("true")}},
        InferCase{"booleans_not_by_default", DEFAULT, "true\nfalse\n", TypeId::String, {text("true")}},
        InferCase{"iso_dates_default_text", DEFAULT, "2024-01-31\n", TypeId::String, {text("2024-01-31")}},
        InferCase{"iso_dates", {InferType::Date}, "2024-01-31\n1969-12-31\n", TypeId::Date, {date(19753), date(-1)}},
        InferCase{
            "day_first_wins", {InferType::Date}, "01.02.2024\n03.04.2024\n", TypeId::Date, {date(19754), date(19816)}},
        InferCase{"month_first_when_needed", {InferType::Date}, "01/31/2024\n", TypeId::Date, {date(19753)}},
        InferCase{"compact_dates_are_ints",
                  {InferType::Int, InferType::Date},
                  "20240131\n",
                  TypeId::Int64,
                  {Value::int64(20240131)}},
        InferCase{"compact_dates_alone", {InferType::Date}, "20240131\n", TypeId::Date, {date(19753)}},
        InferCase{"month_names", {InferType::Date}, "January 31 2024\n", TypeId::Date, {date(19753)}},
        InferCase{"day_of_year", {InferType::Date}, "2024-032\n", TypeId::Date, {date(19754)}},
        InferCase{"impossible_date_is_text", {InferType::Date}, "2023-02-29\n", TypeId::String, {text("2023-02-29")}},
        InferCase{
            "one_odd_date_keeps_text", {InferType::Date}, "2024-01-31\nsoon\n", TypeId::String, {text("2024-01-31")}},
        InferCase{"datetimes", {InferType::Datetime}, "2024-01-31 10:20:30\n", MS, {ms(1706696430000)}},
        InferCase{"datetime_fraction",
                  {InferType::Datetime},
                  "2024-01-31T10:20:30.5\n2024-01-31T10:20:30\n",
                  MS,
                  {ms(1706696430500), ms(1706696430000)}},
        InferCase{"dates_before_datetimes", {InferType::All}, "2024-01-31\n", TypeId::Date, {date(19753)}},
        InferCase{"all_tries_everything", {InferType::All}, "2024-01-31 10:20:30\n", MS, {ms(1706696430000)}}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(TypeInference, OptionsFromTheChosenKinds) {
  EXPECT_FALSE(options_for({}).int_type);
  auto d = options_for(DEFAULT);
  EXPECT_EQ(d.int_type, DataType(TypeId::Int64));
  EXPECT_EQ(d.float_type, DataType(TypeId::Float64));
  EXPECT_FALSE(d.boolean_texts || d.date_options || d.datetime_options);
  // All covers the other kinds, and naming one of them beside it takes nothing away.
  auto all = options_for({InferType::All, InferType::Int});
  EXPECT_TRUE(all.int_type && all.float_type && all.boolean_texts && all.date_options && all.datetime_options);
  EXPECT_EQ(all.datetime_options->time_unit, TimeUnit::Milliseconds);
  EXPECT_FALSE(all.datetime_options->time_zone);
  // The switch wins over the list: even All yields no kind when inference is turned off.
  InferenceOptions off;
  off.infer_types = {InferType::All};
  off.no_type_inference = true;
  auto none = type_inference_from_options(off);
  EXPECT_FALSE(none.int_type || none.float_type || none.boolean_texts || none.date_options || none.datetime_options);
}

TEST(TypeInference, NoInferenceLeavesTextAndNonTextColumnsAlone) {
  auto frame = csv("a,b\n1,x\n");
  // A default-constructed TypeInference has no kind set, so "1" stays text.
  TypeInference none;
  infer_frame_types(none, frame);
  EXPECT_EQ(frame.schema()[0].dtype, DataType(TypeId::String));
  infer_frame_types(options_for(DEFAULT), frame);
  ASSERT_EQ(frame.schema()[0].dtype, DataType(TypeId::Int64));
  // A second handle to the same table. If the next call built a new table, `frame` would no longer
  // share with it. Column a is already Int64, and "x" in column b fits no kind.
  auto typed = frame;
  infer_frame_types(options_for({InferType::All}), frame);
  EXPECT_TRUE(frame.shares_table_with(typed));  // nothing left to convert: no new table
}

TEST(TypeInference, InPlaceAndCopiedConversionsAgree) {
  // `code` and `late` read as integers well past their first rows, until a text and a fraction.
  std::string data = "id,price,name,code,empty,late\n";
  // Row i holds i as id and i.25 as price, except that the price is null where i is a multiple of
  // 9: row 9 is null, row 10 is 10.25. `code` is i % 100 with one "X1" at row 4321, `late` is i
  // with one "0.5" at row 3000, and `empty` is null throughout.
  for (int i = 0; i < 5000; ++i)
    data += std::to_string(i) + "," + (i % 9 ? std::to_string(i) + ".25" : "") + ",n" + std::to_string(i) + "," +
            (i == 4321 ? "X1" : std::to_string(i % 100)) + ",," + (i == 3000 ? "0.5" : std::to_string(i)) + "\n";
  // Three separate reads of the same text, because the way a conversion runs depends on who else
  // holds the table. `alone` has a single handle and may be changed in place.
  auto alone = csv(data);
  auto shared = csv(data);
  auto in_place = csv(data);
  auto held = shared;  // a second handle: the conversion must build a new table
  infer_frame_types(options_for(DEFAULT), alone);
  infer_frame_types(options_for(DEFAULT), shared);
  infer_frame_types(options_for(DEFAULT), in_place, 0);  // too large to copy: converted column by column
  ASSERT_EQ(in_place.schema(), alone.schema());
  auto by_column = in_place.row_window(0, 5000);
  ASSERT_TRUE(by_column.ok());
  // The handle taken before the conversion must keep the old text table, or converting one frame
  // would change another one.
  EXPECT_FALSE(shared.shares_table_with(held));
  EXPECT_EQ(held.schema()[0].dtype, DataType(TypeId::String));
  ASSERT_EQ(alone.schema(), shared.schema());
  // A single late misfit decides a whole column: row 4321 keeps `code` text, and row 3000 turns
  // `late` into Float64, including the integers already read before it.
  std::vector<DataType> types = {TypeId::Int64,  TypeId::Float64, TypeId::String,
                                 TypeId::String, TypeId::Int64,   TypeId::Float64};
  for (std::size_t c = 0; c < types.size(); ++c) EXPECT_EQ(alone.schema()[c].dtype, types[c]) << c;
  EXPECT_EQ(alone.column_names(), (std::vector<std::string>{"id", "price", "name", "code", "empty", "late"}));
  auto a = alone.row_window(0, 5000);
  auto b = shared.row_window(0, 5000);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *by_column);
  // Equal results could still be equally wrong, so a few cells are checked against values worked
  // out by hand, at the last row, at a null and at the two late misfits.
  EXPECT_EQ((*a)[4999][0], Value::int64(4999));
  EXPECT_EQ((*a)[9][1], Value::null(TypeId::Float64));
  EXPECT_EQ((*a)[10][1], Value::float64(10.25));
  EXPECT_EQ((*a)[4321][3], text("X1"));
  EXPECT_EQ((*a)[3000][5], Value::float64(0.5));
  EXPECT_EQ((*a)[4999][5], Value::float64(4999));
}

// With no cell to refuse it, the integer type is accepted, as for a column of nulls.
TEST(TypeInference, ZeroRowsBecomeIntegers) {
  auto frame = csv("a,b\n");
  infer_frame_types(options_for(DEFAULT), frame);
  EXPECT_EQ(frame.schema()[0].dtype, DataType(TypeId::Int64));
  EXPECT_EQ(frame.height(), 0u);
}

// Inference on a single column reports an error where infer_frame_types leaves the column as text.
// The result is a new frame, so a temporary can be passed in.
TEST(InferColumnType, FailsWithTheColumnName) {
  auto frame = csv("name\nx\n");
  auto options = options_for({InferType::All});
  auto r = infer_column_type(options, frame, 0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Column 'name' could not be parsed");
  auto only_datetime = with_datetime(TypeInference{});
  auto ok = infer_column_type(only_datetime, csv("t\n2024-01-31 00:00:00\n"), 0);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->schema()[0].dtype, MS);
}

// The messages name the column and the attempted type. A date or datetime message also quotes its
// format, which reads 'None' when no pattern was set.
TEST(SingleAttempts, ReportTheirOwnTexts) {
  auto frame = csv("c\nx\n");
  EXPECT_EQ(try_cast_column(TypeId::Int64, frame, 0).error().message(), "Column 'c' could not be parsed as Int64");
  EXPECT_EQ(parse_boolean_column({"true", "false"}, frame, 0).error().message(),
            "Column 'c' could not be parsed as Boolean");
  EXPECT_EQ(parse_date_column(DateInference{}, frame, 0).error().message(),
            "Column 'c' could not be parsed as date with format 'None'");
  DatetimeInference pattern;
  pattern.pattern = "%Y";
  EXPECT_EQ(parse_datetime_column(pattern, frame, 0).error().message(),
            "Column 'c' could not be parsed as datetime with format '%Y'");
  // A column that is no longer text is refused even when it already has the requested type.
  auto ints = csv("c\n1\n");
  infer_frame_types(options_for(DEFAULT), ints);
  EXPECT_FALSE(try_cast_column(TypeId::Int64, ints, 0).ok());  // not a text column
}

// The two flags are independent expectations. The friend is found by GoogleTest through
// argument-dependent lookup and puts the text in quotes, so that blanks and the empty text show up
// in the output.
struct GrammarCase {
  std::string text;
  bool is_int;
  bool is_float;
  friend void PrintTo(const GrammarCase& c, std::ostream* os) { *os << "'" << c.text << "'"; }
};

class NumberGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(NumberGrammar, StrictIntegersAndFloats) {
  std::int64_t i = 0;
  double d = 0;
  EXPECT_EQ(parse_integer_text(GetParam().text, i), GetParam().is_int) << GetParam().text;
  EXPECT_EQ(parse_float_text(GetParam().text, d), GetParam().is_float) << GetParam().text;
}

// 9223372036854775807 is the largest Int64; one more is a float only. A point needs a digit on at
// least one side, and an exponent needs digits of its own. Surrounding blanks, hexadecimal and
// digit separators are refused by both grammars.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberGrammar,
    ::testing::Values(GrammarCase{"0", true, true}, GrammarCase{"-12", true, true}, GrammarCase{"+3", true, true},
                      GrammarCase{"1.5", false, true}, GrammarCase{".5", false, true}, GrammarCase{"5.", false, true},
                      GrammarCase{"1e3", false, true}, GrammarCase{"1E-3", false, true},
                      GrammarCase{"1e", false, false}, GrammarCase{" 1", false, false}, GrammarCase{"1 ", false, false},
                      GrammarCase{"", false, false}, GrammarCase{"+", false, false}, GrammarCase{"--1", false, false},
                      GrammarCase{"0x10", false, false}, GrammarCase{"1_000", false, false},
                      GrammarCase{"NaN", false, true}, GrammarCase{"-inf", false, true},
                      GrammarCase{"Infinity", false, true}, GrammarCase{"9223372036854775807", true, true},
                      GrammarCase{"9223372036854775808", false, true}, GrammarCase{".", false, false}));

// The numbers as the full parser reads them: the grammars' shortcuts must give the same bits.
std::optional<double> float_by_full_parser(std::string_view text) {
  // from_chars takes no leading plus, so the sign is removed here and applied at the end.
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // strtod tells the side of an out-of-range magnitude (HUGE_VAL or zero); from_chars leaves the value alone.
  if (ec == std::errc::result_out_of_range)
    value = std::strtod(std::string(text).c_str(), nullptr);
  else if (ec != std::errc() || ptr != text.data() + text.size())
    return std::nullopt;
  // Negating keeps the sign of zero: "-0" gives -0.0, which the bitwise comparison tells apart
  // from 0.0.
  return negative ? -value : value;
}

std::optional<std::int64_t> integer_by_full_parser(std::string_view text) {
  // Only a plus is removed. The minus must stay for from_chars, since the magnitude of
  // -9223372036854775808 does not fit an Int64.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Expects a text that is a valid float. A failed ASSERT leaves only this function, so the caller's
// loop goes on to its next text.
void expect_as_full_parser(const std::string& text) {
  double d = 0;
  bool is_float = parse_float_text(text, d);
  auto full = float_by_full_parser(text);
  ASSERT_TRUE(is_float) << text;
  ASSERT_TRUE(full) << text;
  // Compared as bits because == treats 0.0 and -0.0 as equal.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(d), std::bit_cast<std::uint64_t>(*full)) << text;
  std::int64_t i = 0;
  if (parse_integer_text(text, i)) {
    auto whole = integer_by_full_parser(text);
    ASSERT_TRUE(whole) << text;
    EXPECT_EQ(i, *whole) << text;
  }
}

TEST(NumberGrammar, ValuesMatchTheFullParser) {
  // Values where a shortcut can go wrong. 9007199254740993 is 2^53 + 1, which no double holds, so
  // it rounds to 9007199254740992. 1e22 is the largest power of ten a double holds exactly. The
  // exponent alone does not settle the range: "0.001e312" is 1e309 and overflows to infinity,
  // while "1000e-330" is 1e-327 and becomes zero.
  const char* edges[] = {"0",
                         "-0",
                         "+0",
                         "-0.0",
                         ".0",
                         "0.",
                         "9007199254740992",
                         "9007199254740993",
                         "9007199254740991.5",
                         "1e22",
                         "1e23",
                         "1e-22",
                         "123456789e-22",
                         "1.7976931348623157e308",
                         "4.9e-324",
                         "1e-400",
                         "1e400",
                         "-1e400",
                         "1e0000001",
                         "0.001e312",
                         "0000.5e309",
                         "1000e-330",
                         "1e99999999",
                         "1e-99999999",
                         "00.00000012e-320",
                         "0.1",
                         "0.2",
                         "0.3",
                         "1.0000000000000002",
                         "999999999999999999",
                         "1000000000000000000",
                         "-999999999999999999",
                         "9223372036854775807",
                         "-9223372036854775808",
                         "00000000000000000000001",
                         "0.00000000000000000001",
                         "12345678901234567890",
                         "1234567890123456789",
                         "3.14159265358979323846",
                         "1e+5",
                         "5.e-3",
                         "-.5E+2",
                         "-Infinity"};
  for (const char* e : edges) expect_as_full_parser(e);
  // The fixed seed lets a failing text come up again on the next run.
  std::mt19937_64 random(7);
  auto digits = [&](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  for (int n = 0; n < 200000; ++n) {
    const char* signs[] = {"", "+", "-"};
    // Up to 20 digits on either side of the point, enough to exceed an Int64. The digit count may
    // also be 0.
    std::string text = signs[random() % 3] + digits(static_cast<int>(random() % 21));
    if (random() % 2) text += "." + digits(static_cast<int>(random() % 21));
    // A text without digits, such as "-" or "+.", is no number, so it gets a 1. This has to come
    // before the exponent, whose digits would otherwise hide the gap: ".e5" contains a digit but
    // is not a float.
    if (text.find_first_of("0123456789") == std::string::npos) text += "1";
    if (random() % 3 == 0) text += std::string(random() % 2 ? "e" : "E-") + std::to_string(random() % 40);
    expect_as_full_parser(text);
  }
}

// A bad pattern is reported at compile time, before any text is parsed: an unknown letter as well
// as a percent sign with nothing after it.
TEST(DatePattern, UnknownDirectivesDoNotCompile) {
  EXPECT_FALSE(DatePattern::compile("%Q"));
  EXPECT_FALSE(DatePattern::compile("%"));
  EXPECT_TRUE(DatePattern::compile("%Y-%m-%d"));
}

TEST(DatePattern, WholeTextMustMatch) {
  auto p = DatePattern::compile("%Y-%m-%d");
  std::int64_t days = 0;
  // Month and day may have a single digit, but the year needs its four: "24-01-31" is refused.
  EXPECT_TRUE(p->parse_days("2024-1-5", days));
  EXPECT_FALSE(p->parse_days("2024-01-31 ", days));
  EXPECT_FALSE(p->parse_days("24-01-31", days));
  EXPECT_FALSE(p->parse_days("2024-13-01", days));
  // 2000 is divisible by 400 and so a leap year; 1900 is divisible by 100 only and has no 29
  // February.
  EXPECT_TRUE(p->parse_days("2000-02-29", days));
  EXPECT_FALSE(p->parse_days("1900-02-29", days));
}

}  // namespace
}  // namespace velmor::readers
