/*
 * Checks that data survive the way out of the engine through the Arrow C stream interface and back
 * in. Frames built from SQL go through export_arrow_stream and import_arrow_stream, single columns
 * through series_round_trip. A test starts with a zeroed ArrowArrayStream, the export fills it and
 * the import consumes it, which shows as a null release pointer. A stream that is read by hand
 * must be released by the test itself. Types that come back as a different type have tests of
 * their own beside the parametrised ones.
 */
#include "engine/arrow_bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "arrow/c_data.hpp"
#include "engine/sql_context.hpp"
#include "support/case_printer.hpp"
#include "support/frames.hpp"

namespace velmor::engine {
namespace {

using testing_support::sql_frame;

TEST(ArrowBridge, RoundTripKeepsNamesTypesAndRows) {
  // The renames leave the columns called "A", "a" and "", so the trip must keep names that differ
  // only in case and one that is empty.
  auto frame = *sql_frame(
                    "SELECT range AS \"A\", range * 0.5 AS b, 'x' || range AS e, DATE '2024-01-01' + range::INT AS d, "
                    "[range, 1] AS l FROM range(300000)")
                    .rename_column(1, "a")
                    ->rename_column(2, "");
  ArrowArrayStream stream{};
  // The small batch size of 1000 makes the 300000 rows cross in many batches, so the import has to
  // join them again.
  auto exported = export_arrow_stream(frame, &stream, 1000);
  ASSERT_TRUE(exported.ok()) << exported.error().message();
  auto back = import_arrow_stream(&stream);
  ASSERT_TRUE(back.ok()) << back.error().message();
  // In the C interface a null release marks a structure whose ownership has moved on; calling it
  // again here would be wrong.
  EXPECT_EQ(stream.release, nullptr);
  EXPECT_EQ(back->schema(), frame.schema());
  EXPECT_EQ(back->height(), 300000u);
  // A window in the middle checks that rows kept their positions across batch borders, not just
  // that their number is right.
  auto a = frame.row_window(123456, 3);
  auto b = back->row_window(123456, 3);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
}

TEST(ArrowBridge, ZeroColumnsHaveNoArrowForm) {
  ArrowArrayStream stream{};
  EXPECT_FALSE(export_arrow_stream(Frame(), &stream).ok());
}

TEST(ArrowBridge, StreamOutlivesOtherQueries) {
  auto frame = sql_frame("SELECT range AS v FROM range(5000)");
  ArrowArrayStream stream{};
  ASSERT_TRUE(export_arrow_stream(frame, &stream, 100).ok());
  sql_frame("SELECT 42");  // runs on another connection than the stream's
  ArrowArray batch{};
  // get_next returns 0 on success and an error code otherwise.
  ASSERT_EQ(stream.get_next(&stream, &batch), 0);
  EXPECT_EQ(batch.length, 100);
  // The consumer owns each batch it fetched as well as the stream, so both are released, once
  // each.
  batch.release(&batch);
  stream.release(&stream);
}

}  // namespace
}  // namespace velmor::engine

