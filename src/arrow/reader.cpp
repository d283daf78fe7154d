// The IPC stream and file layouts: encapsulated messages, the footer, dictionaries and the row limit.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "arrow/bits.hpp"
#include "arrow/decode.hpp"
#include "arrow/ipc.hpp"

namespace velmor::arrow {

namespace {

// The signature at both ends of a file; read_file compares 6 bytes at the start and the last 6.
constexpr uint8_t kMagic[6] = {'A', 'R', 'R', 'O', 'W', '1'};
// Read as a signed length this would be -1, so it cannot be mistaken for a real metadata length.
constexpr uint32_t kContinuation = 0xFFFFFFFF;

// Random access to the input: memory (sliced without copying) or a file descriptor (pread per message).
class Source {
public:
  virtual ~Source() = default;
  virtual int64_t size() const = 0;
  // Bytes [offset, offset + length), which the caller has checked to lie inside size().
  virtual Result<Buf> read(int64_t offset, int64_t length) = 0;
};

// Every Buf handed out shares owner_, so slices stay valid after this source, a local of the read
// functions, is gone.
class MemorySource final : public Source {
public:
  explicit MemorySource(Bytes input) : bytes_(input.data), owner_(std::move(input.owner)) {
    // Bytes without an owner may vanish once the caller returns, so they are copied. bytes_ must
    // be repointed before copy is moved into owner_, because the move leaves copy null.
    if (!owner_) {
      auto copy = std::shared_ptr<uint8_t[]>(new uint8_t[std::max<size_t>(bytes_.size(), 1)]);
      if (!bytes_.empty()) std::memcpy(copy.get(), bytes_.data(), bytes_.size());
      bytes_ = {copy.get(), bytes_.size()};
      owner_ = std::move(copy);
    }
  }
  int64_t size() const override { return static_cast<int64_t>(bytes_.size()); }
  Result<Buf> read(int64_t offset, int64_t length) override { return Buf{bytes_.data() + offset, length, owner_}; }

private:
  std::span<const uint8_t> bytes_;
  std::shared_ptr<const void> owner_;
};

// Reads by absolute position with pread, so the descriptor's own file position does not move. The
// descriptor is borrowed: it is not closed here and must stay open while reading lasts.
class FdSource final : public Source {
public:
  FdSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  int64_t size() const override { return size_; }
  Result<Buf> read(int64_t offset, int64_t length) override {
    // At least one byte is allocated, so that an empty read still has storage behind its pointer.
    auto mem = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(std::max<int64_t>(length, 1))]);
    int64_t done = 0;
    // pread may deliver less than asked, so the loop goes on from `done` until the range is full.
    // An interrupted call is repeated.
    while (done < length) {
      ssize_t n = ::pread(fd_, mem.get() + done, static_cast<size_t>(length - done), offset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error(std::strerror(errno));
      // The range lay inside the size taken at the start, so an early end means that the file has
      // shrunk since.
      if (n == 0) return Error("the file ended early (was it changed while being read?)");
      done += n;
    }
    return Buf{mem.get(), length, mem};
  }

private:
  int fd_;
  int64_t size_;
};

// `message` points into the heap storage of `metadata`. Moving or copying a Message shares that
// storage, so the pointer stays valid as long as one of them lives.
struct Message {
  std::shared_ptr<std::vector<uint8_t>> metadata;  // an aligned copy: flatbuffers reads scalars in place
  const fb::Message* message = nullptr;
  Buf body;
};

Error damaged(std::string what) { return Error("damaged Arrow IPC data").caused_by(std::move(what)); }

// Checks and copies one flatbuffers Message.
Result<Message> parse_message(const uint8_t* p, int64_t length, Buf body) {
  Message m;
  m.metadata = std::make_shared<std::vector<uint8_t>>(p, p + length);
  flatbuffers::Verifier::Options opts;
  // Limits how deep the verifier follows nested tables. It is tied to kMaxDepth in place of the
  // library's default, since a schema nests one table per level of child fields.
  opts.max_depth = 2 * kMaxDepth + 16;
  flatbuffers::Verifier verifier(m.metadata->data(), m.metadata->size(), opts);
  if (!fb::VerifyMessageBuffer(verifier)) return damaged("a message's metadata is malformed");
  m.message = fb::GetMessage(m.metadata->data());
  if (m.message->version() < fb::MetadataVersion_V4)
    return Error("the Arrow IPC data was written by a too old Arrow version (before 0.15)");
  if (m.message->body_length() < 0 || m.message->body_length() > body.size)
    return damaged("a message's body reaches beyond the data");
  body.size = m.message->body_length();
  m.body = std::move(body);
  return m;
}

// Reads the prefix of an encapsulated message at `at`: the optional continuation marker and the metadata
// length. Returns the prefix size and the length; a length of 0 is the end-of-stream marker.
Result<std::pair<int64_t, int64_t>> message_prefix(const uint8_t* p, int64_t available) {
  if (available < 4) return damaged("the data ends inside a message header");
  uint32_t first = load<uint32_t>(p);
  int64_t prefix = 4;
  int32_t length = static_cast<int32_t>(first);
  if (first == kContinuation) {
    if (available < 8) return damaged("the data ends inside a message header");
    length = load<int32_t>(p + 4);
    prefix = 8;
  }
  // The subtraction cannot go below zero, since `available` was checked against the prefix size
  // above. A negative length is refused before callers add it to a position.
  if (length < 0 || length > available - prefix) return damaged("a message's metadata reaches beyond the data");
  return std::pair<int64_t, int64_t>{prefix, length};
}

// Serves one read: read_stream or read_file sets the schema first, passes messages to handle,
// which gathers decoded batches, and ends with finish. The schema must come first because batches
// and dictionaries are decoded by its fields.
class Reader {
public:
  Reader(Source& source, ReadOptions options) : source_(source), options_(std::move(options)) {}

