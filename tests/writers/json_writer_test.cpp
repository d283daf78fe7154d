/*
 * Checks the JSON writer by comparing its exact output with expected text. Frames come from SQL
 * run through DuckDB; the fixture writes them into a per-test folder and hands the file's bytes
 * back as a string. A table of single values goes through both the file writer and the page-text
 * function, so the two paths are held to the same forms. The remaining tests cover row layouts,
 * empty frames, row windows, separators, the clipboard, and a cross-check by an independent
 * parser.
 */
#include "writers/json_writer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "writer_testing.hpp"
#include "writers/clipboard.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;
using testing_support::read_bytes;

class JsonWriter : public testing_support::ScratchFolder {
protected:
  // Every call writes the same out.json, so the returned string, not the file, is what survives a
  // second call in one test. A failed write is recorded without stopping the test, and the caller
  // then compares whatever the file holds, which is an empty string if there is none.
  std::string json(const engine::Frame& frame, JsonLayout layout) {
    Status s = write_json(layout, file("out.json"), frame);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : s.error().message());
    return read_bytes(path("out.json"));
  }
};

using testing_support::ValueCase;

class JsonValue : public JsonWriter, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(JsonValue, IsWrittenExactly) {
  auto frame = query("SELECT " + GetParam().expression + " AS v");
  // One row in the Lines layout is one object and a newline, so the expected text surrounds the
  // value completely and any stray space or separator fails the comparison.
  EXPECT_EQ(json(frame, JsonLayout::Lines), "{\"v\":" + GetParam().written + "}\n");
}

// A page of rows as text takes the file's forms.
TEST_P(JsonValue, PageTextTakesTheSameForm) {
  auto frame = query("SELECT " + GetParam().expression + " AS v");
  // The page text is an array without a final newline even for a single row, hence the brackets
  // here in place of the newline above.
  auto text = json_rows_text(frame, 0, 1);
  ASSERT_TRUE(text.ok()) << text.error().message();
  EXPECT_EQ(*text, "[{\"v\":" + GetParam().written + "}]");
}