namespace velmor::engine {
namespace {

using velmor::testing_support::PrintTo;

// Sends a series out and back in. An export error is returned as it is, before any import; after a
// successful export the import takes over the local stream, so nothing is released here.
Result<Series> series_round_trip(const Series& series) {
  ArrowArrayStream stream{};
  auto exported = export_series_stream(series, &stream);
  if (!exported.ok()) return std::move(exported).error();
  return import_series_stream(&stream);
}

// Widens a signed number to 128 bits in two's complement by filling the high word with the sign:
// -5 becomes the low word 2^64-5 and a high word of all ones.
Wide wide(std::int64_t v) { return Wide{static_cast<std::uint64_t>(v), v < 0 ? ~0ULL : 0ULL}; }

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct SeriesCase {
  const char* name;
  Series series;
};

std::vector<SeriesCase> series_cases() {
  auto list_type = DataType::list(TypeId::Int64);
  auto struct_type = DataType::structure({{"a", TypeId::Int32}, {"B", TypeId::String}});
  // Decimals are given as unscaled integers: wide(-12345) at scale 2 is -123.45. The Decimal38
  // value is 2^126 + 2^64 - 1, about 8.5e37, which uses both words and still fits 38 digits.
  // Booleans appear alone, in a list and in a struct because Arrow packs them as bits, unlike the
  // other fixed-width values.
  return {
      {"Empty", {TypeId::String, {}}},
      {"Texts", {TypeId::String, {Value::string("x"), Value::null(TypeId::String), Value::string("")}}},
      {"Booleans", {TypeId::Boolean, {Value::boolean(true), Value::boolean(false), Value::null(TypeId::Boolean)}}},
      {"ListsOfBooleans",
       {DataType::list(TypeId::Boolean),
        {Value(DataType::list(TypeId::Boolean), std::vector<Value>{Value::boolean(false), Value::boolean(true)})}}},
      {"StructsOfBooleans",
       {DataType::structure({{"b", TypeId::Boolean}, {"h", TypeId::UInt128}}),
        {Value(DataType::structure({{"b", TypeId::Boolean}, {"h", TypeId::UInt128}}),
               std::vector<Value>{Value::boolean(true), Value(TypeId::UInt128, Wide{5, 0})})}}},
      {"Int8", {TypeId::Int8, {Value(TypeId::Int8, std::int64_t{-128}), Value(TypeId::Int8, std::int64_t{127})}}},
      {"UInt64", {TypeId::UInt64, {Value(TypeId::UInt64, ~0ULL)}}},
      {"UInt128", {TypeId::UInt128, {Value(TypeId::UInt128, Wide{~0ULL, ~0ULL})}}},
      {"Float64", {TypeId::Float64, {Value::float64(0.25), Value::float64(-1e300)}}},
      {"Float32", {TypeId::Float32, {Value(TypeId::Float32, 1.5)}}},
      {"Binary", {TypeId::Binary, {Value(TypeId::Binary, std::string("\0\xff", 2))}}},
      {"Date", {TypeId::Date, {Value(TypeId::Date, std::int64_t{-1}), Value(TypeId::Date, std::int64_t{19000})}}},
      {"DatetimeNs",
       {DataType::datetime(TimeUnit::Nanoseconds),
        {Value(DataType::datetime(TimeUnit::Nanoseconds), std::int64_t{-7})}}},
      {"DatetimeMsUtc",
       {DataType::datetime(TimeUnit::Microseconds, "UTC"),
        {Value(DataType::datetime(TimeUnit::Microseconds, "UTC"), std::int64_t{1700000000000000})}}},
      {"Duration",
       {DataType::duration(TimeUnit::Microseconds),
        {Value(DataType::duration(TimeUnit::Microseconds), std::int64_t{90061000001})}}},
      {"Time", {TypeId::Time, {Value(TypeId::Time, std::int64_t{3723000000000})}}},
      {"Decimal", {DataType::decimal(10, 2), {Value(DataType::decimal(10, 2), wide(-12345))}}},
      {"Decimal38", {DataType::decimal(38, 0), {Value(DataType::decimal(38, 0), Wide{~0ULL, (1ULL << 62)})}}},
      {"Lists",
       {list_type,
        {Value(list_type, std::vector<Value>{Value::int64(1), Value::null(TypeId::Int64)}),
         Value(list_type, std::vector<Value>{}), Value::null(list_type)}}},
      {"Structs",
       {struct_type,
        {Value(struct_type, std::vector<Value>{Value(TypeId::Int32, std::int64_t{4}), Value::string("s")})}}},
      {"Array",
       {DataType::array(TypeId::Int16, 2),
        {Value(DataType::array(TypeId::Int16, 2),
               std::vector<Value>{Value(TypeId::Int16, std::int64_t{1}), Value(TypeId::Int16, std::int64_t{2})})}}},
  };
}

class SeriesBridge : public ::testing::TestWithParam<SeriesCase> {};

TEST_P(SeriesBridge, RoundTripKeepsTypeAndValues) {
  auto back = series_round_trip(GetParam().series);
  ASSERT_TRUE(back.ok()) << back.error().message();
  // Compared apart from the values so that an empty series, which has no values to differ, still
  // proves its type.
  EXPECT_EQ(back->dtype, GetParam().series.dtype) << back->dtype.name();
  EXPECT_EQ(back->values, GetParam().series.values);
}

INSTANTIATE_TEST_SUITE_P(Types, SeriesBridge, ::testing::ValuesIn(series_cases()),
                         [](const ::testing::TestParamInfo<SeriesCase>& c) { return std::string(c.param.name); });

TEST(SeriesBridgeLimits, AnEnumSeriesReadsBackAsItsTexts) {
  // The value 1 is an index into the categories, so it stands for "hi". The trip keeps the text
  // but not the category list, and the null comes back typed as String too.
  auto enum_type = DataType::enumeration({"lo", "hi"});
  auto back = series_round_trip({enum_type, {Value(enum_type, std::uint64_t{1}), Value::null(enum_type)}});
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->dtype, DataType(TypeId::String));
  EXPECT_EQ(back->values, (std::vector<Value>{Value::string("hi"), Value::null(TypeId::String)}));
}

TEST(SeriesBridgeLimits, SignedHugeIntegersReadBackAsWholeDecimals) {
  // At scale 0 the unscaled number equals the integer, so -5 keeps the same two words and only the
  // type changes to decimal(38, 0).
  auto back = series_round_trip({TypeId::Int128, {Value(TypeId::Int128, wide(-5)), Value::null(TypeId::Int128)}});
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->dtype, DataType::decimal(38, 0));
  EXPECT_EQ(back->values,
            (std::vector<Value>{Value(DataType::decimal(38, 0), wide(-5)), Value::null(DataType::decimal(38, 0))}));
}