  Result<IpcTable> read_stream() {
    // For a memory source this is a slice of the whole input, not a copy, and the message bodies
    // below are slices of it in turn.
    auto all = source_.read(0, source_.size());
    if (!all) return std::move(all).error();
    const Buf& in = *all;
    int64_t pos = 0;
    bool have_schema = false;
    // Running out of data exactly between two messages ends the stream just as the end marker
    // does. Bytes after a marker are ignored.
    while (pos < in.size) {
      auto prefix = message_prefix(in.data + pos, in.size - pos);
      if (!prefix) return std::move(prefix).error();
      auto [skip, length] = *prefix;
      if (length == 0) break;
      const int64_t body_at = pos + skip + length;
      // The body's true length is known only from the metadata, so everything that is left is
      // offered and parse_message cuts it down.
      Buf body{in.data + body_at, in.size - body_at, in.owner};
      auto m = parse_message(in.data + pos + skip, length, body);
      if (!m) return std::move(m).error();
      // Must use the trimmed size: the next message starts right after this body.
      pos = body_at + m->body.size;
      if (!have_schema) {
        if (m->message->header_type() != fb::MessageHeader_Schema)
          return Error("not an Arrow IPC stream: it does not start with a schema");
        VELMOR_TRY(set_schema(m->message->header_as_Schema()));
        have_schema = true;
        continue;
      }
      auto more = handle(*m, false);
      if (!more) return std::move(more).error();
      if (!*more) break;
    }
    if (!have_schema) return Error("not an Arrow IPC stream: it holds no schema");
    return finish();
  }

