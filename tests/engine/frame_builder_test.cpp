/*
 * Checks that what is put into a FrameBuilder comes out of the finished Frame unchanged, by single
 * value, by scan and through SQL. Cells are set by their row within the current batch,
 * append_batch then adds that many rows, and finish hands over the frame, so the tests keep to
 * that order. Further tests follow a time zone through queries, count the rows of a frame without
 * columns, and work out column sizes from the buffers by hand.
 */
#include "engine/frame_builder.hpp"

#include <gtest/gtest.h>

#include "engine/sql_context.hpp"
#include "engine/statistics.hpp"
#include "support/case_printer.hpp"

namespace velmor::engine {
namespace {

using velmor::testing_support::PrintTo;

struct TypeCase {
  const char* label;
  DataType dtype;
  Value value;
};

Result<Frame> sql_frame_of(const SqlContext& ctx, const std::string& sql) { return ctx.query(sql); }

class BuilderTypes : public ::testing::TestWithParam<TypeCase> {};

// Every type a reader may produce survives the builder, a window read, a scan and a query.
TEST_P(BuilderTypes, ValuesComeBackUnchanged) {
  const auto& p = GetParam();
  auto builder = FrameBuilder::create({{"v", p.dtype}});
  ASSERT_TRUE(builder.ok()) << builder.error().message();
  // The builder takes the column first and the row second, while Frame::value takes the row first:
  // set_null(0, 1) below is read back as value(1, 0).
  builder->set_value(0, 0, p.value);
  builder->set_null(0, 1);
  ASSERT_TRUE(builder->append_batch(2).ok());
  auto frame = builder->finish();
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame->schema()[0].dtype, p.dtype) << frame->schema()[0].dtype.name();
  EXPECT_EQ(*frame->value(0, 0), p.value);
  EXPECT_TRUE(frame->value(1, 0)->is_null());
  std::vector<Value> scanned;
  ASSERT_TRUE(frame
                  ->scan_column(0,
                                [&](const ColumnChunk& c) {
                                  for (std::size_t i = 0; i < c.size(); ++i) scanned.push_back(c.value_at(i));
                                  // Returning true asks for the next chunk.
                                  return true;
                                })
                  .ok());
  // Must hold before the elements are read, so it is an ASSERT and ends the test on failure.
  ASSERT_EQ(scanned.size(), 2u);
  EXPECT_EQ(scanned[0], p.value);
  SqlContext ctx;
  ctx.register_frame("t", *frame);
  // The filter drops the null row, leaving one row, and makes the engine compute a result; a bare
  // SELECT * would share the registered table.
  auto queried = ctx.query("SELECT v FROM t WHERE v IS NOT NULL");
  ASSERT_TRUE(queried.ok()) << queried.error().message();
  EXPECT_EQ(*queried->value(0, 0), p.value);
}

// Values are picked to show a detour through a narrower type. The uint64 is 2^64 - 1, beyond any
// signed 64-bit integer; the int64 is -(2^53 + 1), which a double cannot hold; the nanosecond time
// ends in 789, which microseconds would lose. The binary value gives its length, 3, because its
// last byte is zero and a plain C string would end there. The values of -1 cover times before the
// epoch.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuilderTypes,
    ::testing::Values(TypeCase{"boolean", TypeId::Boolean, Value::boolean(true)},
                      TypeCase{"int8", TypeId::Int8, Value(TypeId::Int8, std::int64_t{-5})},
                      TypeCase{"uint64", TypeId::UInt64, Value(TypeId::UInt64, std::uint64_t{18446744073709551615ULL})},
                      TypeCase{"int64", TypeId::Int64, Value::int64(-9007199254740993)},
                      TypeCase{"float64", TypeId::Float64, Value::float64(0.1)},
                      TypeCase{"string", TypeId::String, Value::string("a\tb\nc")},
                      TypeCase{"binary", TypeId::Binary, Value(TypeId::Binary, std::string("\xde\xad\x00", 3))},
                      TypeCase{"date", TypeId::Date, Value(TypeId::Date, std::int64_t{-1})},
                      TypeCase{"datetime_ms", DataType::datetime(TimeUnit::Milliseconds),
                               Value(DataType::datetime(TimeUnit::Milliseconds), std::int64_t{-1})},
                      TypeCase{"datetime_ns", DataType::datetime(TimeUnit::Nanoseconds),
                               Value(DataType::datetime(TimeUnit::Nanoseconds), std::int64_t{1706696430123456789})},
                      TypeCase{"datetime_ns_zoned", DataType::datetime(TimeUnit::Nanoseconds, "Europe/Berlin"),
                               Value(DataType::datetime(TimeUnit::Nanoseconds, "Europe/Berlin"), std::int64_t{-1})},
                      TypeCase{"datetime_ms_zoned", DataType::datetime(TimeUnit::Milliseconds, "UTC"),
                               Value(DataType::datetime(TimeUnit::Milliseconds, "UTC"), std::int64_t{1700000000123})},
                      TypeCase{"datetime_us_zoned", DataType::datetime(TimeUnit::Microseconds, "Asia/Tokyo"),
                               Value(DataType::datetime(TimeUnit::Microseconds, "Asia/Tokyo"), std::int64_t{-1})},
                      TypeCase{"time", TypeId::Time, Value(TypeId::Time, std::int64_t{3723000000000})},
                      TypeCase{
                          "list", DataType::list(TypeId::Int64),
                          Value(DataType::list(TypeId::Int64), std::vector<Value>{Value::int64(1), Value::int64(2)})},
                      TypeCase{"struct", DataType::structure({{"a", TypeId::Int64}, {"b", TypeId::String}}),
                               Value(DataType::structure({{"a", TypeId::Int64}, {"b", TypeId::String}}),
                                     std::vector<Value>{Value::int64(1), Value::string("x")})}),
    [](const auto& case_info) { return std::string(case_info.param.label); });

