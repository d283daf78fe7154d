/*
 * Builds small frames from SQL and compares the exact CSV bytes made of them. Most tests go
 * through csv, which joins the pieces handed to a sink into one string, while the refusal and
 * read-back tests write a real file in a scratch folder. The expected texts pin the format: a null
 * is an empty field, an empty string is two quotes, and a field is quoted when its bytes hold the
 * separator, the quote character or a line break. Python's csv module and the project's own reader
 * then parse the output again.
 */
#include "writers/csv_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/case_printer.hpp"
#include "writer_testing.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;
using testing_support::read_bytes;
using testing_support::write_bytes;

// The sink appends each piece to a local string, so the result does not depend on where the writer
// cuts its output. The string is returned only after the status is ok; on failure the partial text
// is dropped and the error is moved into the result.
Result<std::string> csv_text(const engine::Frame& frame, CsvExportOptions options = {}) {
  std::string out;
  Status s = write_csv(frame, options, [&](std::string_view piece) {
    out.append(piece);
    return ok_status();
  });
  if (!s.ok()) return std::move(s).error();
  return out;
}

// A failed write is recorded with EXPECT rather than ASSERT, because ASSERT returns without a
// value and cannot be used in a function that returns a string. The test goes on with an empty
// text, so its own comparison normally fails as well.
std::string csv(const engine::Frame& frame, CsvExportOptions options = {}) {
  auto text = csv_text(frame, options);
  EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error().message());
  return text.ok() ? *text : "";
}

using testing_support::ValueCase;

class CsvField : public ::testing::TestWithParam<ValueCase> {};

// The expression is spliced into the SELECT unchanged and gives one row and one column named v.
// The whole output is then the header line plus the value: the "quote" case must give v, a line
// feed, "say ""hi""" and a last line feed.
TEST_P(CsvField, IsWrittenExactly) {
  auto frame = query("SELECT " + GetParam().expression + " AS v");
  EXPECT_EQ(csv(frame), "v\n" + GetParam().written + "\n");
}

