/*
 * Turns an Avro object container into an Arrow table, one data block at a time. read_container
 * parses the header, has columns built from its schema and hands both to ContainerReader, which
 * checks each block's size and sync marker, decompresses it if needed and runs ValueDecoder over
 * its records. ValueDecoder walks the nested columns in schema order, pulling bytes through a
 * Cursor bounded by the block. Columns fill across blocks and are emptied into a batch once enough
 * rows are in. Records and nested items draw on one budget for values without bytes.
 */
#include "readers/avro_decode.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "readers/avro_codec.hpp"
#include "readers/avro_columns.hpp"
#include "readers/reader_input.hpp"
#include "util/unicode.hpp"

namespace velmor::readers::avro {

namespace {

// Values that take no bytes (nulls, empty records) cannot be bounded by the input: a read may make this many
// of them, plus a few per input byte.
constexpr std::int64_t ZERO_SIZE_BUDGET = 1 << 26;
constexpr std::size_t SYNC_SIZE = 16;

bool ascii_only(const std::uint8_t* p, std::size_t n) {
  // Tests the high bit of eight bytes at once, then the tail singly: 11 bytes take one word and
  // three single steps. The memcpy lets p have any alignment.
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ULL) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

// Reads Avro's binary encoding from one span; the first failure is kept and every later read fails.
class Cursor {
public:
  Cursor(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  const std::uint8_t* at() const { return p_; }
  const char* error() const { return error_; }
  // Returns false so that a caller can report and leave in one statement. A later reason does not
  // replace the first, so the message names the original cause.
  bool fail(const char* why) {
    if (!error_) error_ = why;
    return false;
  }

  // Seven bits per byte, lowest group first, with the high bit set on all but the last byte. The
  // bytes 0x80 0x01 give v = 128, which stands for 64.
  bool read_long(std::int64_t& out) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (p_ == end_) return fail("a value runs past the end of its block");
      // Shifts run from 0 to 63, so a number may take ten bytes. An eleventh would shift by 70,
      // which is undefined for a 64-bit value.
      if (shift > 63) return fail("a number is encoded in too many bytes");
      std::uint8_t b = *p_++;
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) break;
    }
    // Undoes the zigzag mapping: even v is v / 2, odd v is negative. For v = 3, 1 xor all ones
    // gives -2.
    out = static_cast<std::int64_t>((v >> 1) ^ (~(v & 1) + 1));
    return true;
  }
  bool read_int(std::int32_t& out) {
    std::int64_t v;
    if (!read_long(v)) return false;
    if (v < INT32_MIN || v > INT32_MAX) return fail("an int value is out of range");
    out = static_cast<std::int32_t>(v);
    return true;
  }
  bool read_span(std::size_t n, const std::uint8_t*& out) {
    // Compares with the bytes left instead of advancing p_ first, so a huge n cannot push the
    // pointer past the end.
    if (n > left()) return fail("a value runs past the end of its block");
    out = p_;
    p_ += n;
    return true;
  }
  bool read_bytes(const std::uint8_t*& out, std::size_t& n) {
    std::int64_t len;
    if (!read_long(len)) return false;
    if (len < 0) return fail("a length is negative");
    // The sign must be checked before this cast, which would turn a negative length into a huge
    // one.
    n = static_cast<std::size_t>(len);
    return read_span(n, out);
  }

private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
  const char* error_ = nullptr;
};

// Big-endian two's complement of any length to a 128-bit little-endian value; false when it does not fit.
bool decimal_bytes(const std::uint8_t* p, std::size_t n, std::uint8_t out[16]) {
  // An empty input has no sign bit and comes out as zero.
  bool negative = n > 0 && (p[0] & 0x80);
  std::uint8_t fill = negative ? 0xFF : 0x00;
  // Bytes beyond the low 16 may be dropped only if they merely repeat the sign.
  for (; n > 16; ++p, --n)
    if (*p != fill) return false;
  // The sign must survive the dropping: 17 bytes 00 80 ... are positive, but the 16 that remain
  // would read as negative.
  if (n == 16 && ((p[0] & 0x80) != 0) != negative) return false;
  // Filling first extends the sign over the bytes the input lacks. FF 38 gives 38 FF followed by
  // fourteen FF, which is -200.
  std::memset(out, fill, 16);
  for (std::size_t i = 0; i < n; ++i) out[i] = p[n - 1 - i];
  return true;
}

