// IPC messages, the stream and file layouts, and the sinks they go to.

#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "arrow/bits.hpp"
#include "arrow/compression.hpp"
#include "arrow/encode.hpp"
#include "arrow/ipc.hpp"

namespace velmor::arrow {

// Gathers the pieces into as few system calls as possible and repeats until all bytes are out. On
// an error, part of the data may already have been written.
Status FdSink::write(std::span<const std::span<const uint8_t>> pieces) {
  std::vector<iovec> iov;
  for (auto p : pieces)
    if (!p.empty()) iov.push_back({const_cast<uint8_t*>(p.data()), p.size()});
  size_t at = 0;
  while (at < iov.size()) {
    // writev refuses more than IOV_MAX entries, so longer lists go out in several rounds.
    int count = static_cast<int>(std::min<size_t>(iov.size() - at, IOV_MAX));
    ssize_t n = ::writev(fd_, iov.data() + at, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(std::strerror(errno));
    }
    // A short write may end inside a piece. With pieces of 8, 200 and 56 bytes and n = 100, the
    // first is done, 92 bytes of the second are skipped, and the next round starts with its other
    // 108.
    auto left = static_cast<size_t>(n);
    while (at < iov.size() && left >= iov[at].iov_len) left -= iov[at++].iov_len;
    if (left > 0) {
      iov[at].iov_base = static_cast<uint8_t*>(iov[at].iov_base) + left;
      iov[at].iov_len -= left;
    }
  }
  return ok_status();
}

Status BytesSink::write(std::span<const std::span<const uint8_t>> pieces) {
  for (auto p : pieces) out_.insert(out_.end(), p.begin(), p.end());
  return ok_status();
}

namespace {

// The two zeros pad the opening signature to 8 bytes, so that messages start aligned. The closing
// one is written without them.
constexpr uint8_t kMagic[8] = {'A', 'R', 'R', 'O', 'W', '1', 0, 0};
// Source of all padding; at most 7 bytes are taken at a time.
constexpr uint8_t kZeros[8] = {};
constexpr uint32_t kContinuation = 0xFFFFFFFF;

// Replaces every non-empty buffer by its compressed form: the uncompressed length, then the frame.
Status compress_body(Compression codec, EncodedBody& body) {
  for (Piece& p : body.buffers) {
    if (p.size == 0) continue;
    auto frame = compress(codec, {p.data, static_cast<size_t>(p.size)});
    if (!frame) return std::move(frame).error();
    // body.owned keeps the new bytes alive, as the piece only points to them.
    auto& out = body.owned.emplace_back(8 + frame->size());
    int64_t length = p.size;
    std::memcpy(out.data(), &length, 8);
    std::memcpy(out.data() + 8, frame->data(), frame->size());
    p = {out.data(), static_cast<int64_t>(out.size())};
  }
  return ok_status();
}

// input_ describes the arrays the caller passes and output_ the schema that is written; they
// differ where text goes out as views. start has to run once before any batch, and position_
// follows each byte written, because the file footer lists blocks by their offset.
class Writer final : public IpcWriter {
public:
  Writer(Sink& sink, Schema input, WriteOptions options)
      : sink_(sink), input_(std::move(input)), options_(std::move(options)) {
    output_.metadata = input_.metadata;
    // The extra metadata is appended after the schema's own; equal keys are not merged.
    output_.metadata.insert(output_.metadata.end(), options_.schema_metadata.begin(), options_.schema_metadata.end());
    for (const Field& f : input_.fields) output_.fields.push_back(output_field(f, options_.text_as_view));
  }

  // The schema message is not recorded as a block: the footer holds a schema of its own.
  Status start() {
    if (options_.format == IpcFormat::File) VELMOR_TRY(write_pieces({{kMagic, 8}}));
    flatbuffers::FlatBufferBuilder b;
    auto schema = build_schema(b, output_);
    b.Finish(fb::CreateMessage(b, fb::MetadataVersion_V5, fb::MessageHeader_Schema, schema.Union(), 0));
    return write_message(b, nullptr, nullptr);
  }

  // Encodes all columns first, collecting the dictionaries they use, then writes those
  // dictionaries and last the batch, so a reader knows each dictionary by the time it is needed. A
  // column that fails to encode leaves the output untouched.
  Status write_batch(const ArrowArray& batch) override {
    if (finished_) return Error("the IPC writer is finished");
    if (batch.n_children != static_cast<int64_t>(input_.fields.size()) || (batch.n_children > 0 && !batch.children))
      return Error::format("record batch has {} columns, the schema {}", batch.n_children, input_.fields.size());
    std::map<int64_t, DictionaryInput> dictionaries;
    BodyEncoder encoder(options_.text_as_view, &dictionaries);
    EncodedBody body;
    body.length = batch.length;
    for (size_t i = 0; i < input_.fields.size(); ++i) {
      const ArrowArray* column = batch.children[i];
      if (!column) return Error("record batch with a missing column");
      // The batch's offset counts on top of the column's own. With batch.offset 10, length 5 and
      // column->offset 2, the column needs 15 rows, and the encoder starts at 12 in its buffers.
      if (column->length < batch.offset + batch.length)
        return Error::format("column '{}' is shorter than its record batch", input_.fields[i].name);
      VELMOR_TRY(encoder.encode(input_.fields[i], *column, column->offset + batch.offset, batch.length, body));
    }
    for (auto& [id, dict] : dictionaries) VELMOR_TRY(write_dictionary(id, dict));
    return write_record_batch(body);
  }

