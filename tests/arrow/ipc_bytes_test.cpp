// The bytes themselves: message framing, 8-byte alignment and padding, body layout, the file's magic and
// footer blocks.

#include <gtest/gtest.h>

#include <cstring>

#include "arrow_testing.hpp"
#include "file_generated.h"
#include "message_generated.h"

namespace velmor::arrow {
namespace {

using namespace testing;
namespace fb = velmor::arrow_fb;
using std::nullopt;

// Copies the bytes because the position need not be aligned for a direct read. There is no bounds
// check, so four bytes must exist at that position.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Where one message lies, as positions from the start of the whole buffer. start is the
// continuation marker, and metadata_length leaves out the 8 bytes of marker and length in front of
// the metadata.
struct Framed {
  size_t start, metadata_at, metadata_length, body_at;
  int64_t body_length;
  fb::MessageHeader type;
};

// Walks the encapsulated messages of a stream until the end-of-stream marker.
std::vector<Framed> walk(const std::vector<uint8_t>& b, size_t at) {
  // The start position must be that of a message: 0 in a stream, 8 in a file, after the padded
  // magic.
  std::vector<Framed> out;
  while (true) {
    EXPECT_EQ(u32(b, at), 0xFFFFFFFFu) << "at " << at;
    const uint32_t length = u32(b, at + 4);
    // A length of zero after the marker ends the stream; no metadata or body follows it.
    if (length == 0) break;
    // The prefix and the padded metadata together fill whole 8-byte units, so a message that
    // starts aligned has an aligned body.
    EXPECT_EQ((8 + length) % 8, 0u);
    const auto* m = fb::GetMessage(b.data() + at + 8);
    EXPECT_EQ(m->version(), fb::MetadataVersion_V5);
    Framed f{at, at + 8, length, at + 8 + length, m->body_length(), m->header_type()};
    EXPECT_EQ(f.body_length % 8, 0);
    out.push_back(f);
    // The body length includes the padding of its buffers, so this lands exactly on the next
    // marker.
    at = f.body_at + static_cast<size_t>(f.body_length);
  }
  return out;
}

// Three rows with one null: small enough to work out every byte of the body by hand.
Batch small_batch() { return make_batch({prim<int32_t>("i", {1, 2, nullopt}).named("a")}); }

TEST(IpcBytes, StreamFramingAndBody) {
  Batch b = small_batch();
  const ArrowArray* batches[] = {b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches);
  ASSERT_TRUE(bytes.ok());
  auto messages = walk(*bytes, 0);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].type, fb::MessageHeader_Schema);
  EXPECT_EQ(messages[0].body_length, 0);
  EXPECT_EQ(messages[1].type, fb::MessageHeader_RecordBatch);
  // The end-of-stream marker closes the stream.
  const size_t end = messages[1].body_at + static_cast<size_t>(messages[1].body_length);
  // The closing marker takes 8 bytes, the continuation value and a zero length, and nothing may
  // follow it.
  ASSERT_EQ(bytes->size(), end + 8);
  EXPECT_EQ(u32(*bytes, end), 0xFFFFFFFFu);
  EXPECT_EQ(u32(*bytes, end + 4), 0u);

  const auto* batch = fb::GetMessage(bytes->data() + messages[1].metadata_at)->header_as_RecordBatch();
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->length(), 3);
  // One node per column, as no column is nested, and two buffers for the integer column: validity,
  // then values.
  ASSERT_EQ(batch->nodes()->size(), 1u);
  EXPECT_EQ(batch->nodes()->Get(0)->length(), 3);
  EXPECT_EQ(batch->nodes()->Get(0)->null_count(), 1);
  ASSERT_EQ(batch->buffers()->size(), 2u);
  // validity: 1 byte at 0, padded to 8; values: 12 bytes at 8, padded to 16
  EXPECT_EQ(batch->buffers()->Get(0)->offset(), 0);
  // The recorded length is the real one without padding; the padding shows only in the offset of
  // the next buffer and in the body length.
  EXPECT_EQ(batch->buffers()->Get(0)->length(), 1);
  EXPECT_EQ(batch->buffers()->Get(1)->offset(), 8);
  EXPECT_EQ(batch->buffers()->Get(1)->length(), 12);
  ASSERT_EQ(messages[1].body_length, 24);
  const std::vector<uint8_t> body(bytes->begin() + static_cast<long>(messages[1].body_at),
                                  bytes->begin() + static_cast<long>(end));
  // 0x03 sets the bits of rows 0 and 1, and row 2 is null. The values follow as little-endian
  // 32-bit integers, with zero in the null slot and in the padding.
  const std::vector<uint8_t> want = {0x03, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(body, want);
}

