// Damaged, truncated or foreign input gives a clear error, never a crash or a read out of bounds (these
// tests run under AddressSanitizer); data that only looks odd in null slots is accepted.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "arrow_testing.hpp"
#include "message_generated.h"
#include "support/case_printer.hpp"

namespace velmor::arrow {
namespace {

using velmor::testing_support::PrintTo;
using namespace testing;
namespace fb = velmor::arrow_fb;
using std::nullopt;

// Writes the columns as a single batch, as a file unless the options say otherwise. It expects
// success even for damaged columns, so that the refusal under test comes from the reader.
std::vector<uint8_t> write(std::vector<Col> columns, WriteOptions o = {}) {
  Batch b = make_batch(std::move(columns));
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  const ArrowArray* batches[] = {b.array.get()};
  auto status = write_ipc(sink, *b.schema.get(), batches, o);
  EXPECT_TRUE(status.ok()) << status.error().alternate();
  return bytes;
}

// Passes no owner with the bytes, so the caller's vector has to outlive any use of the table.
Result<IpcTable> read(const std::vector<uint8_t>& bytes, IpcFormat format, ReadOptions o = {}) {
  Bytes in{bytes, nullptr};
  return format == IpcFormat::File ? read_ipc_file(in, o) : read_ipc_stream(in, o);
}

// Gives a fixed text for a successful read, so a comparison with an expected message fails
// readably and never asks a good result for its error.
std::string error_of(const Result<IpcTable>& r) { return r.ok() ? "(no error)" : r.error().alternate(); }

// The true offsets are 0, 3, 5. With 0, 4, 2 each offset still lies within the 5 bytes of text, so
// only the order is wrong: row 1 would run from 4 back to 2.
Col bad_offsets() {
  Col c = strings("u", {"abc", "de"});
  int32_t o[] = {0, 4, 2};  // decreasing
  std::memcpy(c.buffers[1]->data(), o, sizeof o);
  return std::move(c).named("s");
}

// A long view holds its length, a 4-byte prefix, a buffer index at byte 8 and an offset at byte
// 12. The text must exceed 12 bytes, since a shorter one is stored inline and has no index to
// damage.
Col view_out_of_range() {
  Col c = views("vu", {"a string longer than twelve"});
  int32_t index = 7;
  std::memcpy(c.buffers[1]->data() + 8, &index, 4);
  return std::move(c).named("v");
}

// Moves the column in; a braced list would copy it.
std::vector<Col> one(Col c) {
  std::vector<Col> v;
  v.push_back(std::move(c));
  return v;
}

// A case of bad data. The columns come from a plain function, so they are built when the test runs
// and not while the table of cases is set up; expected is a part of the message, not all of it.
struct Damage {
  const char* name;
  std::vector<Col> (*columns)();
  const char* expected;
};

const Damage kDamaged[] = {
    {"decreasing_offsets", [] { return one(bad_offsets()); }, "the offsets of column 's' decrease"},
    {"dictionary_index_out_of_range",
     [] {
       std::vector<Col> c;
       // Row 0 is valid and row 1 is not, so the message has to name the right row and not just
       // the first.
       c.push_back(dictionary(prim<int32_t>("i", {0, 5}), strings("u", {"a", "b"})).named("d"));
       return c;
     },
     "column 'd' has index 5 at row 1, its dictionary holds 2 values"},
    {"negative_dictionary_index",
     [] {
       std::vector<Col> c;
       // A negative index passes a check for "less than the size" alone, so it needs a case of its
       // own.
       c.push_back(dictionary(prim<int8_t>("c", {-1}), strings("u", {"a"})).named("d"));
       return c;
     },
     "column 'd' has index -1 at row 0"},
    {"view_outside_its_data", [] { return one(view_out_of_range()); },
     "column 'v' has a view outside its data at row 0"},
    {"text_not_utf8",
     [] {
       std::vector<Col> c;
       c.push_back(strings("u", {"ok", "\xff\xfe"}).named("t"));
       return c;
     },
     "column 't' holds text that is not UTF-8 at row 1"},
    {"view_text_not_utf8",
     [] {
       std::vector<Col> c;
       // The byte c3 opens a two-byte sequence, but "(" cannot continue one. The text is longer
       // than 12 bytes, so the fault lies in the data buffer and not in the view itself.
       c.push_back(views("vu", {"fine", "\xc3(not a continuation, long)"}).named("t"));
       return c;
     },
     "column 't' holds text that is not UTF-8 at row 1"},
};

class DamagedContent : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedContent, IsRefusedWithTheColumnNamed) {
  auto bytes = write(GetParam().columns());
  auto r = read(bytes, IpcFormat::File);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().alternate().find(GetParam().expected), std::string::npos) << r.error().alternate();
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedContent, ::testing::ValuesIn(kDamaged),
                         [](const auto& p) { return std::string(p.param.name); });