// Appends decoded values to a tree of columns. value() handles the null branch and stored() the
// type itself, and both recurse through children, so the depth follows the column tree. A failure
// can leave columns unevenly filled, so the caller must drop them, as the reader does by returning
// the error.
class ValueDecoder {
public:
  ValueDecoder(Cursor& in, std::int64_t& zero_budget) : in_(in), zero_budget_(zero_budget) {}

  bool value(Column& c) {
    if (c.nullable_union) {
      std::int64_t branch;
      if (!in_.read_long(branch)) return false;
      // The branch index is all the input holds for a null, so nothing more is read.
      if (branch == c.null_branch) {
        c.push_null();
        return true;
      }
      if (branch != c.value_branch) return in_.fail("a union branch index is out of range");
    }
    return stored(c);
  }

private:
  Cursor& in_;
  std::int64_t& zero_budget_;

  bool text(Column& c, bool utf8) {
    const std::uint8_t* p;
    std::size_t n;
    if (!in_.read_bytes(p, n)) return false;
    std::string_view s(reinterpret_cast<const char*>(p), n);
    if (utf8 && !ascii_only(p, n) && !unicode::valid_utf8(s))
      c.bytes += unicode::replace_invalid_utf8(s);
    else
      c.bytes.append(s);
    // The end offset comes from the stored bytes, not from n, because replacing invalid UTF-8 can
    // change the length.
    c.offsets.push_back(static_cast<std::int64_t>(c.bytes.size()));
    c.mark_valid();
    return true;
  }

  template <typename T>
  bool raw(Column& c) {
    const std::uint8_t* p;
    // Avro writes floats in little-endian IEEE form, so on a little-endian host the bytes are
    // copied unchanged.
    if (!in_.read_span(sizeof(T), p)) return false;
    T v;
    std::memcpy(&v, p, sizeof(T));
    c.put(v);
    c.mark_valid();
    return true;
  }

  // Array and map values: blocks of items, each block a count (negative: followed by its size in bytes).
  template <typename Item>
  bool blocks(const Column& item_column, Item item) {
    for (;;) {
      std::int64_t count;
      if (!in_.read_long(count)) return false;
      // A count of zero ends the sequence, so an empty array or map is just that one number.
      if (count == 0) return true;
      if (count < 0) {
        std::int64_t size;
        // INT64_MIN has no positive counterpart to negate to. If reading the size fails, the
        // message the Cursor already holds stays.
        if (count == INT64_MIN || !in_.read_long(size)) return in_.fail("a block count is out of range");
        count = -count;
      }
      std::int64_t least = item_column.min_bytes;
      // Refuses an impossible count before looping over it. With a minimum of 4 bytes and 10 left,
      // 2 items pass and 3 fail. Items that may take no bytes are charged to the shared budget
      // instead, since the input cannot limit them.
      if (least > 0 ? count > static_cast<std::int64_t>(in_.left()) / least : (zero_budget_ -= count) < 0)
        return in_.fail("a block claims more items than its bytes can hold");
      for (std::int64_t i = 0; i < count; ++i)
        if (!item()) return false;
    }
  }