  Status finish() override {
    if (finished_) return Error("the IPC writer is finished");
    // Set before writing, so after a failure neither finish nor write_batch can be tried again on
    // a half-written end.
    finished_ = true;
    // The marker with a metadata length of 0 ends the messages. A file gets it too, in front of
    // its footer.
    const uint32_t eos[2] = {kContinuation, 0};
    VELMOR_TRY(write_pieces({{reinterpret_cast<const uint8_t*>(eos), 8}}));
    if (options_.format == IpcFormat::Stream) return ok_status();
    flatbuffers::FlatBufferBuilder b;
    auto schema = build_schema(b, output_);
    auto dicts = b.CreateVectorOfStructs(dictionary_blocks_);
    auto batches = b.CreateVectorOfStructs(batches_);
    b.Finish(fb::CreateFooter(b, fb::MetadataVersion_V5, schema, dicts, batches));
    // The length stands behind the footer because a reader starts at the end: the last 10 bytes
    // give it the size and the signature, and from these the footer's start.
    const int32_t size = static_cast<int32_t>(b.GetSize());
    return write_pieces(
        {{b.GetBufferPointer(), b.GetSize()}, {reinterpret_cast<const uint8_t*>(&size), 4}, {kMagic, 6}});
  }

private:
  Status write_pieces(std::vector<std::span<const uint8_t>> pieces) {
    for (auto p : pieces) position_ += static_cast<int64_t>(p.size());
    return sink_.write(pieces);
  }

  // The encapsulated message: continuation marker, padded metadata length, metadata, padding, body.
  Status write_message(flatbuffers::FlatBufferBuilder& b, const EncodedBody* body, std::vector<fb::Block>* blocks) {
    const int64_t start = position_;
    const int64_t meta = static_cast<int64_t>(b.GetSize());
    const int64_t padded = pad8(8 + meta) - 8;
    const uint32_t prefix[2] = {kContinuation, static_cast<uint32_t>(padded)};
    std::vector<std::span<const uint8_t>> pieces{{reinterpret_cast<const uint8_t*>(prefix), 8},
                                                 {b.GetBufferPointer(), b.GetSize()},
                                                 {kZeros, static_cast<size_t>(padded - meta)}};
    int64_t body_length = 0;
    if (body) {
      // Order and padding must match build_batch, which computed the buffer offsets from the same
      // pieces.
      for (const Piece& p : body->buffers) {
        pieces.push_back({p.data, static_cast<size_t>(p.size)});
        pieces.push_back({kZeros, static_cast<size_t>(pad8(p.size) - p.size)});
        body_length += pad8(p.size);
      }
    }
    VELMOR_TRY(write_pieces(std::move(pieces)));
    // The block's metadata length includes the 8-byte prefix, unlike the length in the prefix
    // itself.
    if (blocks) blocks->emplace_back(start, static_cast<int32_t>(8 + padded), body_length);
    return ok_status();
  }

  // Offsets count from the start of the body. Buffers of 5 and 16 bytes are listed at 0 and 8: the
  // size is the real one, while the position moves on by the padded one.
  flatbuffers::Offset<fb::RecordBatch> build_batch(flatbuffers::FlatBufferBuilder& b, const EncodedBody& body) {
    std::vector<fb::Buffer> buffers;
    int64_t at = 0;
    for (const Piece& p : body.buffers) {
      buffers.emplace_back(at, p.size);
      at += pad8(p.size);
    }
    // A flatbuffers table cannot be started while another object is being built, so the vectors
    // and the compression table are finished before CreateRecordBatch.
    auto nodes = b.CreateVectorOfStructs(body.nodes);
    auto bufs = b.CreateVectorOfStructs(buffers);
    // An offset left unset leaves the field out of the table, which readers take as no
    // compression; the same goes for `variadic`.
    flatbuffers::Offset<fb::BodyCompression> compression;
    if (options_.compression != Compression::None) {
      auto codec =
          options_.compression == Compression::Lz4Frame ? fb::CompressionType_Lz4Frame : fb::CompressionType_Zstd;
      compression = fb::CreateBodyCompression(b, codec);
    }
    flatbuffers::Offset<flatbuffers::Vector<int64_t>> variadic;
    if (!body.variadic_counts.empty()) variadic = b.CreateVector(body.variadic_counts);
    return fb::CreateRecordBatch(b, body.length, nodes, bufs, compression, variadic);
  }

  // Stated in the message's metadata, by which a stream reader finds the next message, so it must
  // equal the bytes that write_message puts out for the body.
  int64_t body_length(const EncodedBody& body) {
    int64_t n = 0;
    for (const Piece& p : body.buffers) n += pad8(p.size);
    return n;
  }