  Result<IpcTable> read_file() {
    const int64_t size = source_.size();
    // The smallest size that passes: 8 bytes for the padded signature in front, 4 for the footer
    // length and 6 for the closing signature. It also keeps the two reads below inside the source.
    if (size < 18) return not_a_file();
    auto head = source_.read(0, 6);
    // If the first read failed, its error is carried over into `tail`, so one check covers both.
    auto tail = head ? source_.read(size - 10, 10) : head;
    if (!tail) return std::move(tail).error();
    if (std::memcmp(head->data, kMagic, 6) != 0 || std::memcmp(tail->data + 4, kMagic, 6) != 0) return not_a_file();
    const int32_t footer_length = load<int32_t>(tail->data);
    // For a file of 1000 bytes and a footer of 200, the footer starts at 790. The limit of size -
    // 18 keeps footer_at at 8 or above, behind the opening signature.
    if (footer_length <= 0 || footer_length > size - 18) return damaged("the file's footer length is out of range");
    const int64_t footer_at = size - 10 - footer_length;
    auto footer_bytes = source_.read(footer_at, footer_length);
    if (!footer_bytes) return std::move(footer_bytes).error();
    // flatbuffers reads scalars in place, and the footer may start at an unaligned address, hence
    // the copy. `footer` and its block lists point into it, so it has to live until the last block
    // is read.
    std::vector<uint8_t> footer_copy(footer_bytes->data, footer_bytes->data + footer_length);
    flatbuffers::Verifier::Options opts;
    opts.max_depth = 2 * kMaxDepth + 16;
    flatbuffers::Verifier verifier(footer_copy.data(), footer_copy.size(), opts);
    if (!fb::VerifyFooterBuffer(verifier)) return damaged("the file's footer is malformed");
    const fb::Footer* footer = fb::GetFooter(footer_copy.data());
    // Checked before the loops, which read the 8-byte members of each block in place.
    if (!elements_aligned(footer->dictionaries()) || !elements_aligned(footer->record_batches()))
      return damaged("the file's footer is misaligned");
    VELMOR_TRY(set_schema(footer->schema()));
    // The dictionaries are applied before any record batch, since decoding a batch looks them up.
    // Deltas are joined here too, so batches of a file see the final dictionaries.
    if (footer->dictionaries()) {
      for (const fb::Block* block : *footer->dictionaries()) {
        auto m = read_block(*block, footer_at);
        if (!m) return std::move(m).error();
        if (m->message->header_type() != fb::MessageHeader_DictionaryBatch)
          return damaged("a dictionary block holds another kind of message");
        VELMOR_TRY(handle(*m, true));
      }
    }
    if (footer->record_batches()) {
      for (const fb::Block* block : *footer->record_batches()) {
        // Once the row limit is reached, the remaining blocks are not even read from the source.
        if (done()) break;
        auto m = read_block(*block, footer_at);
        if (!m) return std::move(m).error();
        if (m->message->header_type() != fb::MessageHeader_RecordBatch)
          return damaged("a record batch block holds another kind of message");
        VELMOR_TRY(handle(*m, true));
      }
    }
    return finish();
  }

private:
  // Tells a stream passed as a file apart by the continuation marker at its start. Inputs shorter
  // than 4 bytes, or ones that cannot be read, get the general message.
  Error not_a_file() {
    auto head = source_.read(0, std::min<int64_t>(source_.size(), 4));
    if (head && head->size == 4 && load<uint32_t>(head->data) == kContinuation)
      return Error("not an Arrow IPC file").caused_by("this is an Arrow IPC stream, which has no file footer");
    return Error("not an Arrow IPC file").caused_by("the ARROW1 signature is missing");
  }

  // `limit` is the start of the footer, which no block may reach into. A block at 8 with 136 bytes
  // of metadata and 64 of body ends at 208, so it needs a limit of at least 208.
  Result<Message> read_block(const fb::Block& block, int64_t limit) {
    // The sums are checked because the numbers come from the input and could overflow; an empty
    // `end` counts as out of range below.
    auto end = checked_add(block.offset(), block.meta_data_length());
    if (end) end = checked_add(*end, block.body_length());
    if (block.offset() < 8 || block.meta_data_length() <= 0 || block.body_length() < 0 || !end || *end > limit)
      return damaged("a block of the file's footer lies outside the file");
    // Metadata and body come in with one read, and the body below shares the ownership of those
    // bytes.
    auto bytes = source_.read(block.offset(), *end - block.offset());
    if (!bytes) return std::move(bytes).error();
    auto prefix = message_prefix(bytes->data, block.meta_data_length());
    if (!prefix) return std::move(prefix).error();
    auto [skip, length] = *prefix;
    if (length == 0) return damaged("a block of the file's footer holds no message");
    // The body starts where the footer's block says the metadata ends, even if the prefix states a
    // shorter length.
    Buf body{bytes->data + block.meta_data_length(), block.body_length(), bytes->owner};
    return parse_message(bytes->data + skip, length, std::move(body));
  }

  // Registers, at any nesting depth, the field by which each dictionary's values are decoded: the
  // column's field without its dictionary, so that the values are read as plain data. If several
  // columns share an id, the first one's field is kept.
  void collect_dictionaries(const std::vector<Field>& fields) {
    for (const Field& f : fields) {
      if (f.dictionary) {
        Field values = f;
        values.dictionary.reset();
        dictionary_fields_.emplace(f.dictionary->id, std::move(values));
      }
      collect_dictionaries(f.children);
    }
  }

  Status set_schema(const fb::Schema* schema) {
    auto s = schema_from_fb(schema);
    if (!s) return std::move(s).error().context("cannot read the Arrow schema");
    schema_ = std::move(*s);
    collect_dictionaries(schema_.fields);
    return ok_status();
  }

  // Without a limit this stays false; with a limit of 0 it is true before the first batch, so only
  // the schema and dictionaries are read.
  bool done() const { return options_.max_rows && rows_ >= *options_.max_rows; }