// The counterpart of the text_not_utf8 case: the same kind of bytes is accepted once the check is
// turned off.
TEST(ReaderErrors, InvalidTextIsKeptWhenNotValidated) {
  auto bytes = write({strings("u", {"\xff"}).named("t")});
  ReadOptions o;
  o.validate_utf8 = false;
  EXPECT_TRUE(read(bytes, IpcFormat::File, o).ok());
}

TEST(ReaderErrors, GarbageInNullSlotsIsNeutralised) {
  Col d = dictionary(prim<int32_t>("i", {0, nullopt}), strings("u", {"a"})).named("d");
  int32_t wild = 1 << 30;
  std::memcpy(d.buffers[1]->data() + 4, &wild, 4);  // the null slot points far outside the dictionary
  Col v = views("vu", {nullopt, "x"}).named("v");
  // The four parts of a view: length 100, prefix 0, buffer 9, offset 1000. They overwrite row 0,
  // which is null, so none of them may be followed.
  int32_t bad[4] = {100, 0, 9, 1000};
  std::memcpy(v.buffers[1]->data(), bad, 16);
  auto bytes = write({std::move(d), std::move(v)});
  auto r = read(bytes, IpcFormat::File);
  ASSERT_TRUE(r.ok()) << r.error().alternate();
  EXPECT_EQ(render(*r), (std::vector<std::string>{"{d: \"a\", v: null}", "{d: null, v: \"x\"}"}));
  // the exported null slots point nowhere dangerous
  const ArrowArray& dict_column = *r->batches[0]->children[0];
  // The null slot comes back as 0, a valid index into the one-value dictionary, so a consumer that
  // ignores validity still stays inside it.
  EXPECT_EQ(static_cast<const int32_t*>(dict_column.buffers[1])[1], 0);
}

TEST(ReaderErrors, WrongKindOfInput) {
  auto file = write({prim<int32_t>("i", {1}).named("a")});
  WriteOptions stream_options;
  stream_options.format = IpcFormat::Stream;
  auto stream = write({prim<int32_t>("i", {1}).named("a")}, stream_options);
  const std::string csv = "a,b\n1,2\n3,4\n5,6\n7,8\n";
  // At 20 bytes the text is long enough to hold both magics and a footer length, so it is its
  // content that gets refused and not its size.
  const std::vector<uint8_t> text(csv.begin(), csv.end());
  EXPECT_EQ(error_of(read({}, IpcFormat::File)), "not an Arrow IPC file: the ARROW1 signature is missing");
  EXPECT_EQ(error_of(read(text, IpcFormat::File)), "not an Arrow IPC file: the ARROW1 signature is missing");
  // A stream given as a file gets a message of its own that tells the user what the input is,
  // instead of only a missing signature.
  EXPECT_EQ(error_of(read(stream, IpcFormat::File)),
            "not an Arrow IPC file: this is an Arrow IPC stream, which has no file footer");
  EXPECT_EQ(error_of(read({}, IpcFormat::Stream)), "not an Arrow IPC stream: it holds no schema");
  EXPECT_NE(error_of(read(text, IpcFormat::Stream)).find("damaged Arrow IPC data"), std::string::npos);
  // A file holds a stream after its magic, but the stream reader does not look for it.
  EXPECT_FALSE(read(file, IpcFormat::Stream).ok());
}

