/*
 * Checks the Parquet writer through readers, since the bytes of a file are not compared directly.
 * Each test writes a frame to a per-test folder and then queries the file with DuckDB, both for
 * its rows and for the schema, row group and key-value metadata it carries. Values that Parquet
 * cannot hold in the matching type get a table of cases of their own, which also pins the metadata
 * naming the original type. A JavaScript reader gives a second opinion that does not depend on
 * DuckDB. File paths reach the SQL as quoted literals.
 */
#include "writers/parquet_writer.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/frame_builder.hpp"
#include "support/case_printer.hpp"
#include "writer_testing.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;

// Turns a path into an SQL string literal by doubling each single quote: a'b becomes 'a''b'. The
// queries are put together as text, so a bare quote in the path would end the literal early.
std::string literal(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class ParquetWriter : public testing_support::ScratchFolder {
protected:
  // Returns void because ASSERT_TRUE leaves the function it stands in with a plain return. A
  // failed write ends only this helper; the failure is recorded and the calling test carries on.
  void write(const engine::Frame& frame, const std::string& name = "out.parquet") {
    Status s = write_parquet(file(name), frame);
    ASSERT_TRUE(s.ok()) << s.error().message();
  }
  // Runs the SQL in a context of its own, so nothing carries over from one call to the next and
  // the file is opened anew. The limit lies far above the row counts these queries return.
  std::vector<std::vector<engine::Value>> rows(const std::string& sql) {
    auto frame = query(sql);
    auto r = frame.row_window(0, 1000000);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<std::vector<engine::Value>>{};
  }
};

// DuckDB's own reader gets back the values and types we wrote.
TEST_F(ParquetWriter, ReadParquetReadsEveryTypeBack) {
  // The values sit where a lossy path would show: -9007199254740993 is one beyond the integers a
  // double holds exactly, the blob contains a zero byte, and each timestamp uses the last digit of
  // its unit. The second row is NULL in every column, so each type is also tested without a value.
  std::string select =
      "SELECT * FROM (VALUES (true, -5::TINYINT, 70000::INTEGER, -9007199254740993::BIGINT, 255::UTINYINT, "
      "18446744073709551615::UBIGINT, 1.5::FLOAT, 0.1::DOUBLE, 'text é', '\\x00\\xFF'::BLOB, DATE '2024-02-29', "
      "TIMESTAMP '2024-01-02 03:04:05.123456', TIMESTAMP_MS '2024-01-02 03:04:05.123', "
      "TIMESTAMP_NS '2024-01-02 03:04:05.123456789', TIME '12:34:56.5', 12.34::DECIMAL(10,2), "
      "[1, NULL]::INTEGER[], {'x': 1, 'y': 'z'}), "
      "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL)) t(b, i8, i32, i64, u8, u64, f32, f64, s, bin, d, ts, ts_ms, ts_ns, tm, dec, l, st)";
  auto frame = query(select);
  write(frame);
  // DuckDB reads a millisecond timestamp back in microseconds; the file holds milliseconds.
  auto back =
      query("SELECT * REPLACE (ts_ms::TIMESTAMP_MS AS ts_ms) FROM read_parquet(" + literal(path("out.parquet")) + ")");
  EXPECT_EQ(back.schema(), frame.schema());
  EXPECT_EQ(*back.row_window(0, 10), *frame.row_window(0, 10));
  // The cast above would hide a change of unit, so the unit is also looked up in the file's own
  // schema.
  auto unit =
      rows("SELECT logical_type FROM parquet_schema(" + literal(path("out.parquet")) + ") WHERE name = 'ts_ms'");
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_NE(engine::value_text(unit[0][0]).find("MILLIS"), std::string::npos) << engine::value_text(unit[0][0]);
}

TEST_F(ParquetWriter, RowGroupsCompressionAndStatistics) {
  // Column n has no NULLs, s has just the seven values v0 to v6, and m is NULL at every multiple
  // of 3, so the statistics below can be worked out by hand.
  write(
      query("SELECT range AS n, 'v' || (range % 7) AS s, CASE WHEN range % 3 = 0 THEN NULL ELSE range END AS m "
            "FROM range(600000)"));
  // parquet_metadata gives one row per column chunk, so grouping by row group makes count(*) the
  // number of columns. Each bool_and holds only if all three chunks of the group meet the
  // condition.
  auto groups = rows(
      "SELECT row_group_id, any_value(row_group_num_rows), count(*), "
      "bool_and(compression = 'ZSTD'), bool_and(stats_min IS NOT NULL AND stats_max IS NOT NULL "
      "AND stats_null_count IS NOT NULL), bool_and(stats_distinct_count IS NULL OR (path_in_schema = 's' AND "
      "stats_distinct_count = 7)) "
      "FROM parquet_metadata(" +
      literal(path("out.parquet")) + ") GROUP BY ALL ORDER BY 1");
  ASSERT_EQ(groups.size(), 3u);
  // Two full groups of 262144 rows make 524288, which leaves 75712 of the 600000 for the last.
  std::int64_t sizes[] = {262144, 262144, 75712};
  for (std::size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(groups[g][1].as_int64(), sizes[g]) << "row group " << g;
    EXPECT_EQ(groups[g][2].as_int64(), 3) << "column chunks of row group " << g;
    EXPECT_TRUE(groups[g][3].as_bool()) << "zstd in row group " << g;
    EXPECT_TRUE(groups[g][4].as_bool()) << "min, max and null count in row group " << g;
    // DuckDB adds the exact distinct count of a dictionary-encoded chunk, and only that one.
    EXPECT_TRUE(groups[g][5].as_bool()) << "distinct counts in row group " << g;
  }
  // The first group holds 0 to 262143. Both ends are multiples of 3 and thus NULL, so the minimum
  // is 1 and the maximum 262142; the NULLs number 262143 / 3 + 1 = 87382. The bounds come back as
  // text, the count as an integer.
  auto first = rows("SELECT stats_min, stats_max, stats_null_count FROM parquet_metadata(" +
                    literal(path("out.parquet")) + ") WHERE row_group_id = 0 AND path_in_schema = 'm'");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0][0].as_string(), "1");
  EXPECT_EQ(first[0][1].as_string(), "262142");
  EXPECT_EQ(first[0][2].as_int64(), 87382);
  // No column here had to change its type, so no key-value entry may exist. The failure message
  // reads metadata[0], which is evaluated only when there is such a row.
  auto metadata = rows("SELECT key FROM parquet_kv_metadata(" + literal(path("out.parquet")) + ")");
  EXPECT_TRUE(metadata.empty()) << metadata[0][0].as_string();
}

