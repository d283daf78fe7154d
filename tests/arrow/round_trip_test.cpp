// Everything the writer writes, the reader reads back with the same values: every type, with nulls,
// sliced inputs, empty and several batches, both formats, all codecs and the string-view conversion.

#include <gtest/gtest.h>

#include "arrow/ipc.hpp"
#include "arrow_testing.hpp"
#include "every_type.hpp"
#include "support/case_printer.hpp"

namespace velmor::arrow {
namespace {

using velmor::testing_support::PrintTo;
using namespace testing;
using std::nullopt;
using O = std::optional<std::string>;

// One way of writing the data. The name becomes the suffix of the generated test names.
struct Mode {
  const char* name;
  IpcFormat format;
  Compression compression;
};

class RoundTrip : public ::testing::TestWithParam<Mode> {};

// Writes the batches to memory and reads them back in the same format. A failed write comes back
// as this function's error, so callers check a single result for both halves.
Result<IpcTable> write_and_read(const ArrowSchema& schema, std::vector<const ArrowArray*> batches, WriteOptions o) {
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  auto status = write_ipc(sink, schema, batches, o);
  if (!status.ok()) return std::move(status).error();
  // The local vector ends with this function while the table is returned from it. Moving the bytes
  // into shared ownership and passing the owner along lets them live on with the table.
  auto owner = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  Bytes input{*owner, owner};
  return o.format == IpcFormat::File ? read_ipc_file(input) : read_ipc_stream(input);
}

TEST_P(RoundTrip, EveryTypeWithNulls) {
  Batch b = make_batch(every_type());
  WriteOptions o;
  o.format = GetParam().format;
  o.compression = GetParam().compression;
  auto table = write_and_read(*b.schema.get(), {b.array.get()}, o);
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  EXPECT_EQ(describe(*table->schema.get()), describe(*b.schema.get()));
  // The comparison is made on rendered rows, so it covers the values and not how the buffers are
  // laid out.
  EXPECT_EQ(render(*table), render(*b.schema.get(), *b.array.get()));
  ASSERT_EQ(table->batches.size(), 1u);
}

TEST_P(RoundTrip, TextAsViewKeepsTheValues) {
  Batch b = make_batch(every_type());
  WriteOptions o;
  o.format = GetParam().format;
  o.compression = GetParam().compression;
  // The option concerns text columns: large_utf8 comes back with the view format vu, while binary
  // stays z. The rendered values must still equal those of the input, which was never converted.
  o.text_as_view = true;
  auto table = write_and_read(*b.schema.get(), {b.array.get()}, o);
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  const std::string formats = describe(*table->schema.get());
  EXPECT_NE(formats.find("utf8:vu "), std::string::npos) << formats;
  EXPECT_NE(formats.find("large_utf8:vu "), std::string::npos) << formats;
  EXPECT_NE(formats.find("binary:z "), std::string::npos) << formats;
  EXPECT_EQ(render(*table), render(*b.schema.get(), *b.array.get()));
}

TEST_P(RoundTrip, EmptyAndSeveralBatches) {
  Batch empty = make_batch(every_type());
  // The same columns cut to zero rows: the schema stays, the batch holds nothing.
  empty.array->length = 0;
  Batch full = make_batch(every_type());
  Batch again = make_batch(every_type());
  WriteOptions o;
  o.format = GetParam().format;
  o.compression = GetParam().compression;
  // The empty batch goes first, so the writer meets one without rows before it has seen any data.
  auto table = write_and_read(*full.schema.get(), {empty.array.get(), full.array.get(), again.array.get()}, o);
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  ASSERT_EQ(table->batches.size(), 3u);
  // A batch without rows is kept as a batch of its own and not dropped.
  EXPECT_EQ(table->batches[0]->length, 0);
  // The total is 0 + 4 + 4, as full and again are built from the same four rows.
  EXPECT_EQ(table->num_rows(), 8);
  auto expected = render(*full.schema.get(), *full.array.get());
  auto twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(render(*table), twice);
}

// Both formats run without compression, and each codec runs once, LZ4 with the file format and
// Zstandard with the stream. The names use underscores because gtest allows only letters, digits
// and underscores in them.
INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(Mode{"file", IpcFormat::File, Compression::None},
                                           Mode{"stream", IpcFormat::Stream, Compression::None},
                                           Mode{"file_lz4", IpcFormat::File, Compression::Lz4Frame},
                                           Mode{"stream_zstd", IpcFormat::Stream, Compression::Zstd}),
                         [](const auto& p) { return std::string(p.param.name); });

// C arrays may start at an offset, at any bit; what is written is the visible slice only.
TEST(RoundTripSlices, OffsetsOnColumnsAndOnTheBatch) {
  std::vector<std::optional<int32_t>> ints;
  std::vector<O> texts;
  for (int i = 0; i < 40; ++i) {
    // Numbers are null at multiples of 3 and texts at multiples of 4, so a column read at the
    // wrong offset shows up in both its values and its nulls.
    ints.push_back(i % 3 ? std::optional<int32_t>(i) : nullopt);
    texts.push_back(i % 4 ? O("text number " + std::to_string(i)) : nullopt);
  }
  Batch whole = make_batch({prim<int32_t>("i", ints).named("n"), strings("u", texts).named("t"),
                            list("+l", std::vector<std::optional<int64_t>>(40, 1), prim<int32_t>("i", ints)).named("l"),
                            bools(std::vector<std::optional<bool>>(40, true)).named("b")});
  Batch sliced =
      make_batch({prim<int32_t>("i", ints).named("n"), strings("u", texts).named("t"),
                  list("+l", std::vector<std::optional<int64_t>>(40, 1), prim<int32_t>("i", ints)).named("l"),
                  bools(std::vector<std::optional<bool>>(40, true)).named("b")});
  // The batch shows rows 3 to 32. Three is not a multiple of 8, so the visible part of the bitmaps
  // starts in the middle of a byte.
  sliced.array->offset = 3;
  sliced.array->length = 30;
  sliced.array->children[1]->offset = 2;  // the text column starts two rows further on
  // Two of the 40 texts are skipped, which leaves 38. The batch needs 3 + 30 = 33 of them, so the
  // slice stays within the column.
  sliced.array->children[1]->length = 38;
  auto table = write_and_read(*sliced.schema.get(), {sliced.array.get()}, {});
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  auto rows = render(*table);
  ASSERT_EQ(rows.size(), 30u);
  for (int r = 0; r < 30; ++r) {
    const int i = r + 3;
    // The batch offset moves every column by 3, and the text column's own offset adds 2 more. Row
    // 0 therefore has i = 3: n is null, t is "text number 5" and l is [null], a list that is
    // present but holds one null.
    std::string want = "{n: " + (i % 3 ? std::to_string(i) : "null") +
                       ", t: " + ((i + 2) % 4 ? "\"text number " + std::to_string(i + 2) + "\"" : "null") + ", l: [" +
                       (i % 3 ? std::to_string(i) : "null") + "], b: true}";
    EXPECT_EQ(rows[static_cast<size_t>(r)], want);
  }
}

TEST(RoundTripSchema, MetadataNamesAndFlagsSurvive) {
  Col id = prim<int32_t>("i", {1}).named("id");
  id.flags = 0;  // not nullable
  // The empty key is a real entry and has to survive along with its value.
  id.metadata = {{"unit", "m"}, {"", "empty key"}};
  Col e = dictionary(prim<int32_t>("i", {0}), strings("u", {"v"})).named("ordered");
  // The flag is added with |= so that the nullable flag stays set; both are checked after reading.
  e.flags |= ARROW_FLAG_DICTIONARY_ORDERED;
  Batch b = make_batch({std::move(id), std::move(e)});
  WriteOptions o;
  // Metadata of the whole schema is passed as a write option and comes back on the top-level
  // schema, apart from the metadata of the columns.
  o.schema_metadata = {{"origin", "velmor"}};
  auto table = write_and_read(*b.schema.get(), {b.array.get()}, o);
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  const ArrowSchema& s = *table->schema.get();
  auto top = metadata_of(s.metadata);
  EXPECT_EQ(top, (KeyValues{{"origin", "velmor"}}));
  EXPECT_EQ(s.children[0]->flags & ARROW_FLAG_NULLABLE, 0);
  EXPECT_EQ(metadata_of(s.children[0]->metadata), (KeyValues{{"unit", "m"}, {"", "empty key"}}));
  EXPECT_NE(s.children[1]->flags & ARROW_FLAG_DICTIONARY_ORDERED, 0);
  EXPECT_NE(s.children[1]->flags & ARROW_FLAG_NULLABLE, 0);
}

}  // namespace
}  // namespace velmor::arrow