TEST(IpcBytes, FileMagicFooterAndBlocks) {
  Batch b1 = small_batch(), b2 = small_batch();
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  const ArrowArray* batches[] = {b1.array.get(), b2.array.get()};
  ASSERT_TRUE(write_ipc(sink, *b1.schema.get(), batches).ok());
  // The least the parts at both ends need: 8 bytes of padded magic, 4 of footer length and 6 of
  // closing magic. The reads from the end below rely on it.
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("ARROW1\0\0", 8));
  EXPECT_EQ(std::string(bytes.end() - 6, bytes.end()), "ARROW1");
  int32_t footer_length;
  std::memcpy(&footer_length, bytes.data() + bytes.size() - 10, 4);
  // The file ends with the footer, its 4-byte length and the 6-byte magic, so the footer starts
  // its own length before the last 10 bytes.
  const size_t footer_at = bytes.size() - 10 - static_cast<size_t>(footer_length);
  EXPECT_EQ(footer_at % 8, 0u);
  auto messages = walk(bytes, 8);  // the stream format sits between magic and footer
  // The schema and the two record batches.
  ASSERT_EQ(messages.size(), 3u);
  // The 8 bytes between the last body and the footer are the end-of-stream marker.
  EXPECT_EQ(messages[2].body_at + static_cast<size_t>(messages[2].body_length) + 8, footer_at);

  // FlatBuffers accessors follow offsets without checking them, so the footer is verified before
  // anything is read from it.
  flatbuffers::Verifier verifier(bytes.data() + footer_at, static_cast<size_t>(footer_length));
  ASSERT_TRUE(fb::VerifyFooterBuffer(verifier));
  const auto* footer = fb::GetFooter(bytes.data() + footer_at);
  EXPECT_EQ(footer->version(), fb::MetadataVersion_V5);
  ASSERT_EQ(footer->schema()->fields()->size(), 1u);
  EXPECT_EQ(footer->schema()->fields()->Get(0)->name()->str(), "a");
  EXPECT_EQ(footer->schema()->fields()->Get(0)->type_type(), fb::Type_Int);
  ASSERT_EQ(footer->record_batches()->size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const fb::Block* block = footer->record_batches()->Get(static_cast<flatbuffers::uoffset_t>(i));
    // Message 0 is the schema, so block i describes message i + 1.
    const Framed& m = messages[static_cast<size_t>(i) + 1];
    EXPECT_EQ(block->offset(), static_cast<int64_t>(m.start));
    // A block counts the 8-byte prefix as part of the metadata, which Framed does not, hence the
    // addition.
    EXPECT_EQ(block->meta_data_length(), static_cast<int32_t>(8 + m.metadata_length));
    EXPECT_EQ(block->body_length(), m.body_length);
  }
  EXPECT_EQ(footer->dictionaries()->size(), 0u);
}