  bool stored(Column& c) {
    switch (c.op) {
      case Op::Null:
        // A null column gets no validity bits or values, just the two counts.
        ++c.length;
        ++c.nulls;
        return true;
      case Op::Bool: {
        const std::uint8_t* p;
        if (!in_.read_span(1, p)) return false;
        if (*p > 1) return in_.fail("a boolean is neither 0 nor 1");
        // The bit must be stored before mark_valid, because put_bit takes its position from the
        // length that mark_valid raises.
        c.put_bit(*p == 1);
        c.mark_valid();
        return true;
      }
      case Op::Int32: {
        std::int32_t v;
        if (!in_.read_int(v)) return false;
        c.put(v);
        c.mark_valid();
        return true;
      }
      case Op::Int64: {
        std::int64_t v;
        if (!in_.read_long(v)) return false;
        c.put(v);
        c.mark_valid();
        return true;
      }
      case Op::Float32: return raw<float>(c);
      case Op::Float64: return raw<double>(c);
      case Op::Binary: return text(c, false);
      case Op::Utf8: return text(c, true);
      case Op::Enum: {
        std::int32_t v;
        if (!in_.read_int(v)) return false;
        // The index points into the column's dictionary, so it must lie in 0 to symbols - 1.
        if (v < 0 || v >= c.symbols) return in_.fail("an enum index is out of range");
        c.put(v);
        c.mark_valid();
        return true;
      }
      case Op::Fixed: {
        const std::uint8_t* p;
        if (!in_.read_span(static_cast<std::size_t>(c.fixed_size), p)) return false;
        c.values.insert(c.values.end(), p, p + c.fixed_size);
        c.mark_valid();
        return true;
      }
      case Op::Decimal:
      case Op::DecimalFixed: return decimal(c);
      case Op::Duration: return duration(c);
      case Op::List: return list(c);
      case Op::Map: return map(c);
      case Op::Struct:
        // The encoding has no field tags, so children must be read in schema order. Each gains one
        // value, which keeps their lengths equal to the struct's.
        for (auto& child : c.children)
          if (!value(child)) return false;
        c.mark_valid();
        return true;
      case Op::Union: return general_union(c);
    }
    return in_.fail("an unknown value kind");
  }

  bool decimal(Column& c) {
    const std::uint8_t* p;
    std::size_t n = static_cast<std::size_t>(c.fixed_size);
    // Decimal carries its own length, which overwrites n; DecimalFixed takes the size from the
    // schema.
    if (c.op == Op::Decimal ? !in_.read_bytes(p, n) : !in_.read_span(n, p)) return false;
    std::uint8_t v[16];
    if (!decimal_bytes(p, n, v)) return in_.fail("a decimal value does not fit in 128 bits");
    c.values.insert(c.values.end(), v, v + 16);
    c.mark_valid();
    return true;
  }

  // Months, days and milliseconds (each unsigned 32-bit, little-endian) to months, days and nanoseconds.
  bool duration(Column& c) {
    const std::uint8_t* p;
    if (!in_.read_span(12, p)) return false;
    std::uint32_t months, days, millis;
    std::memcpy(&months, p, 4);
    std::memcpy(&days, p + 4, 4);
    std::memcpy(&millis, p + 8, 4);
    c.put(static_cast<std::int32_t>(months));
    c.put(static_cast<std::int32_t>(days));
    // Widened before multiplying: the largest 32-bit count times 1000000 still fits in 64 bits.
    // The value takes 4 + 4 + 8 bytes, and 1500 ms becomes 1500000000 ns.
    c.put(static_cast<std::int64_t>(millis) * 1000000);
    c.mark_valid();
    return true;
  }

  bool list(Column& c) {
    Column& items = c.children[0];
    if (!blocks(items, [&] { return value(items); })) return false;
    // Items of all lists in the batch share one child, so the offset is its running length. Lists
    // of 2 and 3 items add offsets 2 and 5; an empty list repeats the last one.
    c.offsets.push_back(items.length);
    c.mark_valid();
    return true;
  }