TEST(ReaderErrors, EveryTruncationOfAFileFails) {
  auto bytes = write({strings("u", {"abc", nullopt}).named("s"), prim<int64_t>("l", {1, 2}).named("n")});
  // Stops one short of the full size, as the whole file is valid. Each cut loses at least the last
  // byte of the closing magic.
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
    EXPECT_FALSE(read(cut, IpcFormat::File).ok()) << n;
  }
}

TEST(ReaderErrors, TruncatedStreamsFailOrEndAtAMessage) {
  WriteOptions o;
  o.format = IpcFormat::Stream;
  Batch b = make_batch({strings("u", {"abc", nullopt}).named("s")});
  const ArrowArray* batches[] = {b.array.get(), b.array.get()};
  auto bytes = write_ipc_stream(*b.schema.get(), batches, o);
  ASSERT_TRUE(bytes.ok());
  int complete = 0;
  for (size_t n = 0; n < bytes->size(); ++n) {
    std::vector<uint8_t> cut(bytes->begin(), bytes->begin() + static_cast<long>(n));
    auto r = read(cut, IpcFormat::Stream);
    if (r.ok()) {
      ++complete;
      // Two batches of two rows: a shortened stream may give fewer rows, but never more.
      EXPECT_LE(r->num_rows(), 4);
    }
  }
  // Only cuts between whole messages (after the schema, after each batch) read as a shorter stream.
  EXPECT_EQ(complete, 3);
}

// A schema nested far deeper than any real data, crafted directly in the metadata.
TEST(ReaderErrors, DeepNestingIsRefused) {
  flatbuffers::FlatBufferBuilder b;
  // FlatBuffers are built from the inside out: a child must be finished before the table that
  // refers to it, so the leaf comes first and each round wraps the field made before it.
  auto field = fb::CreateField(b, b.CreateString("leaf"), true, fb::Type_Int, fb::CreateInt(b, 32, true).Union());
  for (int i = 0; i < 200; ++i) {
    auto children = b.CreateVector(std::vector<flatbuffers::Offset<fb::Field>>{field});
    field = fb::CreateField(b, b.CreateString("l"), true, fb::Type_List, fb::CreateList(b).Union(), 0, children);
  }
  auto schema = fb::CreateSchema(b, fb::Endianness_Little, b.CreateVector(std::vector{field}));
  b.Finish(fb::CreateMessage(b, fb::MetadataVersion_V5, fb::MessageHeader_Schema, schema.Union()));
  std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF};
  // Rounds the size up to a multiple of 8, so 1001 becomes 1008. The resize below fills the
  // difference with zeros, as the length in the prefix includes the padding.
  const uint32_t size = static_cast<uint32_t>((b.GetSize() + 7) & ~7u);
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&size), reinterpret_cast<const uint8_t*>(&size) + 4);
  bytes.insert(bytes.end(), b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
  bytes.resize(8 + size, 0);
  auto r = read(bytes, IpcFormat::Stream);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().alternate().find("damaged Arrow IPC data"), std::string::npos) << r.error().alternate();
}

TEST(ReaderErrors, WriterRefusesDeepNestingToo) {
  // No rows at all: the depth lies in the schema alone, so the refusal cannot depend on data.
  Col c = prim<int32_t>("i", {});
  for (int i = 0; i < 100; ++i) c = list("+l", {}, std::move(c));
  Batch b = make_batch({std::move(c).named("deep")});
  std::vector<uint8_t> bytes;
  BytesSink sink(bytes);
  // The schema is checked on opening, so the error comes before any batch is handed over.
  auto w = IpcWriter::open(sink, *b.schema.get());
  ASSERT_FALSE(w.ok());
  EXPECT_EQ(w.error().alternate(), "cannot use the Arrow schema: schema is nested too deeply");
}