// Floats keep a point or an exponent so they cannot be mistaken for integers: 3 becomes 3.0.
// Timestamps show all the digits of their unit, three, six or nine, so 23:59:59.5 in microseconds
// ends in .500000. A negative interval has one sign in front that covers all its parts: minus 90
// minutes is -1h 30m. The HUGEINT minimum is reached as minus the maximum, minus one, because
// 2^127 itself does not fit the type.
INSTANTIATE_TEST_SUITE_P(
    Types, CsvField,
    ::testing::Values(
        ValueCase{"true", "true", "true"}, ValueCase{"false", "false", "false"},
        ValueCase{"tinyint", "-5::TINYINT", "-5"},
        ValueCase{"bigint_min", "(-9223372036854775807 - 1)::BIGINT", "-9223372036854775808"},
        ValueCase{"ubigint_max", "18446744073709551615::UBIGINT", "18446744073709551615"},
        ValueCase{"hugeint_min", "(-170141183460469231731687303715884105727::HUGEINT - 1)",
                  "-170141183460469231731687303715884105728"},
        ValueCase{"uhugeint_max", "340282366920938463463374607431768211455::UHUGEINT",
                  "340282366920938463463374607431768211455"},
        ValueCase{"double_tenth", "0.1::DOUBLE", "0.1"}, ValueCase{"double_whole", "3::DOUBLE", "3.0"},
        ValueCase{"double_large", "1e20::DOUBLE", "1e20"}, ValueCase{"double_small", "1.5e-7::DOUBLE", "1.5e-7"},
        ValueCase{"double_sum", "0.1::DOUBLE + 0.2::DOUBLE", "0.30000000000000004"},
        ValueCase{"double_nine_digits", "123456789::DOUBLE", "123456789.0"},
        ValueCase{"double_negative_zero", "-0.0::DOUBLE", "-0.0"}, ValueCase{"double_nan", "'nan'::DOUBLE", "NaN"},
        ValueCase{"double_minus_inf", "'-inf'::DOUBLE", "-inf"}, ValueCase{"float_tenth", "0.1::FLOAT", "0.1"},
        ValueCase{"float_whole", "16777216::FLOAT", "16777216.0"},
        ValueCase{"decimal", "12.340::DECIMAL(10,3)", "12.340"},
        ValueCase{"decimal_negative_fraction", "-0.05::DECIMAL(4,2)", "-0.05"},
        ValueCase{"decimal_wide", "-12345678901234567890.1234567890::DECIMAL(38,10)",
                  "-12345678901234567890.1234567890"},
        ValueCase{"date", "DATE '2024-02-29'", "2024-02-29"},
        ValueCase{"date_before_epoch", "DATE '1900-03-01'", "1900-03-01"},
        ValueCase{"timestamp_us", "TIMESTAMP '2024-01-02 03:04:05.123456'", "2024-01-02T03:04:05.123456"},
        ValueCase{"timestamp_ms", "TIMESTAMP_MS '2024-01-02 03:04:05.123'", "2024-01-02T03:04:05.123"},
        ValueCase{"timestamp_ns", "TIMESTAMP_NS '2024-01-02 03:04:05.123456789'", "2024-01-02T03:04:05.123456789"},
        ValueCase{"timestamp_before_epoch", "TIMESTAMP '1969-12-31 23:59:59.5'", "1969-12-31T23:59:59.500000"},
        ValueCase{"timestamp_zoned", "TIMESTAMPTZ '2024-01-02 03:04:05+00'", "2024-01-02T03:04:05.000000+00:00"},
        ValueCase{"time", "TIME '12:34:56.5'", "12:34:56.500000000"},
        ValueCase{"interval", "INTERVAL '1 day 2 hours 3 minutes 4.005006 seconds'", "1d 2h 3m 4s 5ms 6µs"},
        ValueCase{"interval_zero", "INTERVAL 0 SECONDS", "0µs"},
        ValueCase{"interval_negative", "-INTERVAL 90 MINUTES", "-1h 30m"},
        ValueCase{"enum", "'b'::ENUM('a', 'b')", "b"},
        ValueCase{"uuid", "'123e4567-e89b-12d3-a456-426614174000'::UUID", "123e4567-e89b-12d3-a456-426614174000"},
        ValueCase{"null_type", "NULL", ""}, ValueCase{"null_integer", "NULL::INTEGER", ""},
        ValueCase{"empty_text", "''", "\"\""}, ValueCase{"plain_text", "'abc'", "abc"},
        ValueCase{"blanks_kept", "' a b '", " a b "}, ValueCase{"separator", "'a,b'", "\"a,b\""},
        ValueCase{"quote", "'say \"hi\"'", "\"say \"\"hi\"\"\""}, ValueCase{"lone_quote", "'\"'", "\"\"\"\""},
        ValueCase{"line_feed", "'a' || chr(10) || 'b'", "\"a\nb\""},
        ValueCase{"carriage_return", "'a' || chr(13) || 'b'", "\"a\rb\""},
        ValueCase{"unicode", "'héllo 東'", "héllo 東"}),
    testing_support::case_name);

TEST(CsvWriter, HeaderThenRowsInFrameOrder) {
  auto frame = query(
      "SELECT * FROM (VALUES (1, 'x, y', 2.5::DOUBLE), (NULL, NULL, NULL), (3, '', -1::DOUBLE)) "
      "t(\"id\", \"Name\", \"a,b\")");
  // The all-null row becomes two bare separators, while the empty string in the last row becomes
  // two quotes, so a reader can tell them apart. The column name "a,b" follows the same quoting
  // rule as a field.
  EXPECT_EQ(csv(frame), "id,Name,\"a,b\"\n1,\"x, y\",2.5\n,,\n3,\"\",-1.0\n");
  EXPECT_EQ(csv(frame, {U',', U'"', false}), "1,\"x, y\",2.5\n,,\n3,\"\",-1.0\n");
}

TEST(CsvWriter, EmptyColumnNameIsTwoQuotes) {
  engine::SqlContext context;
  auto frame = query("SELECT 1 AS a, 2 AS b");
  auto renamed = frame.rename_column(0, "");
  ASSERT_TRUE(renamed.ok());
  // An empty name is treated like an empty text and not like a null, so it is quoted. The frame is
  // renamed after the query, and column b stays bare.
  EXPECT_EQ(csv(*renamed), "\"\",b\n1,2\n");
}