  // Returns false once the row limit is reached.
  Result<bool> handle(const Message& m, bool in_file) {
    switch (m.message->header_type()) {
      case fb::MessageHeader_DictionaryBatch: VELMOR_TRY(apply_dictionary(m, in_file)); return true;
      case fb::MessageHeader_RecordBatch: {
        // Also guards the subtraction below, which is unsigned and relies on rows_ being less than
        // the limit.
        if (done()) return false;
        if (!m.message->header_as_RecordBatch()) return damaged("a record batch message without its header");
        BatchInput input{m.message->header_as_RecordBatch(), m.body, &options_, &dictionaries_};
        auto batch = decode_batch(schema_.fields, input);
        if (!batch)
          return std::move(batch).error().context(fmt::format("cannot read record batch {}", batches_.size()));
        // With a limit of 100 and batches of 60 rows, the first keeps 60 and the second 40. The
        // batch is stored whole, and finish exports just `keep` rows of it.
        int64_t keep = batch->length;
        if (options_.max_rows) keep = static_cast<int64_t>(std::min<uint64_t>(keep, *options_.max_rows - rows_));
        rows_ += static_cast<uint64_t>(keep);
        batches_.emplace_back(std::move(*batch), keep);
        return !done();
      }
      case fb::MessageHeader_Schema: return damaged("a second schema follows the first");
      default: return Error("Arrow tensors are not supported");
    }
  }

  // Decodes a dictionary as a batch of one column and stores it under its id. A new id is simply
  // added; for a known id, a delta is joined to the stored values, and a full dictionary replaces
  // them in a stream but is an error in a file.
  Status apply_dictionary(const Message& m, bool in_file) {
    const fb::DictionaryBatch* d = m.message->header_as_DictionaryBatch();
    if (!d || !d->data()) return damaged("a dictionary batch without data");
    auto field = dictionary_fields_.find(d->id());
    if (field == dictionary_fields_.end())
      return damaged(fmt::format("a dictionary batch for id {}, which no column uses", d->id()));
    // The dictionaries read so far are passed along, so one whose values use another needs that
    // other one to come earlier.
    BatchInput input{d->data(), m.body, &options_, &dictionaries_};
    auto decoded = decode_batch({field->second}, input);
    if (!decoded) return std::move(decoded).error().context("cannot read a dictionary");
    ArrayPtr values = decoded->columns[0];
    auto existing = dictionaries_.find(d->id());
    if (existing != dictionaries_.end()) {
      if (d->is_delta()) {
        auto joined = concat_dictionary(field->second, existing->second, values);
        if (!joined) return std::move(joined).error();
        values = std::move(*joined);
      } else if (in_file) {
        return damaged(fmt::format("the file replaces dictionary {}, which files may not", d->id()));
      }
    } else if (d->is_delta()) {
      return damaged(fmt::format("a delta for dictionary {} before the dictionary", d->id()));
    }
    dictionaries_[d->id()] = std::move(values);
    return ok_status();
  }

  Result<IpcTable> finish() {
    IpcTable table;
    export_schema(schema_, table.schema.get());
    for (const auto& [batch, keep] : batches_) {
      ArrowArray out;
      export_batch(batch, keep, &out);
      table.batches.emplace_back(&out);
    }
    return table;
  }

  Source& source_;
  ReadOptions options_;
  Schema schema_;
  // Value fields by dictionary id, without their dictionary; an id that is missing here belongs to
  // no column.
  std::map<int64_t, Field> dictionary_fields_;
  std::map<int64_t, ArrayPtr> dictionaries_;
  // Each batch with the number of its rows to export.
  std::vector<std::pair<DecodedBatch, int64_t>> batches_;
  uint64_t rows_ = 0;
};

// Memory exhaustion is the one exception the reader can meet; it becomes an error like any other.
template <typename F>
Result<IpcTable> guarded(F&& read) {
  // The callers also create the source inside `read`, so a failed copy of the input is caught as
  // well.
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return Error("not enough memory to read the Arrow IPC data");
  } catch (const std::length_error&) {
    return Error("not enough memory to read the Arrow IPC data");
  }
}

}  // namespace

Result<IpcTable> read_ipc_file(Bytes input, ReadOptions options) {
  return guarded([&]() -> Result<IpcTable> {
    MemorySource source(std::move(input));
    return Reader(source, std::move(options)).read_file();
  });
}

// The size is taken once, here, and all bounds checks use it.
Result<IpcTable> read_ipc_file(int fd, ReadOptions options) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return Error(std::strerror(errno));
  return guarded([&]() -> Result<IpcTable> {
    FdSource source(fd, st.st_size);
    return Reader(source, std::move(options)).read_file();
  });
}

Result<IpcTable> read_ipc_stream(Bytes input, ReadOptions options) {
  return guarded([&]() -> Result<IpcTable> {
    MemorySource source(std::move(input));
    return Reader(source, std::move(options)).read_stream();
  });
}

}  // namespace velmor::arrow