TEST(ReaderErrors, CompressedBatchesAreRefusedWhenNotAllowed) {
  for (Compression c : {Compression::Lz4Frame, Compression::Zstd}) {
    WriteOptions o;
    o.format = IpcFormat::Stream;
    o.compression = c;
    auto bytes = write({prim<int64_t>("l", {1, 2, 3}).named("n")}, o);
    ReadOptions strict;
    strict.allow_compression = false;
    // The schema message says nothing about compression; each batch declares its own. That is why
    // the error names batch 0.
    EXPECT_EQ(error_of(read(bytes, IpcFormat::Stream, strict)),
              "cannot read record batch 0: compressed Arrow IPC data is not accepted here");
    // The same bytes read well with default options, so the refusal above comes from the option
    // and not from the data.
    EXPECT_TRUE(read(bytes, IpcFormat::Stream).ok());
  }
  auto plain = write({prim<int64_t>("l", {1, 2, 3}).named("n")}, {IpcFormat::Stream});
  ReadOptions strict;
  strict.allow_compression = false;
  // The strict option must not reject uncompressed data.
  EXPECT_TRUE(read(plain, IpcFormat::Stream, strict).ok());
}

// Random damage to valid files and streams of every type: each read must end in a value or an error.
// VELMOR_FUZZ_ROUNDS raises the count for a longer run by hand.
TEST(ReaderErrors, RandomDamageNeverCrashes) {
  int rounds = 1500;
  // Text that atoi cannot read gives 0 rounds, and the check on ok at the end then fails instead
  // of passing without a single read.
  if (const char* env = std::getenv("VELMOR_FUZZ_ROUNDS")) rounds = std::atoi(env);
  // A fixed seed: the same rounds do the same damage on each run, so a failure can be repeated.
  std::mt19937_64 rng(20240601);
  // Six seeds, two formats by three codecs, used in turn by round number. They are built once,
  // since only the damage differs between rounds.
  std::vector<std::pair<std::vector<uint8_t>, IpcFormat>> seeds;
  for (IpcFormat format : {IpcFormat::File, IpcFormat::Stream}) {
    for (Compression c : {Compression::None, Compression::Lz4Frame, Compression::Zstd}) {
      WriteOptions o;
      o.format = format;
      o.compression = c;
      seeds.emplace_back(write({strings("u", {"abc", nullopt, "a longer piece of text"}).named("s"),
                                views("vu", {"v", "a view longer than twelve", nullopt}).named("v"),
                                list("+l", {1, nullopt, 2}, prim<int64_t>("l", {1, 2, 3})).named("l"),
                                dictionary(prim<int8_t>("c", {0, 1, nullopt}), strings("u", {"x", "y"})).named("d"),
                                structure({prim<double>("g", {1, 2, 3}).named("f")}, {true, nullopt, true}).named("st"),
                                bools({true, false, nullopt}).named("b")},
                               o),
                         format);
    }
  }
  int ok = 0;
  for (int round = 0; round < rounds; ++round) {
    // Takes a copy, so the damage of one round never carries over to the next use of that seed.
    auto [bytes, format] = seeds[static_cast<size_t>(round) % seeds.size()];
    // One to four changes. Few changes leave most of the structure intact, so many reads get past
    // the first checks and into the deeper ones.
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < flips; ++k) {
      const size_t at = rng() % bytes.size();
      // A single flipped bit, a random byte, or one of the extremes 0xFF and 0x00, which turn
      // lengths and offsets into huge, negative or zero values.
      switch (rng() % 3) {
        case 0: bytes[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: bytes[at] = static_cast<uint8_t>(rng()); break;
        default: bytes[at] = rng() % 2 ? 0xFF : 0x00; break;
      }
    }
    auto r = read(bytes, format);
    if (r.ok()) {
      ++ok;
      (void)render(*r);  // whatever was accepted must be safe to read
    }
  }
  // At least one damaged input must have been accepted; otherwise the rendering above would never
  // have run.
  EXPECT_GT(ok, 0);
}

}  // namespace
}  // namespace velmor::arrow