// The braces of options give the separator, the quote character and whether to write the header
// line, in that order.
struct OptionsCase {
  const char* name;
  CsvExportOptions options;
  std::string written;
};

using velmor::testing_support::PrintTo;

class CsvOptions : public ::testing::TestWithParam<OptionsCase> {};

// One frame under several options: the separator and quote bytes, the header, what gets quoted.
TEST_P(CsvOptions, ShapeTheText) {
  // The frame holds a tab, an apostrophe, a non-ASCII text, floats and a trailing null, so each
  // set of options makes something else need quotes. With a tab as separator the first field is
  // quoted; with an apostrophe as quote character it's becomes 'it''s'.
  auto frame = query(
      "SELECT * FROM (VALUES ('a' || chr(9) || 'b', 1.5::DOUBLE, 'it''s'), ('門', 2::DOUBLE, NULL)) "
      "t(x, y, z)");
  EXPECT_EQ(csv(frame, GetParam().options), GetParam().written);
}

// A separator above 0x7f is written as one raw byte, not as UTF-8. 0xFF cannot occur in UTF-8
// text, so it forces no extra quotes. The literals are split after \xFF and \xE9 where a digit
// follows, since a hex escape would otherwise swallow the "1" or "2" after it.
INSTANTIATE_TEST_SUITE_P(
    Options, CsvOptions,
    ::testing::Values(OptionsCase{"comma", {U',', U'"', true}, "x,y,z\na\tb,1.5,it's\n門,2.0,\n"},
                      OptionsCase{"tsv", {U'\t', U'"', false}, "\"a\tb\"\t1.5\tit's\n門\t2.0\t\n"},
                      OptionsCase{"single_quote", {U';', U'\'', true}, "x;y;z\na\tb;1.5;'it''s'\n門;2.0;\n"},
                      // The separator is a digit's neighbour: numbers that hold it are quoted too.
                      OptionsCase{"point", {U'.', U'"', true}, "x.y.z\na\tb.\"1.5\".it's\n門.\"2.0\".\n"},
                      OptionsCase{"byte_ff",
                                  {U'\u00FF', U'"', true},
                                  "x\xFFy\xFFz\na\tb\xFF"
                                  "1.5\xFFit's\n門\xFF"
                                  "2.0\xFF\n"},
                      // U+00E9 is written as the lone byte 0xE9, which is also the first byte of "門" in UTF-8: that
                      // field is quoted, so a byte-wise reader still splits the line right.
                      OptionsCase{"byte_e9",
                                  {U'\u00E9', U'"', true},
                                  "x\xE9y\xE9z\na\tb\xE9"
                                  "1.5\xE9it's\n\"門\"\xE9"
                                  "2.0\xE9\n"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CsvWriter, EmptyFrames) {
  auto no_rows = query("SELECT 1 AS a, 'x' AS b WHERE false");
  EXPECT_EQ(csv(no_rows), "a,b\n");
  EXPECT_EQ(csv(no_rows, {U',', U'"', false}), "");
  // A frame without columns still gets its header line, which is then just a line feed.
  EXPECT_EQ(csv(engine::Frame()), "\n");
  auto three_rows = query("SELECT 1 AS a FROM range(3)");
  auto no_columns = three_rows.select_columns({});
  ASSERT_TRUE(no_columns.ok());
  EXPECT_EQ(no_columns->height(), 3u);
  // Selecting no columns keeps the height of three, so the text is one empty header line and three
  // empty rows: four line feeds.
  EXPECT_EQ(csv(*no_columns), "\n\n\n\n");
}

TEST(CsvWriter, ManyBatchesArriveWholeAndInOrder) {
  auto frame = query("SELECT range AS n, 'r' || range AS s FROM range(300001)");
  std::string expected = "n,s\n";
  // range(300001) ends at 300000, hence the inclusive bound. Comparing the whole text means that a
  // lost, repeated or swapped batch cannot go unnoticed.
  for (int i = 0; i <= 300000; ++i) expected += std::to_string(i) + ",r" + std::to_string(i) + "\n";
  EXPECT_EQ(csv(frame), expected);
}

TEST(CsvWriter, ColumnsOfASharedTableInTheirOwnOrder) {
  auto frame = query("SELECT range AS a, range * 2 AS b, range * 3 AS c FROM range(5000)");
  // The indexes pick c and then a, so the output has to follow this list and not the order of the
  // table. Row 1 gives "3,1", and the last row, with a = 4999, gives "14997,4999", which is eleven
  // bytes with its line feed.
  std::size_t order[] = {2, 0};
  auto picked = frame.select_columns(order);
  ASSERT_TRUE(picked.ok());
  auto text = csv(*picked);
  EXPECT_EQ(text.substr(0, 14), "c,a\n0,0\n3,1\n6,");
  EXPECT_EQ(text.substr(text.size() - 11), "14997,4999\n");
}

// Cases about bad options use the harmless expression 1, and cases about unsupported types use the
// default options, so each message has a single possible cause.
struct RefusalCase {
  const char* name;
  CsvExportOptions options;
  std::string expression;
  std::string message;
};

// ScratchFolder is already a test fixture. Only the parameter interface is added, because
// TestWithParam would bring in a second testing::Test base.
class CsvRefusal : public testing_support::ScratchFolder, public ::testing::WithParamInterface<RefusalCase> {};

// Refusals come before the file is touched: what was there stays, nothing else appears.
TEST_P(CsvRefusal, LeavesTheFileAlone) {
  write_bytes(path("out.csv"), "old");
  auto frame = query("SELECT " + GetParam().expression + " AS v");
  Status s = write_csv(GetParam().options, file("out.csv"), frame);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), GetParam().message);
  EXPECT_EQ(read_bytes(path("out.csv")), "old");
  // A temporary file left behind by a refused export would show up here as a second entry.
  EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
}