TEST(FrameBuilder, ManyBatchesKeepTheirOrder) {
  auto builder = FrameBuilder::create({{"s", TypeId::String}});
  ASSERT_TRUE(builder.ok());
  std::size_t rows = 0;
  for (int batch = 0; batch < 5; ++batch) {
    std::size_t n = batch == 4 ? 7 : FrameBuilder::batch_capacity();
    // Rows within a batch start again at 0 while the text counts on over all batches. With a
    // capacity of C the last batch starts at row 4C, and the last text is 4C + 6.
    for (std::size_t i = 0; i < n; ++i) builder->set_string(0, i, std::to_string(rows + i));
    ASSERT_TRUE(builder->append_batch(n).ok());
    rows += n;
  }
  auto frame = builder->finish();
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame->height(), rows);
  EXPECT_EQ(*frame->value(rows - 1, 0), Value::string(std::to_string(rows - 1)));
}

// A zone outside microseconds is ours alone: it follows its column through a query that passes the column on, and
// only then.
TEST(FrameBuilder, ZoneFollowsItsColumnThroughQueries) {
  const DataType berlin = DataType::datetime(TimeUnit::Nanoseconds, "Europe/Berlin");
  auto builder = FrameBuilder::create({{"ts", berlin}, {"n", TypeId::Int64}});
  ASSERT_TRUE(builder.ok());
  builder->set_int64(0, 0, 1700000000123456789);
  builder->set_int64(1, 0, 1);
  ASSERT_TRUE(builder->append_batch(1).ok());
  SqlContext ctx;
  ctx.register_frame("t", *builder->finish());
  // A column of the same name and unit but without a zone, to show that the name alone does not
  // bring the zone back.
  ctx.register_frame("u", *sql_frame_of(ctx, "SELECT TIMESTAMP_NS '2020-01-01' AS ts"));
  struct Case {
    const char* sql;
    DataType dtype;
  };
  // The zone stays while the column keeps its name and type and comes from t alone. A new name, a
  // cast to microseconds or a union with the zoneless column of u loses it.
  for (const auto& c :
       {Case{"SELECT * FROM t WHERE n > 0", berlin}, Case{"SELECT ts FROM t ORDER BY n", berlin},
        Case{"SELECT ts AS other FROM t", DataType::datetime(TimeUnit::Nanoseconds)},
        Case{"SELECT ts::TIMESTAMP AS ts FROM t", DataType::datetime(TimeUnit::Microseconds)},
        Case{"SELECT ts FROM u", DataType::datetime(TimeUnit::Nanoseconds)},
        Case{"SELECT ts FROM t UNION ALL SELECT ts FROM u", DataType::datetime(TimeUnit::Nanoseconds)}}) {
    auto r = ctx.query(c.sql);
    ASSERT_TRUE(r.ok()) << c.sql << ": " << r.error().message();
    EXPECT_EQ(r->schema()[0].dtype, c.dtype) << c.sql << ": " << r->schema()[0].dtype.name();
  }
}

TEST(FrameBuilder, ZeroColumnsStillCountRows) {
  auto builder = FrameBuilder::create({});
  ASSERT_TRUE(builder.ok());
  // With no column to measure, the count given here is the only source of the height.
  ASSERT_TRUE(builder->append_batch(3).ok());
  auto frame = builder->finish();
  ASSERT_TRUE(frame.ok());
  EXPECT_EQ(frame->width(), 0u);
  EXPECT_EQ(frame->height(), 3u);
}

TEST(Statistics, SizesFollowTheBuffers) {
  auto builder = FrameBuilder::create({{"i", TypeId::Int64}, {"s", TypeId::String}, {"n", TypeId::Null}});
  ASSERT_TRUE(builder.ok());
  // Row 1 of the integer column is never set and comes out null, which is why that column needs a
  // validity byte: 2 * 8 + 1 = 17. The texts have no null, so they take 3 + 2 bytes and three
  // offsets of 8, 29 in all.
  builder->set_int64(0, 0, 1);
  builder->set_string(1, 0, "abc");
  builder->set_string(1, 1, "de");
  ASSERT_TRUE(builder->append_batch(2).ok());
  auto stats = column_statistics(*builder->finish());
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ((*stats)[0].est_size, 2u * 8 + 1);  // values and a validity byte (one null)
  EXPECT_EQ((*stats)[1].est_size, 5u + 8 * 3);  // bytes and offsets
  // The Null column is never written, yet both of its rows count as null and take no space.
  EXPECT_EQ((*stats)[2].null_count, 2u);
  EXPECT_EQ((*stats)[2].est_size, 0u);
  EXPECT_EQ((*stats)[1].min, Value::string("abc"));
  EXPECT_EQ((*stats)[1].max, Value::string("de"));
}

}  // namespace
}  // namespace velmor::engine