// A value that the Parquet counterpart of its type cannot hold goes as its exact text, and the file's key-value
// metadata names the column's own type; every other value keeps a type of its own.
struct ExactnessCase {
  const char* name;
  std::string expression;  // the value of column v
  std::string stored;      // the Parquet type of v in the file
  std::string read_back;   // DuckDB's text of v read back
  std::string original;    // the key-value metadata, or empty for none
  std::string read_as = "v::VARCHAR";
};

using velmor::testing_support::PrintTo;

class ParquetExactness : public ParquetWriter, public ::testing::WithParamInterface<ExactnessCase> {};

// Looks at one value from three sides: the physical type in the file, the text DuckDB reads back,
// and the metadata. The type matters because a number stored as text would give the same text
// back.
TEST_P(ParquetExactness, ValuesComeBackUnchanged) {
  const auto& c = GetParam();
  write(query("SELECT " + c.expression + " AS v"));
  std::string file = literal(path("out.parquet"));
  auto type = rows("SELECT type FROM parquet_schema(" + file + ") WHERE name = 'v'");
  ASSERT_EQ(type.size(), 1u);
  EXPECT_EQ(type[0][0].as_string(), c.stored);
  // Most cases compare v cast to text. The long duration reads its microseconds instead, so that
  // the way an interval is printed plays no part.
  auto back = rows("SELECT " + c.read_as + " FROM read_parquet(" + file + ")");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0][0].as_string(), c.read_back);
  // Key and value are stored as blobs, so decode turns them into text for the comparison.
  auto metadata = rows("SELECT decode(key), decode(value) FROM parquet_kv_metadata(" + file + ")");
  if (c.original.empty()) {
    EXPECT_TRUE(metadata.empty());
  } else {
    ASSERT_EQ(metadata.size(), 1u);
    EXPECT_EQ(metadata[0][0].as_string(), "velmor.original_types");
    EXPECT_EQ(metadata[0][1].as_string(), c.original);
  }
}