INSTANTIATE_TEST_SUITE_P(
    Types, JsonValue,
    ::testing::Values(
        ValueCase{"true", "true", "true"}, ValueCase{"null_type", "NULL", "null"},
        ValueCase{"null_integer", "NULL::INTEGER", "null"}, ValueCase{"integer", "-42", "-42"},
        ValueCase{"ubigint_max", "18446744073709551615::UBIGINT", "18446744073709551615"},
        ValueCase{"hugeint", "-170141183460469231731687303715884105727::HUGEINT",
                  "-170141183460469231731687303715884105727"},
        ValueCase{"double", "0.1::DOUBLE", "0.1"}, ValueCase{"double_whole", "-3::DOUBLE", "-3.0"},
        ValueCase{"double_large", "1e300::DOUBLE", "1e300"}, ValueCase{"float", "0.1::FLOAT", "0.1"},
        ValueCase{"nan", "'nan'::DOUBLE", "null"}, ValueCase{"inf", "'inf'::DOUBLE", "null"},
        ValueCase{"minus_inf_float", "'-inf'::FLOAT", "null"},
        ValueCase{"decimal", "-12.340::DECIMAL(10,3)", "-12.340"}, ValueCase{"text", "'plain'", "\"plain\""},
        ValueCase{"escapes",
                  "'q\"b\\s/' || chr(8) || chr(12) || chr(10) || chr(13) || chr(9) || chr(1) || chr(31) "
                  "|| chr(127)",
                  "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
        ValueCase{"unicode", "'é東😀'", "\"é東😀\""}, ValueCase{"date", "DATE '2024-02-29'", "\"2024-02-29\""},
        ValueCase{"timestamp", "TIMESTAMP '2024-01-02 03:04:05.5'", "\"2024-01-02T03:04:05.500000\""},
        ValueCase{"time", "TIME '01:02:03'", "\"01:02:03.000000000\""},
        ValueCase{"interval", "INTERVAL 36 HOURS", "\"1d 12h\""}, ValueCase{"enum", "'b'::ENUM('a', 'b')", "\"b\""},
        ValueCase{"binary", "'\\x00A\\xFF\\x5C'::BLOB", "\"\\\\x00A\\\\xFF\\\\x5C\""},
        ValueCase{"list", "[1, NULL, 3]", "[1,null,3]"}, ValueCase{"empty_list", "[]::INTEGER[]", "[]"},
        ValueCase{"list_of_text", "['a', 'b\"']", "[\"a\",\"b\\\"\"]"},
        ValueCase{"list_of_nan", "['nan'::DOUBLE, 1.5]", "[null,1.5]"},
        ValueCase{"struct", "{'x': 1, 'y': 'two', 'z': [DATE '2024-01-01']}",
                  "{\"x\":1,\"y\":\"two\",\"z\":[\"2024-01-01\"]}"},
        ValueCase{"array", "[1, 2]::INTEGER[2]", "[1,2]"}),
    testing_support::case_name);

TEST_F(JsonWriter, ArrayAndLinesLayouts) {
  // The second column is named my "key", which shows that keys are escaped like values. The
  // doubled quotes are SQL's escape inside a quoted identifier.
  auto frame = query("SELECT * FROM (VALUES (1, 'a'), (2, NULL)) t(\"n\", \"my \"\"key\"\"\")");
  EXPECT_EQ(json(frame, JsonLayout::Array), "[{\"n\":1,\"my \\\"key\\\"\":\"a\"},{\"n\":2,\"my \\\"key\\\"\":null}]");
  EXPECT_EQ(json(frame, JsonLayout::Lines), "{\"n\":1,\"my \\\"key\\\"\":\"a\"}\n{\"n\":2,\"my \\\"key\\\"\":null}\n");
}

TEST_F(JsonWriter, EmptyFrames) {
  auto no_rows = query("SELECT 1 AS a WHERE false");
  EXPECT_EQ(json(no_rows, JsonLayout::Array), "[]");
  EXPECT_EQ(json(no_rows, JsonLayout::Lines), "");
  // Selecting no columns keeps the height, so two rows remain and each is written as an empty
  // object. Without rows, Array still needs its brackets while Lines is an empty file.
  auto no_columns = query("SELECT 1 AS a FROM range(2)").select_columns({});
  ASSERT_TRUE(no_columns.ok());
  EXPECT_EQ(json(*no_columns, JsonLayout::Array), "[{},{}]");
  EXPECT_EQ(json(*no_columns, JsonLayout::Lines), "{}\n{}\n");
}

TEST_F(JsonWriter, PageTextIsAWindowOfTheRows) {
  // The largest size_t stands for "all the rest". Added to an offset of 4 it would wrap around to
  // 3, so the end of the window has to be found without that sum.
  constexpr auto all = std::numeric_limits<std::size_t>::max();
  auto frame = query("SELECT range AS n, 'r' || range AS \"b a\" FROM range(5)");
  struct Case {
    std::size_t offset, count;
    std::string text;
  } cases[] = {
      {1, 2, "[{\"n\":1,\"b a\":\"r1\"},{\"n\":2,\"b a\":\"r2\"}]"},
      {4, all, "[{\"n\":4,\"b a\":\"r4\"}]"},  // clipped to the height, no overflow
      {all, all, "[]"},
      {5, 1, "[]"},
      {0, 0, "[]"},
  };
  // An offset at or past the height of 5 is no error: it gives an empty array, just as a count of
  // 0 does.
  for (const auto& c : cases) {
    auto text = json_rows_text(frame, c.offset, c.count);
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(*text, c.text) << c.offset << " " << c.count;
  }
  auto no_columns = frame.select_columns({});
  ASSERT_TRUE(no_columns.ok());
  // Rows 3 and 4 are left of the five, so a count of 5 gives two empty objects. The "?" makes a
  // failed call show up as a mismatch.
  EXPECT_EQ(json_rows_text(*no_columns, 3, 5).value_or("?"), "[{},{}]");
}

TEST_F(JsonWriter, CommasJoinRowsAcrossBatches) {
  // DuckDB works in vectors of 2048 rows, so 5000 rows are more than two of them hold. A comma
  // missing where one batch meets the next would make the parse below throw.
  auto frame = query("SELECT range AS n FROM range(5000)");
  std::string text = json(frame, JsonLayout::Array);
  auto parsed = nlohmann::json::parse(text);
  ASSERT_EQ(parsed.size(), 5000u);
  // Stops at the first wrong row instead of reporting up to 5000 failures.
  for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(parsed[i]["n"], i);
  EXPECT_EQ(text.find(",,"), std::string::npos);
}

TEST_F(JsonWriter, ClipboardGetsTheSameBytes) {
  auto frame = query("SELECT 1 AS a, 'x' AS b");
  // Drops whatever was pending before, so that the comparison below sees just the output of this
  // write.
  take_pending_terminal_output();
  ASSERT_TRUE(write_json(JsonLayout::Array, ExportTarget::clipboard(), frame).ok());
  EXPECT_EQ(take_pending_terminal_output(), clipboard_sequence("[{\"a\":1,\"b\":\"x\"}]"));
}

// Python's strict parser reads every type back, in both layouts.
TEST_F(JsonWriter, PythonParsesEveryType) {
  auto frame = query(
      "SELECT * FROM (VALUES (true, 1::TINYINT, 18446744073709551615::UBIGINT, 0.5::DOUBLE, 'nan'::DOUBLE, "
      "'t\"' || chr(10), DATE '2000-01-01', TIMESTAMP_NS '2000-01-01 00:00:00.000000001', 1.25::DECIMAL(5,2), "
      "[1, 2], {'k': 'v'}, '\\x01'::BLOB), "
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)) "
      "t(b, i, u, f, nan, s, d, ts, dec, l, st, bin)");
  // These are the values after parsing, so the binary text has one backslash here although the
  // file holds two. A braced list of pairs that start with a string becomes an object, as for st,
  // while {1, 2} becomes an array.
  nlohmann::json row = {{"b", true},
                        {"i", 1},
                        {"u", 18446744073709551615ULL},
                        {"f", 0.5},
                        {"nan", nullptr},
                        {"s", "t\"\n"},
                        {"d", "2000-01-01"},
                        {"ts", "2000-01-01T00:00:00.000000001"},
                        {"dec", 1.25},
                        {"l", {1, 2}},
                        {"st", {{"k", "v"}}},
                        {"bin", "\\x01"}};
  nlohmann::json nulls;
  // The second SQL row is NULL in every column, so its expected object has the same keys, each
  // with null. The first assignment turns the empty json value into an object.
  for (const auto& [key, value] : row.items()) nulls[key] = nullptr;
  for (auto [layout, name] : {std::pair{JsonLayout::Array, "array"}, std::pair{JsonLayout::Lines, "lines"}}) {
    ASSERT_TRUE(write_json(layout, file("x.json"), frame).ok());
    // The script is told the layout by name and prints the rows it parsed as one JSON array, so
    // both layouts are compared with the same expectation.
    auto read =
        testing_support::python("json_load.py", testing_support::shell_quote(path("x.json").string()) + " " + name);
    ASSERT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(nlohmann::json::parse(read.out), nlohmann::json::array({row, nulls})) << name;
  }
}

}  // namespace
}  // namespace velmor::writers
