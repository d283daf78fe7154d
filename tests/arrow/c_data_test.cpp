// Ownership through the C data interface: release callbacks run once, children and dictionaries may be
// moved out and outlive their parents, and the C stream hands the batches over one by one.

#include <gtest/gtest.h>

#include "arrow_testing.hpp"

namespace velmor::arrow {
namespace {

using namespace testing;
using std::nullopt;

IpcTable sample_table() {
  Batch b = make_batch({strings("u", {"a", nullopt, "c"}).named("s"),
                        dictionary(prim<int8_t>("c", {1, 0, nullopt}), strings("u", {"x", "y"})).named("d"),
                        list("+l", {2, 0, 1}, prim<int64_t>("l", {1, 2, 3})).named("l")});
  const ArrowArray* batches[] = {b.array.get(), b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches);
  EXPECT_TRUE(bytes.ok());
  auto table = read_ipc_stream(Bytes{*bytes, nullptr});  // copies: the bytes go away below
  EXPECT_TRUE(table.ok());
  return std::move(*table);
}

TEST(CData, MovedOutChildrenOutliveTheirBatch) {
  ArrowArray column;
  ArrowArray dict_column;
  ArrowSchema dict_schema;
  {
    IpcTable table = sample_table();
    ArrowArray& batch = *table.batches[0].get();
    // A consumer may move a child out and mark the original released.
    column = *batch.children[0];
    batch.children[0]->release = nullptr;
    dict_column = *batch.children[1];
    batch.children[1]->release = nullptr;
    dict_schema = *table.schema->children[1];
    table.schema->children[1]->release = nullptr;
  }  // the table, its batches and its schema are released here
  OwnedArray owned(&column);
  OwnedArray owned_dict(&dict_column);
  OwnedSchema owned_dict_schema(&dict_schema);
  EXPECT_EQ(owned->length, 3);
  EXPECT_EQ(owned->null_count, 1);
  ASSERT_EQ(owned->n_buffers, 3);
  const auto* offsets = static_cast<const int32_t*>(owned->buffers[1]);
  EXPECT_EQ(offsets[3] - offsets[0], 2);
  // The dictionary column still reaches its dictionary.
  ASSERT_NE(owned_dict->dictionary, nullptr);
  EXPECT_EQ(owned_dict->dictionary->length, 2);
  EXPECT_EQ(std::string(owned_dict_schema->format), "c");
  EXPECT_EQ(std::string(owned_dict_schema->dictionary->format), "u");
}

TEST(CData, ReleaseMarksTheStructReleased) {
  IpcTable table = sample_table();
  OwnedArray batch = std::move(table.batches[0]);
  EXPECT_FALSE(table.batches[0].valid());
  ArrowArray raw;
  batch.move_to(&raw);
  EXPECT_FALSE(batch.valid());
  ASSERT_NE(raw.release, nullptr);
  raw.release(&raw);
  EXPECT_EQ(raw.release, nullptr);
}

TEST(CData, EmptyBuffersAreNeverNull) {
  Batch b = make_batch({strings("u", {}).named("s"), list("+l", {}, prim<int32_t>("i", {})).named("l")});
  const ArrowArray* batches[] = {b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches);
  ASSERT_TRUE(bytes.ok());
  auto table = read_ipc_stream(Bytes{*bytes, nullptr});
  ASSERT_TRUE(table.ok());
  const ArrowArray& s = *table->batches[0]->children[0];
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.buffers[0], nullptr);  // no nulls: no bitmap
  ASSERT_NE(s.buffers[1], nullptr);  // a consumer may read the first offset
  EXPECT_EQ(static_cast<const int32_t*>(s.buffers[1])[0], 0);
  EXPECT_NE(s.buffers[2], nullptr);
  EXPECT_NE(table->batches[0]->children[1]->buffers[1], nullptr);
}

TEST(CData, StreamHandsOverEveryBatchThenEnds) {
  ArrowArrayStream stream;
  export_stream(sample_table(), &stream);
  OwnedStream owned(&stream);
  ArrowSchema schema;
  ASSERT_EQ(owned->get_schema(owned.get(), &schema), 0);
  OwnedSchema owned_schema(&schema);
  EXPECT_EQ(describe(schema), "s:u d:c{u} l:+l");
  int batches = 0;
  while (true) {
    ArrowArray next;
    ASSERT_EQ(owned->get_next(owned.get(), &next), 0);
    if (!next.release) break;
    OwnedArray batch(&next);
    EXPECT_EQ(render(schema, next)[0], "{s: \"a\", d: \"y\", l: [1, 2]}");
    ++batches;
  }
  EXPECT_EQ(batches, 2);
}

TEST(CData, ReadArraysPointIntoTheCallersBytes) {
  Batch b = make_batch({prim<int64_t>("l", {1, 2, 3}).named("n")});
  const ArrowArray* batches[] = {b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches);
  ASSERT_TRUE(bytes.ok());
  auto owner = std::make_shared<std::vector<uint8_t>>(std::move(*bytes));
  auto table = read_ipc_stream(Bytes{*owner, owner});
  ASSERT_TRUE(table.ok());
  const auto* values = static_cast<const uint8_t*>(table->batches[0]->children[0]->buffers[1]);
  EXPECT_GE(values, owner->data());
  EXPECT_LT(values, owner->data() + owner->size());
  // and keep them alive
  std::weak_ptr<std::vector<uint8_t>> weak = owner;
  owner.reset();
  EXPECT_FALSE(weak.expired());
  EXPECT_EQ(render(*table)[2], "{n: 3}");
  table->batches.clear();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace velmor::arrow
