/*
 * Tests reading frame columns chunk by chunk through visitor callbacks. Chunks may arrive on
 * several threads at once and in no fixed order, so visitors collect into atomics or under a
 * mutex, and the tests check sums and counts instead of sequences. A visitor returns true to go on
 * and false to end its column, and an exception it throws comes back as an error status. The last
 * test checks how 128-bit values are split into two words.
 */
#include "engine/column_visit.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "engine/sql_context.hpp"
#include "support/frames.hpp"

namespace velmor::engine {
namespace {

using testing_support::sql_frame;

TEST(VisitColumn, EveryStoredValueOnceInPlace) {
  auto f = sql_frame("SELECT i AS n, 'text number ' || i AS s FROM range(300000) t(i)");
  std::atomic<std::int64_t> sum{0};
  std::atomic<std::size_t> rows{0};
  std::mutex m;
  std::set<std::string> some;
  ASSERT_TRUE(visit_column(f, 0, [&](const ColumnChunk& c) {
                // Summing locally first means one atomic addition per chunk instead of one per
                // row.
                std::int64_t s = 0;
                for (std::size_t i = 0; i < c.size(); ++i) s += c.int64_at(i);
                sum += s;
                rows += c.size();
                return true;
              }).ok());
  EXPECT_EQ(rows.load(), 300000u);
  // The sum of 0 to 299999 is 44999850000; a chunk visited twice or skipped would change it.
  EXPECT_EQ(sum.load(), std::int64_t(300000) * 299999 / 2);
  ASSERT_TRUE(visit_column(f, 1, [&](const ColumnChunk& c) {
                // The set is shared between visitor calls and is not safe for concurrent inserts.
                // It stores copies of the strings, so they outlast the chunk.
                std::lock_guard lock(m);
                for (std::size_t i = 0; i < c.size(); ++i)
                  if (c.string_at(i).size() == 13) some.emplace(c.string_at(i));
                return true;
              }).ok());
  EXPECT_EQ(some.size(), 10u);  // "text number 0" to "text number 9"
}

TEST(VisitColumn, NullsNestedValuesAndEdgeCases) {
  // The five odd rows hold lists of two elements and the five even rows are null, hence ten
  // children in all.
  auto f = sql_frame("SELECT CASE WHEN i % 2 = 0 THEN NULL ELSE [i, i] END AS l FROM range(10) t(i)");
  std::atomic<std::size_t> valid{0};
  ASSERT_TRUE(visit_column(f, 0, [&](const ColumnChunk& c) {
                for (std::size_t i = 0; i < c.size(); ++i)
                  if (c.is_valid(i)) valid += c.value_at(i).children().size();
                return true;
              }).ok());
  EXPECT_EQ(valid.load(), 10u);
  // The frame has one column, so index 3 is out of range and gives an error.
  EXPECT_FALSE(visit_column(f, 3, [](const ColumnChunk&) { return true; }).ok());
  std::atomic<int> calls{0};
  EXPECT_TRUE(
      visit_column(sql_frame("SELECT 1 AS a WHERE false"), 0, [&](const ColumnChunk&) { return ++calls, true; }).ok());
  // A frame without rows succeeds without calling the visitor at all.
  EXPECT_EQ(calls.load(), 0);
}

TEST(VisitColumn, VisitorErrorsAreReported) {
  auto f = sql_frame("SELECT i AS n FROM range(5000) t(i)");
  // The return type is spelled out because a body that only throws would be deduced as void.
  auto status = visit_column(f, 0, [](const ColumnChunk&) -> bool { throw std::runtime_error("boom"); });
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(), "boom");
}

TEST(VisitColumns, EveryListedColumnInOneScanEachStoppingAlone) {
  auto f = sql_frame("SELECT i AS n, 'x' || i AS s, i * 0.5 AS h, NULL AS z FROM range(300000) t(i)");
  // The visitor's k is the position in this list, not the frame's column index: k = 1 is column 0,
  // the integers, and k = 2 is column 1, the texts.
  const std::size_t columns[] = {2, 0, 1, 3};
  std::atomic<std::int64_t> sum{0};
  std::atomic<std::size_t> rows[4] = {};
  std::atomic<int> text_chunks{0};
  ASSERT_TRUE(visit_columns(f, columns, [&](std::size_t k, const ColumnChunk& c) {
                rows[k] += c.size();
                if (k == 1)
                  for (std::size_t i = 0; i < c.size(); ++i) sum += c.int64_at(i);
                // Returning false ends only this column; the full row counts below show that the
                // other three run on to the end.
                if (k == 2) return ++text_chunks, false;  // no more of this column
                // Translates k back through the list to find the schema entry.
                EXPECT_EQ(c.dtype(), f.schema()[columns[k]].dtype);
                return true;
              }).ok());
  EXPECT_EQ(rows[0].load(), 300000u);
  EXPECT_EQ(rows[1].load(), 300000u);
  EXPECT_EQ(rows[3].load(), 300000u);
  EXPECT_EQ(sum.load(), std::int64_t(300000) * 299999 / 2);
  // Chunks already under way when the first one stopped the column may still arrive; the others do not.
  EXPECT_LT(rows[2].load(), 300000u);
  EXPECT_GE(text_chunks.load(), 1);
  // The frame has columns 0 to 3, so index 4 fails the whole call although 0 is valid; an empty
  // list is accepted.
  const std::size_t out_of_range[] = {0, 4};
  EXPECT_FALSE(visit_columns(f, out_of_range, [](std::size_t, const ColumnChunk&) { return true; }).ok());
  EXPECT_TRUE(visit_columns(f, {}, [](std::size_t, const ColumnChunk&) { return true; }).ok());
}

TEST(ColumnChunk, WideValues) {
  auto f = sql_frame(
      "SELECT (-5)::DECIMAL(3, 2) AS a, (-123456789.5)::DECIMAL(18, 1) AS b, "
      "(-170141183460469231731687303715884105727)::HUGEINT AS c, 340282366920938463463374607431768211455::UHUGEINT AS "
      "d, "
      "12345678901234567890123.45::DECIMAL(30, 2) AS e");
  std::vector<Wide> seen;
  for (std::size_t col = 0; col < f.width(); ++col)
    ASSERT_TRUE(f.scan_column(col, [&](const ColumnChunk& c) {
                   seen.push_back(c.wide_at(0));
                   return true;
                 }).ok());
  // One row per column gives one entry each; checked first because the lines below index into the
  // vector.
  ASSERT_EQ(seen.size(), 5u);
  // Decimals arrive as unscaled integers extended by their sign: -5 at scale 2 is -500 with a high
  // word of all ones.
  EXPECT_EQ(seen[0], (Wide{std::uint64_t(-500), ~0ULL}));
  EXPECT_EQ(seen[1], (Wide{std::uint64_t(-1234567895), ~0ULL}));
  // -(2^127 - 1) is the lowest 128-bit number plus one, so only the top bit and the bottom bit are
  // set.
  EXPECT_EQ(seen[2], (Wide{1, 1ULL << 63}));
  EXPECT_EQ(seen[3], (Wide{~0ULL, ~0ULL}));
  // Built in two steps because the number is too large for an integer literal.
  unsigned __int128 e = (unsigned __int128)1234567890123456789ULL * 1000000 + 12345;  // 1234567890123456789012345
  EXPECT_EQ(seen[4], (Wide{std::uint64_t(e), std::uint64_t(e >> 64)}));
}

}  // namespace
}  // namespace velmor::engine
