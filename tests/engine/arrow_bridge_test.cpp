#include <gtest/gtest.h>

#include "arrow/c_data.hpp"
#include "engine/arrow_bridge.hpp"
#include "engine/sql_context.hpp"

namespace velmor::engine {
namespace {

Frame query(const std::string& sql) {
  SqlContext ctx;
  auto r = ctx.query(sql);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return *r;
}

TEST(ArrowBridge, RoundTripKeepsNamesTypesAndRows) {
  auto frame = *query(
                    "SELECT range AS \"A\", range * 0.5 AS b, 'x' || range AS e, DATE '2024-01-01' + range::INT AS d, "
                    "[range, 1] AS l FROM range(300000)")
                    .rename_column(1, "a")
                    ->rename_column(2, "");
  ArrowArrayStream stream{};
  auto exported = export_arrow_stream(frame, &stream, 1000);
  ASSERT_TRUE(exported.ok()) << exported.error().message();
  auto back = import_arrow_stream(&stream);
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(stream.release, nullptr);
  EXPECT_EQ(back->schema(), frame.schema());
  EXPECT_EQ(back->height(), 300000u);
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
  auto frame = query("SELECT range AS v FROM range(5000)");
  ArrowArrayStream stream{};
  ASSERT_TRUE(export_arrow_stream(frame, &stream, 100).ok());
  query("SELECT 42");  // runs on another connection than the stream's
  ArrowArray batch{};
  ASSERT_EQ(stream.get_next(&stream, &batch), 0);
  EXPECT_EQ(batch.length, 100);
  batch.release(&batch);
  stream.release(&stream);
}

}  // namespace
}  // namespace velmor::engine
