/*
 * Runs format_row_batches over frames made from SQL and checks both callbacks: the formatter,
 * which turns a RowBatch into text, and the consumer, which receives that text as a
 * FormattedBatch. The formatter describe_batch notes where each batch lies and marks wrong values,
 * so one string can judge a whole pass. Consumers here add to plain locals without a lock, so they
 * need calls one at a time and in row order.
 */
#include "engine/row_batches.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/sql_context.hpp"
#include "support/frames.hpp"

namespace velmor::engine {
namespace {

using testing_support::sql_frame;

// Each batch as "offset:first value..last value;", to see order, sizes and contents at once.
BatchFormatter describe_batch() {
  // The text holds the batch's offset and row count, then one "!" for each row whose column 0 is
  // not three times its row number in the frame. Ten good rows from the start give "0:10;".
  return [](const RowBatch& batch, std::string& out) {
    out += std::to_string(batch.offset()) + ":" + std::to_string(batch.size());
    for (std::size_t r = 0; r < batch.size(); ++r)
      if (batch.column(0).int64_at(r) != static_cast<std::int64_t>(batch.offset() + r) * 3) out += "!";
    out += ";";
    return ok_status();
  };
}

TEST(RowBatches, EveryRowOnceInOrderInFullBatches) {
  auto frame = sql_frame("SELECT range * 3 AS n, 'x' || range AS s FROM range(250001)");
  std::string all;
  std::size_t expected_offset = 0;
  bool contiguous = true;
  ASSERT_TRUE(format_row_batches(frame, describe_batch(), [&](FormattedBatch& b) {
                contiguous &= b.offset == expected_offset && b.rows > 0;
                expected_offset += b.rows;
                all += b.text;
                return ok_status();
              }).ok());
  EXPECT_TRUE(contiguous);
  EXPECT_EQ(expected_offset, 250001u);
  EXPECT_EQ(all.find('!'), std::string::npos);
  std::size_t cap = row_batch_capacity();
  EXPECT_EQ(all.substr(0, ("0:" + std::to_string(cap) + ";").size()), "0:" + std::to_string(cap) + ";");
  // Integer division rounds down to the start of the last, partly filled batch. With a capacity of
  // 1000 that is 250000, and the text would have to end in "250000:1;".
  std::size_t last = 250001 / cap * cap;
  EXPECT_EQ(all.substr(all.size() - (std::to_string(last) + ":" + std::to_string(250001 - last) + ";").size()),
            std::to_string(last) + ":" + std::to_string(250001 - last) + ";");
}

TEST(RowBatches, ColumnsFollowTheFrameNotTheTable) {
  auto frame = sql_frame("SELECT range AS a, range * 3 AS b FROM range(10)");
  std::size_t order[] = {1};
  auto picked = frame.select_columns(order);
  ASSERT_TRUE(picked.ok());
  std::string all;
  ASSERT_TRUE(format_row_batches(*picked, describe_batch(), [&](FormattedBatch& b) {
                all += b.text;
                return ok_status();
              }).ok());
  // Reading the table's first column, a, instead of the picked b would add a "!" for each of rows
  // 1 to 9.
  EXPECT_EQ(all, "0:10;");
}

TEST(RowBatches, FrameWithoutColumnsStillHasItsRows) {
  auto frame = sql_frame("SELECT 1 AS a FROM range(5000)").select_columns({});
  ASSERT_TRUE(frame.ok());
  std::size_t rows = 0;
  ASSERT_TRUE(format_row_batches(
                  *frame,
                  [](const RowBatch& batch, std::string&) {
                    return batch.width() == 0 ? ok_status() : Status(Error("columns"));
                  },
                  [&](FormattedBatch& b) {
                    rows += b.rows;
                    return ok_status();
                  })
                  .ok());
  EXPECT_EQ(rows, 5000u);
  std::size_t calls = 0;
  // A default Frame has no rows, so not even an empty batch may reach the consumer.
  ASSERT_TRUE(format_row_batches(
                  Frame(), [](const RowBatch&, std::string&) { return ok_status(); },
                  [&](FormattedBatch&) { return ++calls, ok_status(); })
                  .ok());
  EXPECT_EQ(calls, 0u);
}

TEST(RowBatches, AFormatterFailureStopsThePassBeforeLaterBatchesAreConsumed) {
  auto frame = sql_frame("SELECT range * 3 AS n FROM range(200000)");
  // Must stay below 200000, or no batch starts here and the formatter never fails.
  std::size_t failing = 10 * row_batch_capacity();
  std::atomic<std::size_t> consumed_after{0};
  Status s = format_row_batches(
      frame,
      [&](const RowBatch& batch, std::string&) {
        return batch.offset() == failing ? Status(Error("cannot format")) : ok_status();
      },
      [&](FormattedBatch& b) {
        // Batches before the failing one may still be consumed.
        if (b.offset >= failing) ++consumed_after;
        return ok_status();
      });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "cannot format");
  EXPECT_EQ(consumed_after.load(), 0u);
}

TEST(RowBatches, AConsumerFailureIsReturned) {
  auto frame = sql_frame("SELECT range * 3 AS n FROM range(200000)");
  std::size_t calls = 0;
  Status s = format_row_batches(frame, describe_batch(), [&](FormattedBatch&) {
    return ++calls == 2 ? Status(Error("disk full")) : ok_status();
  });
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "disk full");
  // No batch may be handed over after the consumer has failed.
  EXPECT_EQ(calls, 2u);
}

}  // namespace
}  // namespace velmor::engine
