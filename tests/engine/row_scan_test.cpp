/*
 * Checks parallel row scans and value counts on frames made from SQL. scan_rows_parallel splits a
 * frame into numbered ranges and hands a visitor matching chunks of the asked columns, and the
 * visitor's answer decides whether the scan goes on. Different ranges may be visited at the same
 * time, so the larger scans store their findings by range number or in atomics. The value_counts
 * test covers order, schema, a missing column and a frame without rows.
 */
#include "engine/row_scan.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "engine/sql_context.hpp"
#include "engine/value_counts.hpp"
#include "support/frames.hpp"

namespace velmor::engine {
namespace {

using testing_support::sql_frame;

TEST(ScanRowsParallel, RangesInRowOrderWithTheirOffsets) {
  Frame f = sql_frame("SELECT range AS n, 'v' || range AS s FROM range(600000)");
  std::size_t ranges = scan_range_count(f);
  // Rounds up so that a shorter last range counts too: at 250000 rows a range, 600000 rows would
  // make 3 ranges.
  ASSERT_EQ(ranges, (600000 + scan_range_rows() - 1) / scan_range_rows());
  std::vector<std::vector<std::int64_t>> seen(ranges);
  std::atomic<bool> texts_match{true};
  const ScanColumn columns[] = {{0, std::nullopt}, {1, std::nullopt}};
  ASSERT_TRUE(scan_rows_parallel(f, columns, [&](std::size_t range, std::span<const ColumnChunk> c) {
                // The chunks of one range must come in order, since the rows already stored for it
                // give the next offset. Each range has its own vector, made before the scan, so
                // the visitor takes no lock.
                EXPECT_EQ(c[0].offset(), range * scan_range_rows() + seen[range].size());
                for (std::size_t i = 0; i < c[0].size(); ++i) {
                  seen[range].push_back(c[0].int64_at(i));
                  if (c[1].string_at(i) != "v" + std::to_string(c[0].int64_at(i))) texts_match = false;
                }
                return true;
              }).ok());
  std::int64_t next = 0;
  for (const auto& range : seen)
    for (std::int64_t n : range) ASSERT_EQ(n, next++);
  EXPECT_EQ(next, 600000);
  EXPECT_TRUE(texts_match);
}

TEST(ScanRowsParallel, CastsAreNonStrict) {
  Frame f = sql_frame("SELECT * FROM (VALUES ('1.5'), ('x'), (NULL), ('-2')) t(s)");
  std::vector<std::optional<double>> values;
  const ScanColumn columns[] = {as_float64(0)};
  ASSERT_TRUE(scan_rows_parallel(f, columns, [&](std::size_t, std::span<const ColumnChunk> c) {
                EXPECT_EQ(c[0].dtype().id(), TypeId::Float64);
                for (std::size_t i = 0; i < c[0].size(); ++i)
                  values.push_back(c[0].is_valid(i) ? std::optional(c[0].double_at(i)) : std::nullopt);
                return true;
              }).ok());
  // 'x' cannot be cast and becomes null, like the real NULL, without failing the scan.
  EXPECT_EQ(values, (std::vector<std::optional<double>>{1.5, std::nullopt, std::nullopt, -2}));
}

TEST(ScanRowsParallel, StopsAndFails) {
  Frame f = sql_frame("SELECT range AS n FROM range(2000000)");
  std::atomic<std::size_t> chunks{0};
  const ScanColumn columns[] = {{0, std::nullopt}};
  ASSERT_TRUE(scan_rows_parallel(f, columns, [&](std::size_t, std::span<const ColumnChunk>) {
                ++chunks;
                return false;
              }).ok());
  // Stopping early still returns success. The bound is loose because other threads may already be
  // in the visitor when one returns false.
  EXPECT_LT(chunks.load(), 100u) << "a visitor returning false stops the scan";
  const ScanColumn missing[] = {{3, std::nullopt}};
  EXPECT_FALSE(scan_rows_parallel(f, missing, [](std::size_t, std::span<const ColumnChunk>) { return true; }).ok());
  bool called = false;
  EXPECT_TRUE(scan_rows_parallel(sql_frame("SELECT 1 AS a WHERE false"), columns,
                                 [&](std::size_t, std::span<const ColumnChunk>) {
                                   called = true;
                                   return true;
                                 })
                  .ok());
  EXPECT_FALSE(called);
}

TEST(ValueCounts, MostFrequentFirstThenByValueNullLast) {
  Frame f = sql_frame("SELECT * FROM (VALUES ('b'), (NULL), ('c'), ('b'), ('a'), ('a'), (NULL)) t(\"Value\")");
  auto counted = value_counts(f, 0);
  ASSERT_TRUE(counted.ok()) << counted.error().message();
  EXPECT_EQ(counted->schema(), (Schema{{"Value", TypeId::String}, {"count", TypeId::UInt64}}));
  auto rows = counted->row_window(0, 10);
  ASSERT_TRUE(rows.ok());
  std::vector<std::pair<std::string, std::uint64_t>> got;
  for (const auto& row : *rows)
    got.emplace_back(row[0].is_null() ? "<null>" : std::string(row[0].as_string()), row[1].as_uint64());
  // The count decides first, so the two nulls come before c; only among the values counted twice
  // do they come last.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 2}, {"b", 2}, {"<null>", 2}, {"c", 1}}));
  EXPECT_FALSE(value_counts(f, 1).ok());
  auto empty = value_counts(sql_frame("SELECT true AS b WHERE false"), 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->height(), 0u);
  // Without rows to look at, the type must come from the frame's schema.
  EXPECT_EQ(empty->schema()[0].dtype, DataType(TypeId::Boolean));
}

}  // namespace
}  // namespace velmor::engine
