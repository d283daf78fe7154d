// Everything the writer writes, the reader reads back with the same values: every type, with nulls,
// sliced inputs, empty and several batches, both formats, all codecs and the string-view conversion.

#include <gtest/gtest.h>

#include "arrow/ipc.hpp"
#include "arrow_testing.hpp"

namespace velmor::arrow {
namespace {

using namespace testing;
using std::nullopt;
using O = std::optional<std::string>;

// Four rows of every type the module handles, nulls in most of them.
std::vector<Col> every_type() {
  std::vector<Col> c;
  c.push_back(nulls(4).named("null"));
  c.push_back(bools({true, nullopt, false, true}).named("bool"));
  c.push_back(prim<int8_t>("c", {-128, nullopt, 0, 127}).named("i8"));
  c.push_back(prim<uint8_t>("C", {0, 255, nullopt, 7}).named("u8"));
  c.push_back(prim<int16_t>("s", {-32768, 1, nullopt, 32767}).named("i16"));
  c.push_back(prim<uint16_t>("S", {65535, nullopt, 0, 1}).named("u16"));
  c.push_back(prim<int32_t>("i", {INT32_MIN, -1, nullopt, INT32_MAX}).named("i32"));
  c.push_back(prim<uint32_t>("I", {UINT32_MAX, nullopt, 2, 3}).named("u32"));
  c.push_back(prim<int64_t>("l", {INT64_MIN, nullopt, 0, INT64_MAX}).named("i64"));
  c.push_back(prim<uint64_t>("L", {UINT64_MAX, 1, nullopt, 0}).named("u64"));
  c.push_back(prim<uint16_t>("e", {0x3C00, 0xC000, nullopt, 0x7BFF}).named("f16"));
  c.push_back(prim<float>("f", {1.5f, nullopt, -0.0f, 3.25f}).named("f32"));
  c.push_back(prim<double>("g", {0.1, -2.5e300, nullopt, 42}).named("f64"));
  c.push_back(strings("u", {"a", nullopt, "", "héllo wörld, longer than twelve"}).named("utf8"));
  c.push_back(strings("U", {nullopt, "large", "", "ü"}).named("large_utf8"));
  c.push_back(strings("z", {std::string("\0\1", 2), nullopt, "", "bin"}).named("binary"));
  c.push_back(strings("Z", {"x", "", nullopt, "large binary"}).named("large_binary"));
  c.push_back(views("vu", {"short", "a string of more than twelve bytes", nullopt, "another long string here"})
                  .named("utf8_view"));
  c.push_back(views("vz", {nullopt, std::string("\xff\xfe", 2), "binary view that is long", ""}).named("binary_view"));
  c.push_back(fixed_binary(3, {"abc", nullopt, std::string("\0\0\1", 3), "xyz"}).named("fixed_binary"));
  c.push_back(prim<int32_t>("tdD", {0, 19000, nullopt, -1}).named("date32"));
  c.push_back(prim<int64_t>("tdm", {86400000, nullopt, 0, -86400000}).named("date64"));
  c.push_back(prim<int32_t>("tts", {0, 3600, nullopt, 86399}).named("time32s"));
  c.push_back(prim<int32_t>("ttm", {0, nullopt, 1, 86399999}).named("time32ms"));
  c.push_back(prim<int64_t>("ttu", {0, 1, nullopt, 86399999999}).named("time64us"));
  c.push_back(prim<int64_t>("ttn", {nullopt, 1, 2, 86399999999999}).named("time64ns"));
  c.push_back(prim<int64_t>("tss:", {0, nullopt, 1700000000, -1}).named("ts_s"));
  c.push_back(prim<int64_t>("tsm:UTC", {0, 1, nullopt, -1}).named("ts_ms_utc"));
  c.push_back(prim<int64_t>("tsu:Europe/Paris", {nullopt, 1, 2, 3}).named("ts_us_paris"));
  c.push_back(prim<int64_t>("tsn:", {1, 2, 3, nullopt}).named("ts_ns"));
  c.push_back(prim<int64_t>("tDs", {-5, nullopt, 0, 5}).named("dur_s"));
  c.push_back(prim<int64_t>("tDn", {nullopt, 1, 2, 3}).named("dur_ns"));
  c.push_back(prim<int32_t>("tiM", {12, nullopt, -1, 0}).named("interval_months"));
  c.push_back(prim<int64_t>("tiD", {int64_t{5} << 32 | 3, nullopt, 0, 1}).named("interval_day_time"));
  c.push_back(prim<__int128>("tin", {(__int128{7} << 64) | (2u << 0) | (uint64_t{1} << 32), nullopt, 0, 1})
                  .named("interval_mdn"));
  c.push_back(prim<__int128>("d:38,2", {12345, nullopt, -(__int128{1} << 100), 0}).named("decimal128"));
  c.push_back(list("+l", {2, nullopt, 0, 1}, prim<int32_t>("i", {1, nullopt, 3})).named("list"));
  c.push_back(list("+L", {1, 1, nullopt, 2}, strings("u", {"a", "b", nullopt, "dd"})).named("large_list"));
  c.push_back(fixed_list(2, {true, nullopt, true, true}, prim<int16_t>("s", {1, 2, 3, 4, nullopt, 6, 7, 8}))
                  .named("fixed_list"));
  {
    std::vector<Col> fields;
    fields.push_back(prim<int64_t>("l", {1, 2, nullopt, 4}).named("x"));
    fields.push_back(strings("u", {"p", "q", "r", nullopt}).named("y"));
    c.push_back(structure(std::move(fields), {true, true, nullopt, true}).named("struct"));
  }
  c.push_back(map({1, 0, nullopt, 2}, strings("u", {"k1", "k2", "k3"}), prim<int32_t>("i", {10, nullopt, 30}))
                  .named("map"));
  c.push_back(dictionary(prim<int8_t>("c", {1, nullopt, 0, 1}), strings("u", {"red", "green"})).named("dict"));
  c.push_back(list("+l", {1, 1, 0, nullopt},
                   list("+l", {2, nullopt}, prim<int64_t>("l", {5, 6})))
                  .named("list_of_lists"));
  return c;
}

struct Mode {
  const char* name;
  IpcFormat format;
  Compression compression;
};

class RoundTrip : public ::testing::TestWithParam<Mode> {};

Result<IpcTable> write_and_read(const ArrowSchema& schema, std::vector<const ArrowArray*> batches, WriteOptions o) {
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  auto status = write_ipc(sink, schema, batches, o);
  if (!status.ok()) return std::move(status).error();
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
  EXPECT_EQ(render(*table), render(*b.schema.get(), *b.array.get()));
  ASSERT_EQ(table->batches.size(), 1u);
}

TEST_P(RoundTrip, TextAsViewKeepsTheValues) {
  Batch b = make_batch(every_type());
  WriteOptions o;
  o.format = GetParam().format;
  o.compression = GetParam().compression;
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
  auto table = write_and_read(*full.schema.get(), {empty.array.get(), full.array.get(), again.array.get()}, o);
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  ASSERT_EQ(table->batches.size(), 3u);
  EXPECT_EQ(table->batches[0]->length, 0);
  EXPECT_EQ(table->num_rows(), 8);
  auto expected = render(*full.schema.get(), *full.array.get());
  auto twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(render(*table), twice);
}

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
    ints.push_back(i % 3 ? std::optional<int32_t>(i) : nullopt);
    texts.push_back(i % 4 ? O("text number " + std::to_string(i)) : nullopt);
  }
  Batch whole = make_batch({prim<int32_t>("i", ints).named("n"), strings("u", texts).named("t"),
                            list("+l", std::vector<std::optional<int64_t>>(40, 1), prim<int32_t>("i", ints)).named("l"),
                            bools(std::vector<std::optional<bool>>(40, true)).named("b")});
  Batch sliced = make_batch({prim<int32_t>("i", ints).named("n"), strings("u", texts).named("t"),
                             list("+l", std::vector<std::optional<int64_t>>(40, 1), prim<int32_t>("i", ints)).named("l"),
                             bools(std::vector<std::optional<bool>>(40, true)).named("b")});
  sliced.array->offset = 3;
  sliced.array->length = 30;
  sliced.array->children[1]->offset = 2;  // the text column starts two rows further on
  sliced.array->children[1]->length = 38;
  auto table = write_and_read(*sliced.schema.get(), {sliced.array.get()}, {});
  ASSERT_TRUE(table.ok()) << table.error().alternate();
  auto rows = render(*table);
  ASSERT_EQ(rows.size(), 30u);
  for (int r = 0; r < 30; ++r) {
    const int i = r + 3;
    std::string want = "{n: " + (i % 3 ? std::to_string(i) : "null") + ", t: " +
                       ((i + 2) % 4 ? "\"text number " + std::to_string(i + 2) + "\"" : "null") + ", l: [" +
                       (i % 3 ? std::to_string(i) : "null") + "], b: true}";
    EXPECT_EQ(rows[static_cast<size_t>(r)], want);
  }
}

TEST(RoundTripSchema, MetadataNamesAndFlagsSurvive) {
  Col id = prim<int32_t>("i", {1}).named("id");
  id.flags = 0;  // not nullable
  id.metadata = {{"unit", "m"}, {"", "empty key"}};
  Col e = dictionary(prim<int32_t>("i", {0}), strings("u", {"v"})).named("ordered");
  e.flags |= ARROW_FLAG_DICTIONARY_ORDERED;
  Batch b = make_batch({std::move(id), std::move(e)});
  WriteOptions o;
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