// The quote character has a tighter range than the separator: U+00E9 works as a separator in the
// options table above but is refused as a quote. Code points above U+00FF, such as U+0100 and
// U+20AC, get the range error instead.
INSTANTIATE_TEST_SUITE_P(
    Refusals, CsvRefusal,
    ::testing::Values(
        RefusalCase{"separator_wide", {U'\u0100', U'"', true}, "1", "unicode code point out of range"},
        RefusalCase{"quote_wide", {U',', U'\u20AC', true}, "1", "unicode code point out of range"},
        RefusalCase{"quote_not_ascii", {U',', U'\u00E9', true}, "1", "quote char results in invalid utf-8"},
        RefusalCase{"separator_line_feed", {U'\n', U'"', true}, "1", "the separator cannot be a line break"},
        RefusalCase{"separator_carriage_return", {U'\r', U'"', true}, "1", "the separator cannot be a line break"},
        RefusalCase{"quote_line_feed", {U',', U'\n', true}, "1", "the quote character cannot be a line break"},
        RefusalCase{"separator_is_quote", {U'"', U'"', true}, "1", "the separator and the quote character must differ"},
        RefusalCase{"list", {}, "[1, 2]", "CSV format does not support nested data"},
        RefusalCase{"struct", {}, "{'a': 1}", "CSV format does not support nested data"},
        RefusalCase{"binary",
                    {},
                    "'\\x00'::BLOB",
                    "datatype Binary cannot be written to CSV\n\nConsider using JSON or a binary format."}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(CsvWriter, ASinkFailureStopsTheWriting) {
  // The frame has to be large enough to reach the sink in at least three pieces, or the failure
  // below would never be triggered.
  auto frame = query("SELECT range AS n FROM range(100000)");
  int calls = 0;
  Status s = write_csv(frame, {}, [&](std::string_view) {
    ++calls;
    return calls == 3 ? Status(Error("disk full")) : ok_status();
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "disk full");
  // Exactly three calls show that the writer neither retries the failed piece nor sends another
  // one after it.
  EXPECT_EQ(calls, 3);
}

// Tricky texts and every scalar type, read back by Python's csv module.
class CsvCrossCheck : public testing_support::ScratchFolder {};

TEST_F(CsvCrossCheck, PythonReadsTheFieldsBack) {
  auto frame = query(
      "SELECT * FROM (VALUES "
      "('plain', 1, 0.25::DOUBLE, true, DATE '2024-01-31', TIMESTAMP '2024-01-31 23:59:59.000001'),"
      "('with, comma', -2, 1e300::DOUBLE, false, NULL, NULL),"
      "('with \"quotes\"', NULL, NULL, NULL, DATE '1999-12-31', TIMESTAMP '1970-01-01 00:00:00'),"
      "('multi' || chr(10) || 'line' || chr(13) || chr(10) || 'text', 4, -0.5::DOUBLE, true, NULL, NULL),"
      "('', 5, 2::DOUBLE, NULL, NULL, NULL),"
      "('  spaced  ', 6, NULL, NULL, NULL, NULL),"
      "(NULL, 7, NULL, NULL, NULL, NULL)"
      ") t(\"text, col\", \"i\", \"f\", \"b\", \"d\", \"ts\")");
  // Python gives back an empty string both for a null and for a quoted empty text, so both appear
  // as "" here. The difference between the two is checked by the next test, with our own reader.
  std::vector<std::vector<std::string>> expected = {
      {"text, col", "i", "f", "b", "d", "ts"},
      {"plain", "1", "0.25", "true", "2024-01-31", "2024-01-31T23:59:59.000001"},
      {"with, comma", "-2", "1e300", "false", "", ""},
      {"with \"quotes\"", "", "", "", "1999-12-31", "1970-01-01T00:00:00.000000"},
      {"multi\nline\r\ntext", "4", "-0.5", "true", "", ""},
      {"", "5", "2.0", "", "", ""},
      {"  spaced  ", "6", "", "", "", ""},
      {"", "7", "", "", "", ""},
  };
  for (CsvExportOptions options : {CsvExportOptions{}, CsvExportOptions{U'\t', U'"', true},
                                   CsvExportOptions{U';', U'\'', true}, CsvExportOptions{U'\u00FF', U'"', true}}) {
    ASSERT_TRUE(write_csv(options, file("x.csv"), frame).ok());
    // std::to_string turns the code points into decimal numbers, so a tab is passed as 9 and
    // U+00FF as 255. That keeps awkward characters off the command line, and shell_quote does the
    // same job for the path.
    auto read = testing_support::python("csv_rows.py", testing_support::shell_quote(path("x.csv").string()) + " " +
                                                           std::to_string(options.separator) + " " +
                                                           std::to_string(options.quote_char));
    // The status is asserted before parsing: if the script failed, its output need not be JSON,
    // and the parser would throw instead of showing it.
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(nlohmann::json::parse(read.out), nlohmann::json(expected))
        << "separator " << static_cast<std::uint32_t>(options.separator);
  }
}

// The external-editor round trip: what we write, our own reader reads back to the same texts, nulls included.
TEST_F(CsvCrossCheck, OurReaderReadsTheTextsBack) {
  auto frame = query(
      "SELECT * FROM (VALUES ('a,b', 'say \"hi\"', 1.5::DOUBLE), ('line' || chr(10) || 'feed', '', NULL),"
      "(' lead', NULL, -3::DOUBLE), ('é東', 'x', 1e-9::DOUBLE)) t(\"first col\", \"Second\", \"n\")");
  ASSERT_TRUE(write_csv({}, file("round.csv"), frame).ok());
  auto back = testing_support::read_back(readers::CsvToDataFrame{}, path("round.csv"));
  EXPECT_EQ(back.column_names(), frame.column_names());
  // Every column comes back as text, numbers included, so 1.5 is compared as "1.5". In the second
  // row the quoted empty field returns as an empty string and the bare one as a null, which is
  // what makes the round trip lossless for texts.
  std::vector<std::vector<engine::Value>> expected = {
      {engine::Value::string("a,b"), engine::Value::string("say \"hi\""), engine::Value::string("1.5")},
      {engine::Value::string("line\nfeed"), engine::Value::string(""), engine::Value::null(engine::TypeId::String)},
      {engine::Value::string(" lead"), engine::Value::null(engine::TypeId::String), engine::Value::string("-3.0")},
      {engine::Value::string("é東"), engine::Value::string("x"), engine::Value::string("1e-9")},
  };
  EXPECT_EQ(testing_support::all_rows(back), expected);
}

}  // namespace
}  // namespace velmor::writers