// A Parquet decimal in DuckDB has at most 38 digits, so the 39-digit integers go as text while 38
// nines still fit. A Parquet interval counts months, days and milliseconds in unsigned 32-bit
// fields: a negative day has no place there, nor has 1500 microseconds, which is 1.5 milliseconds.
// Inside a list even the small value 1 goes as text, and the metadata then names the whole list
// type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParquetExactness,
    ::testing::Values(
        ExactnessCase{"WideIntegerOfFewDigitsIsADecimal", "12345678901234567890123::HUGEINT", "FIXED_LEN_BYTE_ARRAY",
                      "12345678901234567890123", ""},
        ExactnessCase{"WideIntegerOf39DigitsIsText", "170141183460469231731687303715884105727::HUGEINT", "BYTE_ARRAY",
                      "170141183460469231731687303715884105727", "{\"v\":\"Int128\"}"},
        ExactnessCase{"SmallestWideIntegerIsText", "(-170141183460469231731687303715884105727 - 1)::HUGEINT",
                      "BYTE_ARRAY", "-170141183460469231731687303715884105728", "{\"v\":\"Int128\"}"},
        ExactnessCase{"LargestUnsignedWideIntegerIsText", "340282366920938463463374607431768211455::UHUGEINT",
                      "BYTE_ARRAY", "340282366920938463463374607431768211455", "{\"v\":\"UInt128\"}"},
        ExactnessCase{"UnsignedWideIntegerOf38DigitsIsADecimal", "99999999999999999999999999999999999999::UHUGEINT",
                      "FIXED_LEN_BYTE_ARRAY", "99999999999999999999999999999999999999", ""},
        // 50 days overflow the 32-bit count of milliseconds unless they are counted as days.
        ExactnessCase{"LongDurationIsAnIntervalOfDays", "to_microseconds(4320000000000)", "FIXED_LEN_BYTE_ARRAY",
                      "4320000000000", "", "epoch_us(v)::VARCHAR"},
        ExactnessCase{"NegativeDurationIsText", "INTERVAL '-1 day'", "BYTE_ARRAY", "-1 day",
                      "{\"v\":\"Duration(us)\"}"},
        ExactnessCase{"SubMillisecondDurationIsText", "to_microseconds(1500)", "BYTE_ARRAY", "00:00:00.0015",
                      "{\"v\":\"Duration(us)\"}"},
        ExactnessCase{"NestedWideIntegerIsText", "[1::HUGEINT, NULL]", "BYTE_ARRAY", "[1, NULL]",
                      "{\"v\":\"List(Int128)\"}"}),
    [](const ::testing::TestParamInfo<ExactnessCase>& p) { return std::string(p.param.name); });

// The distinct count DuckDB writes for a dictionary chunk is its dictionary's size: for an enum that was every
// category, also those that do not occur.
TEST_F(ParquetWriter, DistinctCountsCountTheValuesThatOccur) {
  // Only '0' and '1' of the five categories occur, so a count taken from the category list would
  // be 5 instead of 2.
  write(query("SELECT (range % 2)::VARCHAR::ENUM('0', '1', '2', '3', '4') AS e FROM range(1000)"));
  auto counts =
      rows("SELECT stats_distinct_count, encodings FROM parquet_metadata(" + literal(path("out.parquet")) + ")");
  ASSERT_EQ(counts.size(), 1u);
  // Leaving the count out is accepted too; what must not appear is a wrong number.
  EXPECT_TRUE(counts[0][0].is_null() || counts[0][0].as_int64() == 2) << engine::value_text(counts[0][0]);
  auto back = rows("SELECT e, count(*) FROM read_parquet(" + literal(path("out.parquet")) + ") GROUP BY e ORDER BY e");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0][0].as_string(), "0");
  EXPECT_EQ(back[1][1].as_int64(), 500);
}