TEST(SeriesBridgeLimits, ManyBatchesKeepTheirOrder) {
  Series series{TypeId::Int64, {}};
  // The values are distinct and rising, so a lost, repeated or swapped batch changes the
  // comparison.
  for (std::int64_t i = 0; i < 5000; ++i) series.values.push_back(Value::int64(i * 3));
  auto back = series_round_trip(series);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->values, series.values);
}

TEST(SeriesBridgeLimits, AValueThatDoesNotFitTheTypeFails) {
  Series series{TypeId::Int8, {Value(TypeId::Int8, std::int64_t{1000})}};
  ArrowArrayStream stream{};
  EXPECT_FALSE(export_series_stream(series, &stream).ok());
  // After a failed export the caller has nothing to release.
  EXPECT_EQ(stream.release, nullptr);
}

TEST(SeriesBridgeLimits, AStreamOfTwoColumnsIsNoSeries) {
  auto frame = sql_frame("SELECT 1 AS a, 2 AS b");
  ArrowArrayStream stream{};
  ASSERT_TRUE(export_arrow_stream(frame, &stream).ok());
  EXPECT_FALSE(import_series_stream(&stream).ok());
  // The import consumes the stream even when it rejects it; otherwise every failed import would
  // leave the caller with a stream to release.
  EXPECT_EQ(stream.release, nullptr);
}

}  // namespace
}  // namespace velmor::engine

namespace velmor::engine {
namespace {

// Each thread has a connection of its own; the first use on any thread must work, also side by side.
TEST(SeriesBridgeLimits, EveryThreadCanUseTheEngine) {
  // Returns a bool instead of asserting, so the worker threads only add to the atomic counter and
  // the main thread does the checking.
  auto use = [] {
    auto back = series_round_trip({TypeId::String, {Value::string("a")}});
    return back.ok() && back->values == std::vector<Value>{Value::string("a")};
  };
  // Runs once on the main thread first, then on six new threads at the same time.
  EXPECT_TRUE(use());
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 6; ++i) threads.emplace_back([&] { failures += !use(); });
  // The threads hold references to use and failures, so they must end before the count is read and
  // those locals go away.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace velmor::engine