  bool map(Column& c) {
    Column& entries = c.children[0];
    Column& keys = entries.children[0];
    Column& values = entries.children[1];
    // Keys, values and entries grow in step, one each per item. The key's minimum size bounds the
    // count. Keys go straight to text() and so are never null.
    bool ok = blocks(keys, [&] {
      if (!text(keys, true) || !value(values)) return false;
      entries.mark_valid();
      return true;
    });
    if (!ok) return false;
    // Offsets count from the start of the batch, so the limit applies to all maps of the batch
    // together, not to a single one.
    if (entries.length > INT32_MAX) return in_.fail("a batch holds more map entries than a map column can");
    c.offsets32.push_back(static_cast<std::int32_t>(entries.length));
    c.mark_valid();
    return true;
  }

  bool general_union(Column& c) {
    std::int64_t branch;
    if (!in_.read_long(branch)) return false;
    if (branch < 0 || branch >= static_cast<std::int64_t>(c.branch_child.size()))
      return in_.fail("a union branch index is out of range");
    // Maps the encoded branch to a child. With branch_child {-1, 0, 1}, branch 2 selects child 1
    // and branch 0 makes the whole value null.
    std::int32_t chosen = c.branch_child[static_cast<std::size_t>(branch)];
    if (chosen < 0) {
      c.push_null();
      return true;
    }
    for (std::size_t i = 0; i < c.children.size(); ++i) {
      // The branches not chosen get a null each, so every child has one slot per union value.
      if (static_cast<std::int32_t>(i) != chosen)
        c.children[i].push_null();
      else if (!value(c.children[i]))
        return false;
    }
    c.mark_valid();
    return true;
  }
};

// The container's bytes: in memory in place, or read from a file block by block.
class Input {
public:
  Input(const engine::ByteSource& source, std::optional<std::string_view> memory) : source_(source), memory_(memory) {}

  std::uint64_t size() const { return memory_ ? memory_->size() : source_.size(); }

  // The bytes [offset, offset + n), clipped to the input.
  Result<std::string_view> read(std::uint64_t offset, std::size_t n) {
    if (offset >= size()) return std::string_view();
    // Clipping by subtraction avoids adding offset and n, which could overflow. The offset is
    // below size() here.
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - offset));
    if (memory_) return memory_->substr(static_cast<std::size_t>(offset), n);
    // Without memory input the returned view points into this buffer, so it holds only until the
    // next read.
    buffer_.resize(n);
    long got = source_.read_at(buffer_.data(), n, static_cast<std::size_t>(offset));
    if (got < 0) return os_error(errno);
    buffer_.resize(static_cast<std::size_t>(got));
    return std::string_view(buffer_);
  }

private:
  const engine::ByteSource& source_;
  std::optional<std::string_view> memory_;
  std::string buffer_;
};

Cursor cursor_of(std::string_view s) {
  auto p = reinterpret_cast<const std::uint8_t*>(s.data());
  return Cursor(p, p + s.size());
}

struct Header {
  Schema schema;
  Codec codec = Codec::Null;
  std::array<std::uint8_t, SYNC_SIZE> sync{};
  std::uint64_t data_start = 0;
};

const char* NOT_AVRO = "not an Avro object container file: it does not start with \"Obj\" and the version byte 1";
const char* TRUNCATED = "the Avro file is truncated";

