// A translation unit that sees DuckDB's C data interface header before ours, as the engine's do: both
// compile together, and what the reader hands out is usable through DuckDB's definitions.

#include <gtest/gtest.h>

#include <duckdb/common/arrow/arrow.hpp>

#include "arrow/ipc.hpp"
#include "arrow_testing.hpp"

namespace velmor::arrow {
namespace {

TEST(CDataDuckDb, DuckDbDefinitionsReadOurArrays) {
  testing::Batch b = testing::make_batch({testing::prim<int32_t>("i", {4, 5}).named("n")});
  const ArrowArray* batches[] = {b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches);
  ASSERT_TRUE(bytes.ok());
  auto table = read_ipc_stream(Bytes{*bytes, nullptr});
  ASSERT_TRUE(table.ok());
  ArrowArray moved;
  moved.Init();  // DuckDB's member function: its definition is the one in effect here
  table->batches[0].move_to(&moved);
  EXPECT_EQ(static_cast<const int32_t*>(moved.children[0]->buffers[1])[1], 5);
  moved.release(&moved);
  EXPECT_EQ(moved.release, nullptr);
}

}  // namespace
}  // namespace velmor::arrow