// hyparquet, which shares nothing with DuckDB's writer, reads every value back, the text of a wide integer
// with the metadata naming its type, and no distinct count that differs from the values present.
TEST_F(ParquetWriter, HyparquetReadsTheFile) {
  auto tool = ::velmor::testing_support::node_test_tool("hyparquet");
  // A missing tool fails the test with the reason instead of skipping it.
  ASSERT_TRUE(tool.missing.empty()) << tool.missing;
  // The first h has 39 digits, which turns the whole column into text, so the 1 in the second row
  // is expected as "1" too. Column e uses one of its three categories.
  write(
      query("SELECT * FROM (VALUES (1, -9007199254740993::BIGINT, 'é', DATE '2024-02-29', true, "
            "170141183460469231731687303715884105727::HUGEINT, 'b'::ENUM('a', 'b', 'c')), "
            "(NULL, 0, NULL, NULL, NULL, 1, 'b'::ENUM('a', 'b', 'c'))) t(i, big, s, d, t, h, e)"));
  // The script finds its packages through the environment variable and prints one JSON document
  // with rows, metadata and row groups. Each path is quoted for the shell.
  auto r =
      testing_support::run("TEST_TOOLS_DIR=" + testing_support::shell_quote(tool.dir) + " node " +
                           testing_support::shell_quote(std::string(VELMOR_WRITER_SCRIPTS) + "/hyparquet_read.mjs") +
                           " " + testing_support::shell_quote(path("out.parquet").string()));
  ASSERT_EQ(r.status, 0) << r.out;
  auto read = nlohmann::json::parse(r.out);
  // The script prints 64-bit integers as strings, because a JavaScript number would round
  // -9007199254740993.
  EXPECT_EQ(read["rows"], nlohmann::json::parse(R"([
    {"i": 1, "big": "-9007199254740993", "s": "é", "d": "2024-02-29T00:00:00.000Z", "t": true,
     "h": "170141183460469231731687303715884105727", "e": "b"},
    {"i": null, "big": "0", "s": null, "d": null, "t": null, "h": "1", "e": "b"}])"));
  EXPECT_EQ(read["key_value_metadata"], nlohmann::json::parse(R"({"velmor.original_types": "{\"h\":\"Int128\"}"})"));
  // Two rows fit into one row group, so looking at the first covers the file. The distinct count
  // may be absent, but if present it must be 1, for the only category used.
  for (const auto& chunk : read["row_groups"][0]) {
    if (chunk["path"] == "e") {
      EXPECT_TRUE(!chunk.contains("distinct_count") || chunk["distinct_count"] == "1") << chunk;
    }
  }
}

// The engine writes a zoned datetime outside microseconds as its UTC counts without the zone: the metadata keeps it.
TEST_F(ParquetWriter, AZonedNanosecondDatetimeKeepsItsZoneInTheMetadata) {
  // The columns are built directly, which sets unit and zone in the type itself. The plain integer
  // column next to it shows that the metadata lists only columns whose type was changed.
  auto builder =
      engine::FrameBuilder::create({{"t", engine::DataType::datetime(engine::TimeUnit::Nanoseconds, "Europe/Berlin")},
                                    {"u", engine::TypeId::Int64}});
  ASSERT_TRUE(builder.ok());
  // A count of nanoseconds since the epoch in UTC. Its last three digits would be lost if the
  // value passed through microseconds.
  builder->set_int64(0, 0, 1700000000123456789);
  builder->set_int64(1, 0, 1);
  ASSERT_TRUE(builder->append_batch(1).ok());
  write(*builder->finish());
  std::string file = literal(path("out.parquet"));
  auto metadata = rows("SELECT decode(value) FROM parquet_kv_metadata(" + file + ")");
  ASSERT_EQ(metadata.size(), 1u);
  EXPECT_EQ(metadata[0][0].as_string(), "{\"t\":\"Datetime(ns, Europe/Berlin)\"}");
  auto back = rows("SELECT epoch_ns(t) FROM read_parquet(" + file + ")");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0][0].as_int64(), 1700000000123456789);
}

TEST_F(ParquetWriter, NoRowsIsAFileWithTheSchema) {
  write(query("SELECT 1 AS a, 'x' AS b WHERE false"));
  auto back = query("SELECT * FROM read_parquet(" + literal(path("out.parquet")) + ")");
  // With no rows to show the columns, the names can only come from the schema in the file.
  EXPECT_EQ(back.height(), 0u);
  EXPECT_EQ(back.column_names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ParquetWriter, ColumnNames) {
  auto frame = query("SELECT 1 AS \"x y\", 2 AS \"\"\"q\"\"\", 3 AS \"a\", 4 AS \"A\", 5 AS z");
  // Index 4 is the fifth column, and the replacement name counts from one, hence column_5 below.
  auto named = frame.rename_column(4, "");
  ASSERT_TRUE(named.ok());
  write(*named);
  auto back = query("SELECT * FROM read_parquet(" + literal(path("out.parquet")) + ")");
  // An empty name becomes column_<n>; DuckDB holds no two names equal but for case.
  EXPECT_EQ(back.column_names(), (std::vector<std::string>{"x y", "\"q\"", "a", "A_1", "column_5"}));
}

TEST_F(ParquetWriter, FrameWithoutColumnsIsRefusedBeforeAnythingIsCreated) {
  Status s = write_parquet(file("out.parquet"), engine::Frame());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "a table without columns cannot be written as Parquet");
  // The folder is still empty, so the refusal left neither the target nor a temporary file behind.
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace velmor::writers