// Parses the header from `bytes`; nothing when `bytes` ends inside it (more must be read).
Result<std::optional<Header>> parse_header(std::string_view bytes) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) != std::string_view("Obj\x01", 4)) return Error(NOT_AVRO);
  Cursor in = cursor_of(bytes);
  const std::uint8_t* skip;
  // From here a failed read means the header may continue beyond these bytes, so it yields nothing
  // instead of an error.
  if (!in.read_span(4, skip)) return std::optional<Header>();
  std::map<std::string, std::string> meta;
  for (;;) {
    std::int64_t count;
    if (!in.read_long(count)) return std::optional<Header>();
    if (count == 0) break;
    if (count < 0) {
      std::int64_t size;
      if (count == INT64_MIN || !in.read_long(size)) return std::optional<Header>();
      count = -count;
    }
    // An entry takes at least two bytes, one for each length, so more entries than bytes cannot be
    // complete yet.
    if (count > static_cast<std::int64_t>(in.left())) return std::optional<Header>();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::uint8_t *k, *v;
      std::size_t kn, vn;
      if (!in.read_bytes(k, kn) || !in.read_bytes(v, vn)) return std::optional<Header>();
      // Copied, since the bytes may live in the input's reusable buffer. A repeated key keeps its
      // last value.
      meta[std::string(reinterpret_cast<const char*>(k), kn)] = std::string(reinterpret_cast<const char*>(v), vn);
    }
  }
  const std::uint8_t* sync;
  if (!in.read_span(SYNC_SIZE, sync)) return std::optional<Header>();
  Header h;
  std::memcpy(h.sync.data(), sync, SYNC_SIZE);
  h.data_start = static_cast<std::uint64_t>(in.at() - reinterpret_cast<const std::uint8_t*>(bytes.data()));
  auto schema = meta.find("avro.schema");
  if (schema == meta.end()) return Error("the Avro file has no schema");
  auto parsed = parse_schema(schema->second);
  if (!parsed.ok()) return std::move(parsed).error();
  h.schema = std::move(*parsed);
  // A file that names no codec holds uncompressed blocks.
  auto codec = codec_named(meta.count("avro.codec") ? meta["avro.codec"] : "null");
  if (!codec.ok()) return std::move(codec).error();
  h.codec = *codec;
  return std::optional<Header>(std::move(h));
}

Result<Header> read_header(Input& input) {
  // Starts with 64 KiB and asks for four times as much whenever the header does not fit, parsing
  // again from the first byte each time.
  for (std::size_t want = 1 << 16;; want *= 4) {
    auto bytes = input.read(0, want);
    if (!bytes.ok()) return std::move(bytes).error();
    if (bytes->size() < 4) return Error(NOT_AVRO);
    auto header = parse_header(*bytes);
    if (!header.ok()) return std::move(header).error();
    if (*header) return std::move(**header);
    // Getting less than was asked for means the input has no more to give.
    if (bytes->size() < want) return Error(TRUNCATED);
  }
}

// Drives the read: run() steps from block to block, decode_records() fills the columns and flush()
// turns them into a batch. Rows from several blocks can share a batch, and one block can feed
// several. The Input is held by reference and must outlive the reader.
class ContainerReader {
public:
  ContainerReader(Input& input, Header header, std::vector<Column> columns, std::optional<std::uint64_t> max_rows,
                  std::int64_t batch_rows)
      : input_(input),
        header_(std::move(header)),
        columns_(std::move(columns)),
        max_rows_(max_rows),
        batch_capacity_(batch_rows) {}

  Result<arrow::IpcTable> run() {
    arrow::Schema schema;
    for (const auto& c : columns_) schema.fields.push_back(c.field);
    arrow::IpcTable table;
    arrow::export_schema(schema, table.schema.get());
    // Eight extra per input byte. The size is capped at 2^40 before multiplying, so the sum stays
    // far below the 64-bit limit.
    zero_budget_ = ZERO_SIZE_BUDGET + static_cast<std::int64_t>(std::min<std::uint64_t>(input_.size(), 1ULL << 40)) * 8;
    std::uint64_t at = header_.data_start;
    while (at < input_.size() && !done()) {
      auto next = block(at, table);
      if (!next.ok()) return std::move(next).error();
      at = *next;
    }
    // Emits the last, shorter batch. With no rows the table has its schema and no batches.
    if (batch_rows_ > 0) flush(table);
    return table;
  }

private:
  Input& input_;
  Header header_;
  std::vector<Column> columns_;
  std::optional<std::uint64_t> max_rows_;
  std::int64_t batch_capacity_;
  std::uint64_t rows_ = 0;
  std::int64_t batch_rows_ = 0;
  std::int64_t zero_budget_ = 0;
  std::string inflated_;

  // A limit of 0 is met at once, so no block is read.
  bool done() const { return max_rows_ && rows_ >= *max_rows_; }

