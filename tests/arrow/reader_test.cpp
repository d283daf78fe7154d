// Reading: the row limit, reading through a file descriptor, and dictionaries that change in a stream.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "arrow_testing.hpp"
#include "message_generated.h"

namespace velmor::arrow {
namespace {

using namespace testing;
namespace fb = velmor::arrow_fb;
using std::nullopt;

// Three batches of four rows: 0..3, 4..7, 8..11.
std::vector<uint8_t> twelve_rows(IpcFormat format) {
  // Each batch owns its columns. ptrs only borrows from them, so batches has to stay alive until
  // write_ipc has returned.
  std::vector<Batch> batches;
  std::vector<const ArrowArray*> ptrs;
  for (int b = 0; b < 3; ++b) {
    std::vector<std::optional<int32_t>> v;
    std::vector<std::optional<std::string>> s;
    for (int i = 0; i < 4; ++i) {
      v.push_back(b * 4 + i);
      // The third row of each batch has a null string, which puts nulls in rows 2, 6 and 10 of the
      // whole table.
      s.push_back(i == 2 ? std::nullopt : std::optional<std::string>("r" + std::to_string(b * 4 + i)));
    }
    batches.push_back(make_batch({prim<int32_t>("i", v).named("n"), strings("u", s).named("s")}));
  }
  for (auto& b : batches) ptrs.push_back(b.array.get());
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  WriteOptions o;
  o.format = format;
  // An ASSERT would not compile here, because fatal gtest assertions need a function that returns
  // void.
  EXPECT_TRUE(write_ipc(sink, *batches[0].schema.get(), ptrs, o).ok());
  return bytes;
}

// A row limit, with the rows and batches that must be left of the twelve rows once it is applied.
// An empty max_rows means no limit.
struct Limit {
  std::optional<uint64_t> max_rows;
  int64_t rows;
  size_t batches;
};

class RowLimit : public ::testing::TestWithParam<Limit> {};

TEST_P(RowLimit, KeepsTheFirstRowsAndAllColumns) {
  for (IpcFormat format : {IpcFormat::File, IpcFormat::Stream}) {
    auto bytes = twelve_rows(format);
    ReadOptions o;
    o.max_rows = GetParam().max_rows;
    // No owner is passed with the bytes. The vector is declared before r and so outlives the table
    // read from it.
    Bytes in{bytes, nullptr};
    auto r = format == IpcFormat::File ? read_ipc_file(in, o) : read_ipc_stream(in, o);
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    EXPECT_EQ(describe(*r->schema.get()), "n:i s:u");
    EXPECT_EQ(r->num_rows(), GetParam().rows);
    EXPECT_EQ(r->batches.size(), GetParam().batches);
    auto rows = render(*r);
    // This is fatal on a mismatch, because the loop below indexes rows up to the expected count.
    ASSERT_EQ(static_cast<int64_t>(rows.size()), GetParam().rows);
    for (int64_t i = 0; i < GetParam().rows; ++i) {
      const std::string s = i % 4 == 2 ? "null" : "\"r" + std::to_string(i) + "\"";
      EXPECT_EQ(rows[static_cast<size_t>(i)], "{n: " + std::to_string(i) + ", s: " + s + "}");
    }
    // The cut batch's columns report the null count of the rows kept.
    if (!r->batches.empty()) {
      const ArrowArray& last = *r->batches.back().get();
      EXPECT_EQ(last.children[1]->length, last.length);
      // The null sits at index 2 of a batch, so it counts only when at least three rows are kept.
      // A limit of 5 leaves one row in the last batch and a null count of 0; a limit of 4 keeps
      // the first batch whole, with a count of 1.
      EXPECT_EQ(last.children[1]->null_count, last.length > 2 ? 1 : 0);
    }
  }
}

// A limit of 4 ends exactly on a batch boundary and must not add an empty second batch, while 5
// cuts the second batch to one row. A limit of 0 leaves no batches but still the schema, and 100
// is more than there is, so all rows come back.
INSTANTIATE_TEST_SUITE_P(Cases, RowLimit,
                         ::testing::Values(Limit{nullopt, 12, 3}, Limit{0, 0, 0}, Limit{2, 2, 1}, Limit{4, 4, 1},
                                           Limit{5, 5, 2}, Limit{12, 12, 3}, Limit{100, 12, 3}));

TEST(Reader, ReadsThroughADescriptor) {
  auto bytes = twelve_rows(IpcFormat::File);
  // mkstemp writes the generated name over the X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char path[] = "/tmp/velmor-arrow-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ReadOptions o;
  o.max_rows = 6;
  // The write above left the descriptor at the end of the file, so the reader cannot rely on the
  // current position. The table is examined only after the descriptor is closed and the path
  // removed, so it must need neither.
  auto r = read_ipc_file(fd, o);
  ::close(fd);
  ::unlink(path);
  ASSERT_TRUE(r.ok()) << r.error().alternate();
  EXPECT_EQ(r->num_rows(), 6);
  EXPECT_EQ(render(*r)[5], "{n: 5, s: \"r5\"}");
  EXPECT_FALSE(read_ipc_file(-1).ok());
}

// Builds a batch with one dictionary column, "d". Every batch brings its own values, and a null
// index makes a null row.
Batch dict_batch(std::vector<std::optional<int32_t>> indices, std::vector<std::optional<std::string>> values) {
  return make_batch({dictionary(prim<int32_t>("i", indices), strings("u", values)).named("d")});
}

TEST(Reader, StreamReplacesAChangedDictionary) {
  Batch a = dict_batch({0, 1}, {"a", "b"});
  // Index 0 means "a" in the first batch and "c" here, so the reader has to switch dictionaries
  // between the two.
  Batch b = dict_batch({0, nullopt}, {"c"});
  const ArrowArray* batches[] = {a.array.get(), b.array.get()};
  auto bytes = write_ipc_stream(*a.schema.get(), batches);
  ASSERT_TRUE(bytes.ok());
  auto r = read_ipc_stream(Bytes{*bytes, nullptr});
  ASSERT_TRUE(r.ok()) << r.error().alternate();
  EXPECT_EQ(render(*r), (std::vector<std::string>{"{d: \"a\"}", "{d: \"b\"}", "{d: \"c\"}", "{d: null}"}));
  // A file cannot hold the replacement.
  std::vector<uint8_t> file;
  BytesSink sink(file);
  auto status = write_ipc(sink, *a.schema.get(), batches);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message(),
            "the dictionary of column 'd' changes between batches, which an IPC file cannot hold");
}

// Rewrites every dictionary batch after the first of a stream as a delta.
std::vector<uint8_t> as_deltas(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out;
  size_t at = 0;
  int dictionaries = 0;
  while (true) {
    uint32_t length;
    // A message starts with four marker bytes and then the metadata length. memcpy reads that
    // length without requiring the position to be aligned.
    std::memcpy(&length, in.data() + at + 4, 4);
    // A length of zero marks the end of the stream. The walk stops only here, so the input must be
    // a complete stream that ends with this marker.
    if (length == 0) break;
    const auto* m = fb::GetMessage(in.data() + at + 8);
    const size_t end = at + 8 + length + static_cast<size_t>(m->body_length());
    // The counter moves only on dictionary batches, because && skips the increment for other
    // messages. It does not tell dictionary ids apart, so the input should have a single
    // dictionary column.
    if (m->header_type() == fb::MessageHeader_DictionaryBatch && dictionaries++ > 0) {
      const auto* d = m->header_as_DictionaryBatch();
      flatbuffers::FlatBufferBuilder b;
      std::vector<fb::FieldNode> nodes;
      for (const fb::FieldNode* n : *d->data()->nodes()) nodes.push_back(*n);
      std::vector<fb::Buffer> buffers;
      for (const fb::Buffer* x : *d->data()->buffers()) buffers.push_back(*x);
      auto data = fb::CreateRecordBatch(b, d->data()->length(), b.CreateVectorOfStructs(nodes),
                                        b.CreateVectorOfStructs(buffers));
      // The last argument of CreateDictionaryBatch sets the delta flag. The body is copied
      // unchanged below, so its length and the buffer positions within it still hold.
      b.Finish(fb::CreateMessage(b, fb::MetadataVersion_V5, fb::MessageHeader_DictionaryBatch,
                                 fb::CreateDictionaryBatch(b, d->id(), data, true).Union(), m->body_length()));
      // Rounds the metadata size up to a multiple of 8, for example 204 to 208. The prefix must
      // give the padded size, since a reader finds the body at 8 plus that length.
      const uint32_t padded = static_cast<uint32_t>((b.GetSize() + 7) & ~7u);
      const uint32_t prefix[2] = {0xFFFFFFFF, padded};
      out.insert(out.end(), reinterpret_cast<const uint8_t*>(prefix), reinterpret_cast<const uint8_t*>(prefix) + 8);
      out.insert(out.end(), b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
      out.resize(out.size() + (padded - b.GetSize()), 0);
      out.insert(out.end(), in.begin() + static_cast<long>(at + 8 + length), in.begin() + static_cast<long>(end));
    } else {
      out.insert(out.end(), in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(end));
    }
    at = end;
  }
  // The loop stops in front of the end marker, which is copied over here.
  out.insert(out.end(), in.begin() + static_cast<long>(at), in.end());
  return out;
}

TEST(Reader, DeltaDictionariesAppend) {
  Batch a = dict_batch({0, 1}, {"a", "b"});
  Batch b = dict_batch({2, 0, nullopt}, {"c", nullopt});  // indices into the dictionary grown to a, b, c, null
  const ArrowArray* batches[] = {a.array.get(), b.array.get()};
  auto bytes = write_ipc_stream(*a.schema.get(), batches);
  ASSERT_TRUE(bytes.ok());
  auto r = read_ipc_stream(Bytes{as_deltas(*bytes), nullptr});
  ASSERT_TRUE(r.ok()) << r.error().alternate();
  // Index 2 lies past the second batch's own two values and finds "c" only after the append. The
  // last row is null because its index is null; the null entry at position 3 is not referred to.
  EXPECT_EQ(render(*r),
            (std::vector<std::string>{"{d: \"a\"}", "{d: \"b\"}", "{d: \"c\"}", "{d: \"a\"}", "{d: null}"}));
  EXPECT_EQ(r->batches[1]->children[0]->dictionary->length, 4);
  EXPECT_EQ(r->batches[1]->children[0]->dictionary->null_count, 1);
  // the first batch keeps the dictionary it was read with
  EXPECT_EQ(r->batches[0]->children[0]->dictionary->length, 2);
}

}  // namespace
}  // namespace velmor::arrow
