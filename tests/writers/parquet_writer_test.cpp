#include "writers/parquet_writer.hpp"

#include <gtest/gtest.h>

#include "writer_testing.hpp"

namespace velmor::writers {
namespace {

using testing_support::query;

std::string literal(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class ParquetWriter : public testing_support::ScratchFolder {
protected:
  void write(const engine::Frame& frame, const std::string& name = "out.parquet") {
    Status s = write_parquet(file(name), frame);
    ASSERT_TRUE(s.ok()) << s.error().message();
  }
  std::vector<std::vector<engine::Value>> rows(const std::string& sql) {
    auto frame = query(sql);
    auto r = frame.row_window(0, 1000000);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : std::vector<std::vector<engine::Value>>{};
  }
};

// DuckDB's own reader gets back the values and types we wrote.
TEST_F(ParquetWriter, ReadParquetReadsEveryTypeBack) {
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
  auto back = query("SELECT * REPLACE (ts_ms::TIMESTAMP_MS AS ts_ms) FROM read_parquet(" +
                    literal(path("out.parquet")) + ")");
  EXPECT_EQ(back.schema(), frame.schema());
  EXPECT_EQ(*back.row_window(0, 10), *frame.row_window(0, 10));
  auto unit = rows("SELECT logical_type FROM parquet_schema(" + literal(path("out.parquet")) + ") WHERE name = 'ts_ms'");
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_NE(engine::value_text(unit[0][0]).find("MILLIS"), std::string::npos) << engine::value_text(unit[0][0]);
}

TEST_F(ParquetWriter, RowGroupsCompressionAndStatistics) {
  write(query("SELECT range AS n, 'v' || (range % 7) AS s, CASE WHEN range % 3 = 0 THEN NULL ELSE range END AS m "
              "FROM range(600000)"));
  auto groups = rows("SELECT row_group_id, any_value(row_group_num_rows), count(*), "
                     "bool_and(compression = 'ZSTD'), bool_and(stats_min IS NOT NULL AND stats_max IS NOT NULL "
                     "AND stats_null_count IS NOT NULL), bool_and(stats_distinct_count IS NULL OR (path_in_schema = 's' AND stats_distinct_count = 7)) "
                     "FROM parquet_metadata(" + literal(path("out.parquet")) + ") GROUP BY ALL ORDER BY 1");
  ASSERT_EQ(groups.size(), 3u);
  std::int64_t sizes[] = {262144, 262144, 75712};
  for (std::size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(groups[g][1].as_int64(), sizes[g]) << "row group " << g;
    EXPECT_EQ(groups[g][2].as_int64(), 3) << "column chunks of row group " << g;
    EXPECT_TRUE(groups[g][3].as_bool()) << "zstd in row group " << g;
    EXPECT_TRUE(groups[g][4].as_bool()) << "min, max and null count in row group " << g;
    // DuckDB adds the exact distinct count of a dictionary-encoded chunk, and only that one.
    EXPECT_TRUE(groups[g][5].as_bool()) << "distinct counts in row group " << g;
  }
  auto first = rows("SELECT stats_min, stats_max, stats_null_count FROM parquet_metadata(" +
                    literal(path("out.parquet")) + ") WHERE row_group_id = 0 AND path_in_schema = 'm'");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0][0].as_string(), "1");
  EXPECT_EQ(first[0][1].as_string(), "262142");
  EXPECT_EQ(first[0][2].as_int64(), 87382);
  auto metadata = rows("SELECT key FROM parquet_kv_metadata(" + literal(path("out.parquet")) + ")");
  EXPECT_TRUE(metadata.empty()) << metadata[0][0].as_string();
}

TEST_F(ParquetWriter, WideIntegersStayExact) {
  write(query("SELECT 12345678901234567890123::HUGEINT AS h, 98765432109876543210987::UHUGEINT AS u"));
  auto back = rows("SELECT h::VARCHAR, u::VARCHAR FROM read_parquet(" + literal(path("out.parquet")) + ")");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0][0].as_string(), "12345678901234567890123");
  EXPECT_EQ(back[0][1].as_string(), "98765432109876543210987");
  // 39 digits do not fit the decimal: the export fails rather than writing another number.
  testing_support::write_bytes(path("out.parquet"), "old");
  Status s = write_parquet(file("out.parquet"), query("SELECT 170141183460469231731687303715884105727::HUGEINT AS h"));
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(testing_support::read_bytes(path("out.parquet")), "old");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.parquet"});
}

TEST_F(ParquetWriter, NoRowsIsAFileWithTheSchema) {
  write(query("SELECT 1 AS a, 'x' AS b WHERE false"));
  auto back = query("SELECT * FROM read_parquet(" + literal(path("out.parquet")) + ")");
  EXPECT_EQ(back.height(), 0u);
  EXPECT_EQ(back.column_names(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ParquetWriter, ColumnNames) {
  auto frame = query("SELECT 1 AS \"x y\", 2 AS \"\"\"q\"\"\", 3 AS \"a\", 4 AS \"A\", 5 AS z");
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
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace velmor::writers