  void flush(arrow::IpcTable& table) {
    arrow::DecodedBatch batch;
    batch.length = batch_rows_;
    // take() empties each column, so offsets and lengths of the next batch start afresh.
    for (auto& c : columns_) batch.columns.push_back(c.take());
    arrow::OwnedArray array;
    arrow::export_batch(batch, batch_rows_, array.get());
    table.batches.push_back(std::move(array));
    batch_rows_ = 0;
  }

  // Reads the block at `at` and returns where the next one starts.
  Result<std::uint64_t> block(std::uint64_t at, arrow::IpcTable& table) {
    // Two numbers of at most ten bytes each, so 20 bytes cover the block's head.
    auto head = input_.read(at, 20);
    if (!head.ok()) return std::move(head).error();
    Cursor in = cursor_of(*head);
    std::int64_t count, size;
    if (!in.read_long(count) || !in.read_long(size)) return Error(TRUNCATED);
    if (count < 0 || size < 0) return Error("the Avro file is damaged: a block has a negative count or size");
    // Computed before the body is read, because that read may reuse the buffer behind `head`.
    std::uint64_t data_at =
        at + static_cast<std::uint64_t>(in.at() - reinterpret_cast<const std::uint8_t*>(head->data()));
    std::uint64_t end = data_at + static_cast<std::uint64_t>(size) + SYNC_SIZE;
    if (static_cast<std::uint64_t>(size) > input_.size() || end > input_.size()) return Error(TRUNCATED);
    auto body = input_.read(data_at, static_cast<std::size_t>(size) + SYNC_SIZE);
    if (!body.ok()) return std::move(body).error();
    if (body->size() < static_cast<std::size_t>(size) + SYNC_SIZE) return Error(TRUNCATED);
    if (std::memcmp(body->data() + size, header_.sync.data(), SYNC_SIZE) != 0)
      return Error("the Avro file is damaged: a block does not end with the file's sync marker");
    std::string_view data = body->substr(0, static_cast<std::size_t>(size));
    if (header_.codec != Codec::Null) {
      VELMOR_TRY(decompress(header_.codec, data, inflated_));
      // The view points into inflated_, which must stay untouched until the records are decoded.
      data = inflated_;
    }
    VELMOR_TRY(decode_records(data, count, table));
    return end;
  }

  Status decode_records(std::string_view data, std::int64_t count, arrow::IpcTable& table) {
    Cursor in = cursor_of(data);
    std::int64_t least = 0;
    for (const auto& c : columns_) least += c.min_bytes;
    // The same bound as for array items, over a whole record: if the columns need 2 bytes
    // together, 100 bytes hold at most 50 records.
    if (least > 0 ? count > static_cast<std::int64_t>(data.size()) / least : (zero_budget_ -= count) < 0)
      return Error("the Avro file is damaged: a block claims more records than its bytes can hold");
    ValueDecoder decode(in, zero_budget_);
    for (std::int64_t r = 0; r < count && !done(); ++r) {
      for (auto& c : columns_)
        if (!decode.value(c)) return Error::format("the Avro file is damaged: {}", in.error());
      ++rows_;
      if (++batch_rows_ >= batch_capacity_) flush(table);
    }
    // Leftover bytes mean that count and data disagree. Once the row limit is reached the rest is
    // left unread on purpose, so the check does not apply.
    if (!done() && in.left() != 0) return Error("the Avro file is damaged: a block holds more bytes than its records");
    return ok_status();
  }
};

}  // namespace

Result<arrow::IpcTable> read_container(const engine::ByteSource& source, std::optional<std::string_view> memory,
                                       std::optional<std::uint64_t> max_rows, std::int64_t batch_rows) {
  Input input(source, memory);
  auto header = read_header(input);
  if (!header.ok()) return std::move(header).error();
  // The schema is used here, before the header is moved into the reader.
  auto columns = build_columns(header->schema);
  if (!columns.ok()) return std::move(columns).error();
  return ContainerReader(input, std::move(*header), std::move(*columns), max_rows, batch_rows).run();
}

}  // namespace velmor::readers::avro