TEST(IpcBytes, DictionaryBatchPrecedesItsFirstUseAndIsListedInTheFooter) {
  Batch b = make_batch({dictionary(prim<int16_t>("s", {1, 0}), strings("u", {"x", "y"})).named("d")});
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  // The same batch twice, so the second one brings a dictionary the reader already has.
  const ArrowArray* batches[] = {b.array.get(), b.array.get()};
  ASSERT_TRUE(write_ipc(sink, *b.schema.get(), batches).ok());
  auto messages = walk(bytes, 8);
  // The unchanged dictionary is written once.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1].type, fb::MessageHeader_DictionaryBatch);
  EXPECT_EQ(messages[2].type, fb::MessageHeader_RecordBatch);
  EXPECT_EQ(messages[3].type, fb::MessageHeader_RecordBatch);
  int32_t footer_length;
  std::memcpy(&footer_length, bytes.data() + bytes.size() - 10, 4);
  const auto* footer = fb::GetFooter(bytes.data() + bytes.size() - 10 - footer_length);
  ASSERT_EQ(footer->dictionaries()->size(), 1u);
  // The block points at the dictionary message's marker, as the blocks of record batches do.
  EXPECT_EQ(footer->dictionaries()->Get(0)->offset(), static_cast<int64_t>(messages[1].start));
  const auto* field = footer->schema()->fields()->Get(0);
  ASSERT_NE(field->dictionary(), nullptr);
  // The field's own type is that of the dictionary's values; the index type, here 16 bits from
  // "s", is kept in the dictionary encoding.
  EXPECT_EQ(field->dictionary()->index_type()->bit_width(), 16);
  EXPECT_EQ(field->type_type(), fb::Type_Utf8);
}

TEST(IpcBytes, CompressedBuffersCarryTheirLength) {
  // A thousand equal 8-byte values: 8000 bytes that shrink to very little.
  std::vector<std::optional<int64_t>> values(1000, 7);
  Batch b = make_batch({prim<int64_t>("l", values).named("n")});
  WriteOptions o;
  o.format = IpcFormat::Stream;
  o.compression = Compression::Zstd;
  const ArrowArray* batches[] = {b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches, o);
  ASSERT_TRUE(bytes.ok());
  auto messages = walk(*bytes, 0);
  const auto* batch = fb::GetMessage(bytes->data() + messages[1].metadata_at)->header_as_RecordBatch();
  ASSERT_NE(batch->compression(), nullptr);
  EXPECT_EQ(batch->compression()->codec(), fb::CompressionType_Zstd);
  EXPECT_EQ(batch->buffers()->Get(0)->length(), 0);  // no nulls: no validity
  const auto* values_buffer = batch->buffers()->Get(1);
  // A compressed buffer begins with its uncompressed size as a 64-bit integer, and the compressed
  // frame starts after those 8 bytes.
  int64_t uncompressed;
  std::memcpy(&uncompressed, bytes->data() + messages[1].body_at + static_cast<size_t>(values_buffer->offset()), 8);
  EXPECT_EQ(uncompressed, 8000);
  // Far below 8000, so the values cannot have been stored uncompressed behind the length.
  EXPECT_LT(values_buffer->length(), 200);
  // the ZSTD frame magic follows the length
  EXPECT_EQ(u32(*bytes, messages[1].body_at + static_cast<size_t>(values_buffer->offset()) + 8), 0xFD2FB528u);
}

TEST(IpcBytes, FdSinkWritesTheSameBytes) {
  Batch b = small_batch();
  const ArrowArray* batches[] = {b.array.get()};
  std::vector<uint8_t> expected;
  BytesSink bytes(expected);
  ASSERT_TRUE(write_ipc(bytes, *b.schema.get(), batches).ok());
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  FdSink sink(fileno(f));
  ASSERT_TRUE(write_ipc(sink, *b.schema.get(), batches).ok());
  // One byte more than expected, so that output which is too long shows up as a difference instead
  // of being cut to the right size.
  std::vector<uint8_t> written(expected.size() + 1);
  // The sink wrote through the descriptor, which left the file position at the end; reading has to
  // start from the beginning.
  std::rewind(f);
  written.resize(std::fread(written.data(), 1, written.size(), f));
  std::fclose(f);
  EXPECT_EQ(written, expected);
}

TEST(IpcBytes, FdSinkReportsTheSystemError) {
  Batch b = small_batch();
  // No descriptor has the number -1, so the first write fails. The error already comes from open,
  // before any batch is given.
  FdSink sink(-1);
  auto writer = IpcWriter::open(sink, *b.schema.get());
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.error().message(), "Bad file descriptor");
}

}  // namespace
}  // namespace velmor::arrow