  Status write_record_batch(EncodedBody& body) {
    if (options_.compression != Compression::None) VELMOR_TRY(compress_body(options_.compression, body));
    flatbuffers::FlatBufferBuilder b;
    auto batch = build_batch(b, body);
    b.Finish(
        fb::CreateMessage(b, fb::MetadataVersion_V5, fb::MessageHeader_RecordBatch, batch.Union(), body_length(body)));
    return write_message(b, &body, &batches_);
  }

  // A dictionary goes out before the first batch that uses it and again whenever it changes: a replacement
  // in a stream; a file may not replace one, so there a changed dictionary is refused.
  Status write_dictionary(int64_t id, const DictionaryInput& dict) {
    // Without its dictionary the field describes the values themselves, which are encoded as a
    // plain column.
    Field values = *dict.values;
    values.dictionary.reset();
    const ArrowArray& a = *dict.array;
    EncodedBody body;
    body.length = a.length;
    BodyEncoder encoder(options_.text_as_view, nullptr);
    VELMOR_TRY(encoder.encode(values, a, a.offset, a.length, body));
    if (options_.compression != Compression::None) VELMOR_TRY(compress_body(options_.compression, body));
    flatbuffers::FlatBufferBuilder b;
    auto data = build_batch(b, body);
    // The last argument says that this is not a delta: a changed dictionary is sent again in full.
    auto header = fb::CreateDictionaryBatch(b, id, data, false);
    b.Finish(fb::CreateMessage(b, fb::MetadataVersion_V5, fb::MessageHeader_DictionaryBatch, header.Union(),
                               body_length(body)));
    // The metadata and the buffers as they would be written serve as the key for comparison.
    // Padding can be left out, since the metadata already fixes all sizes. One such copy per
    // dictionary stays in memory until the writer is destroyed.
    std::vector<uint8_t> bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    for (const Piece& p : body.buffers) bytes.insert(bytes.end(), p.data, p.data + p.size);
    auto last = written_dictionaries_.find(id);
    if (last != written_dictionaries_.end()) {
      // Unchanged since the last time, so nothing is written and readers keep using the one they
      // have.
      if (last->second == bytes) return ok_status();
      if (options_.format == IpcFormat::File)
        return Error::format("the dictionary of column '{}' changes between batches, which an IPC file cannot hold",
                             dict.values->name);
    }
    written_dictionaries_[id] = std::move(bytes);
    return write_message(b, &body, &dictionary_blocks_);
  }

  Sink& sink_;
  Schema input_;
  Schema output_;
  WriteOptions options_;
  int64_t position_ = 0;
  bool finished_ = false;
  std::vector<fb::Block> dictionary_blocks_;
  std::vector<fb::Block> batches_;
  std::map<int64_t, std::vector<uint8_t>> written_dictionaries_;
};

// Numbers the dictionaries parent before child, replacing the ids they had. If column a, a child
// of b, and column c have dictionaries, they get 0, 1 and 2. `next` is shared through the
// recursion, so no id is given twice.
void assign_dictionary_ids(std::vector<Field>& fields, int64_t& next) {
  for (Field& f : fields) {
    if (f.dictionary) f.dictionary->id = next++;
    assign_dictionary_ids(f.children, next);
  }
}

}  // namespace

Result<std::unique_ptr<IpcWriter>> IpcWriter::open(Sink& sink, const ArrowSchema& schema, WriteOptions options) {
  auto parsed = schema_from_c(schema);
  if (!parsed) return std::move(parsed).error();
  int64_t next = 0;
  // Must come before the Writer is made, because it derives its output schema from these fields.
  assign_dictionary_ids(parsed->fields, next);
  auto writer = std::make_unique<Writer>(sink, std::move(*parsed), std::move(options));
  // The schema, and in a file the signature, is written here already, so an opened writer is ready
  // for batches. The writer keeps a reference to `sink`, which must outlive it.
  VELMOR_TRY(writer->start());
  return std::unique_ptr<IpcWriter>(std::move(writer));
}

// With no batches the result is still complete and holds just the schema. After an error finish is
// not called, so the sink is left with an incomplete output.
Status write_ipc(Sink& sink, const ArrowSchema& schema, std::span<const ArrowArray* const> batches,
                 WriteOptions options) {
  auto writer = IpcWriter::open(sink, schema, std::move(options));
  if (!writer) return std::move(writer).error();
  for (const ArrowArray* batch : batches) VELMOR_TRY((*writer)->write_batch(*batch));
  return (*writer)->finish();
}

Result<std::vector<uint8_t>> write_ipc_stream(const ArrowSchema& schema, std::span<const ArrowArray* const> batches,
                                              WriteOptions options) {
  std::vector<uint8_t> out;
  BytesSink sink(out);
  // Overrides whatever format the caller's options asked for.
  options.format = IpcFormat::Stream;
  VELMOR_TRY(write_ipc(sink, schema, batches, std::move(options)));
  return out;
}

}  // namespace velmor::arrow
