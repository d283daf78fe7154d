/*
 * Finds the Thrift metadata at the end of a Parquet file, walks it once, and reduces it to a type
 * for each top-level column, replacement bytes for the flags of UTC nanosecond timestamps, and
 * whether the old LZ4 codec occurs. The walk is a nest of callbacks over one shared cursor:
 * each_field decodes a header, and its callback must consume exactly that field's value, by
 * reading or skipping it, before the next header is read. A fault is not reported where it
 * happens; it clears a flag that read_metadata tests before it returns anything.
 */
#include "readers/parquet_footer.hpp"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace velmor::readers {

namespace {

// Thrift's compact protocol, as much of it as walking the footer needs; `ok` turns false at the first fault.
class Compact {
public:
  // The values are the type nibbles of the wire format, so a nibble is cast straight to Type. A
  // cast can also yield 13 to 15, which skip rejects in its default case.
  enum Type : std::uint8_t {
    STOP = 0,
    TRUE = 1,
    FALSE = 2,
    BYTE = 3,
    I16 = 4,
    I32 = 5,
    I64 = 6,
    DOUBLE = 7,
    BINARY = 8,
    LIST = 9,
    SET = 10,
    MAP = 11,
    STRUCT = 12,
  };

  Compact(const std::string& bytes, std::size_t offset) : bytes_(bytes), offset_(offset) {}
  bool ok() const { return ok_; }
  std::size_t offset() const { return offset_ + at_; }

  // Seven bits a byte, lowest group first, the high bit meaning that more follow: AC 02 gives 0x2C
  // + (2 << 7) = 300. A tenth byte that still asks for more is a fault, since 64 bits are then
  // used up.
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      std::uint8_t b = byte();
      v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
    ok_ = false;
    return 0;
  }
  // Undoes the zigzag coding, which keeps small negative numbers short: 4 becomes 2, and 3 becomes
  // 1 ^ -1 = -2.
  std::int64_t integer() {
    std::uint64_t z = varint();
    return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
  }

  // The next field of a struct: false at its end. `id` follows the deltas of the compact protocol; `header` is the
  // offset of the field's first byte, which holds its type (and a boolean's value).
  bool field(std::int16_t& id, Type& type, std::size_t& header) {
    header = offset_ + at_;
    std::uint8_t b = byte();
    if (!ok_ || b == STOP) return false;
    type = static_cast<Type>(b & 0x0F);
    // The high nibble is the step from the previous id, so 0x15 after id 4 is field 5 of type I32.
    // A zero nibble means that the id itself follows as a zigzag integer.
    id = (b >> 4) ? static_cast<std::int16_t>(id + (b >> 4)) : static_cast<std::int16_t>(integer());
    return ok_;
  }

  // A list header: the element count (bounded by the bytes left) and type.
  char at(std::size_t offset) const { return bytes_[offset - offset_]; }

  std::uint64_t list(Type& element) {
    std::uint8_t b = byte();
    element = static_cast<Type>(b & 0x0F);
    std::uint64_t n = (b >> 4) == 15 ? varint() : (b >> 4);
    // Every element takes at least one byte, so a count above the bytes left cannot be true.
    // Refusing it here keeps a forged count from driving a caller's loop.
    if (n > bytes_.size() - at_) ok_ = false;
    return ok_ ? n : 0;
  }

  // Moves the cursor past one value without keeping it. The depth limit stops deeply nested input
  // from exhausting the stack.
  void skip(Type type, int depth = 0) {
    if (!ok_ || depth > 64) {
      ok_ = false;
      return;
    }
    switch (type) {
      case TRUE:
      // As a struct field, a boolean has its value in the header's type nibble, so no byte is left
      // to pass over.
      case FALSE: return;
      case BYTE: byte(); return;
      case I16:
      case I32:
      case I64: varint(); return;
      case DOUBLE: advance(8); return;
      case BINARY: advance(varint()); return;
      case LIST:
      case SET: {
        Type element;
        for (std::uint64_t n = list(element); ok_ && n > 0; --n) skip_element(element, depth + 1);
        return;
      }
      case MAP: {
        std::uint64_t n = varint();
        // An empty map is the zero count alone; the byte with the key and value types is there
        // only when entries follow.
        if (n == 0) return;
        std::uint8_t kinds = byte();
        for (; ok_ && n > 0; --n) {
          skip_element(static_cast<Type>(kinds >> 4), depth + 1);
          skip_element(static_cast<Type>(kinds & 0x0F), depth + 1);
        }
        return;
      }
      case STRUCT: {
        std::int16_t id = 0;
        Type t;
        std::size_t header;
        while (field(id, t, header)) skip(t, depth + 1);
        return;
      }
      default: ok_ = false;
    }
  }

  // Calls `member(id, type, header)` for each field of a struct; the member reads or skips the value.
  void each_field(const std::function<void(std::int16_t, Type, std::size_t)>& member) {
    // Ids are deltas within one struct, so each call counts from zero and a nested struct does not
    // disturb the ids of the outer one.
    std::int16_t id = 0;
    Type t;
    std::size_t header;
    while (ok_ && field(id, t, header)) member(id, t, header);
  }

private:
  std::uint8_t byte() {
    if (at_ >= bytes_.size()) {
      // The zero returned past the end also ends the callers' loops: it has no continuation bit
      // for varint and reads as STOP for field.
      ok_ = false;
      return 0;
    }
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  void advance(std::uint64_t n) {
    // Compared with what is left rather than added to at_, because a huge n could wrap the sum
    // around and pass the test.
    if (n > bytes_.size() - at_)
      ok_ = false;
    else
      at_ += n;
  }
  // Booleans inside lists take a byte of their own.
  void skip_element(Type type, int depth) {
    if (type == TRUE || type == FALSE)
      byte();
    else
      skip(type, depth);
  }

  // Only a reference, so the footer string must outlive the walk. offset_ is the file position of
  // its first byte, which turns cursor positions into file offsets.
  const std::string& bytes_;
  std::size_t offset_;
  std::size_t at_ = 0;
  // Once false it stays false, so callers may go on for a few steps and test it later.
  bool ok_ = true;
};

// One node of the schema tree, which the file stores flattened, parents before their children;
// children is what allows the tree to be walked again.
struct SchemaElement {
  std::int64_t children = 0;
  ParquetColumnType type;
  std::optional<std::pair<std::size_t, char>> utc_flag;  // the flag of a timestamp adjusted to UTC, set to false
};

constexpr std::int64_t CONVERTED_TIMESTAMP_MILLIS = 9, CONVERTED_TIMESTAMP_MICROS = 10, CONVERTED_NULL = 24;

void read_timestamp(Compact& in, SchemaElement& e) {
  std::optional<std::pair<std::size_t, char>> flag;
  in.each_field([&](std::int16_t id, Compact::Type t, std::size_t header) {
    if (id == 1 && t == Compact::TRUE) {
      e.type.utc = true;
      // Only the type nibble changes, from TRUE to FALSE, and the id delta in the high nibble
      // stays: 0x11 becomes 0x12. The length is the same, so no other offset moves.
      flag = std::pair{header, static_cast<char>((in.at(header) & 0xF0) | Compact::FALSE)};
    } else if (id == 2 && t == Compact::STRUCT) {
      // The unit is a union: the id of the field present is the answer, and its value is merely
      // skipped.
      in.each_field([&](std::int16_t unit, Compact::Type ut, std::size_t) {
        if (unit == 1) e.type.unit = engine::TimeUnit::Milliseconds;
        if (unit == 2) e.type.unit = engine::TimeUnit::Microseconds;
        if (unit == 3) e.type.unit = engine::TimeUnit::Nanoseconds;
        in.skip(ut);
      });
    } else {
      in.skip(t);
    }
  });
  // Decided after the loop, when both the flag and the unit have been seen. Without a known unit
  // the column is not treated as a timestamp, so the UTC mark goes too.
  if (!e.type.unit) e.type.utc = false;
  if (e.type.unit == engine::TimeUnit::Nanoseconds) e.utc_flag = flag;
}

void read_logical_type(Compact& in, SchemaElement& e) {
  in.each_field([&](std::int16_t id, Compact::Type t, std::size_t) {
    if (id == 8 && t == Compact::STRUCT) return read_timestamp(in, e);
    if (id == 11) e.type.null_type = true;
    in.skip(t);
  });
}

SchemaElement read_element(Compact& in) {
  SchemaElement e;
  std::optional<std::int64_t> converted;
  bool logical = false;
  in.each_field([&](std::int16_t id, Compact::Type t, std::size_t) {
    if (id == 5 && t == Compact::I32) {
      e.children = in.integer();
    } else if (id == 6 && t == Compact::I32) {
      converted = in.integer();
    } else if (id == 10 && t == Compact::STRUCT) {
      logical = true;
      read_logical_type(in, e);
    } else {
      in.skip(t);
    }
  });
  // The older annotation counts only when no logical type was present, whichever of the two came
  // first in the struct; hence the test waits until all fields are read.
  if (!logical && converted == CONVERTED_TIMESTAMP_MILLIS) e.type.unit = engine::TimeUnit::Milliseconds;
  if (!logical && converted == CONVERTED_TIMESTAMP_MICROS) e.type.unit = engine::TimeUnit::Microseconds;
  if (converted == CONVERTED_NULL) e.type.null_type = true;
  return e;
}

constexpr std::int64_t CODEC_LZ4 = 5;  // the first LZ4 codec, given up by the format for LZ4_RAW

// Whether a row group holds a column chunk compressed with the old LZ4 codec.
bool has_lz4_chunk(Compact& in) {
  bool found = false;
  // The path to a codec is field 1 of the row group (the chunk list), field 3 of a chunk (its
  // metadata), then field 4. The walk goes on after a match, because the cursor must end up behind
  // the whole row group.
  in.each_field([&](std::int16_t id, Compact::Type t, std::size_t) {
    if (id != 1 || t != Compact::LIST) return in.skip(t);
    Compact::Type element;
    for (std::uint64_t n = in.list(element); in.ok() && n > 0; --n) {
      if (element != Compact::STRUCT) return in.skip(element);
      in.each_field([&](std::int16_t chunk_field, Compact::Type ct, std::size_t) {
        if (chunk_field != 3 || ct != Compact::STRUCT) return in.skip(ct);
        in.each_field([&](std::int16_t meta_field, Compact::Type mt, std::size_t) {
          if (meta_field == 4 && mt == Compact::I32)
            found |= in.integer() == CODEC_LZ4;
          else
            in.skip(mt);
        });
      });
    }
  });
  return found;
}

struct Metadata {
  std::vector<SchemaElement> elements;
  bool lz4 = false;
};

std::optional<Metadata> read_metadata(const std::string& footer, std::size_t offset) {
  Compact in(footer, offset);
  Metadata m;
  bool seen = false;
  in.each_field([&](std::int16_t id, Compact::Type t, std::size_t) {
    // Field 2 is the schema and field 4 the row groups. A repeated schema list is skipped, so
    // elements holds one tree only.
    if (t != Compact::LIST || (id != 2 && id != 4) || (id == 2 && seen)) return in.skip(t);
    seen |= id == 2;
    Compact::Type element;
    for (std::uint64_t n = in.list(element); in.ok() && n > 0; --n) {
      if (element != Compact::STRUCT) return in.skip(element);
      if (id == 2)
        m.elements.push_back(read_element(in));
      else
        m.lz4 |= has_lz4_chunk(in);
    }
  });
  // A fault anywhere discards everything gathered so far, and an empty schema has no root to start
  // from.
  if (!in.ok() || !seen || m.elements.empty()) return std::nullopt;
  return m;
}

}  // namespace

std::optional<ParquetFooter> read_parquet_footer(const engine::ByteSource& source) {
  std::size_t size = source.size();
  char tail[8];
  // Twelve bytes are the opening magic, the length and the closing magic. The size is tested
  // first, since size - 8 would wrap around for a shorter input.
  if (size < 12 || source.read_at(tail, 8, size - 8) != 8 || std::memcmp(tail + 4, "PAR1", 4) != 0) return std::nullopt;
  std::uint32_t length;
  std::memcpy(&length, tail, 4);  // little endian, as the format says and as we run
  if (length == 0 || length > size - 12) return std::nullopt;
  // The metadata ends where the eight tail bytes begin: with size 1000 and length 200 it covers
  // 792 up to 992.
  std::size_t offset = size - 8 - length;
  std::string footer(length, '\0');
  if (source.read_at(footer.data(), length, offset) != static_cast<long>(length)) return std::nullopt;
  auto metadata = read_metadata(footer, offset);
  if (!metadata) return std::nullopt;
  const auto* elements = &metadata->elements;
  ParquetFooter out;
  out.old_lz4 = metadata->lz4;
  // Flags are taken from all elements, nested ones included, although columns lists only the top
  // level.
  for (const auto& e : *elements)
    if (e.utc_flag) out.utc_nanosecond_flags.push_back(*e.utc_flag);
  // The root's children are the top-level columns; every element is followed by its own children.
  std::function<std::size_t(std::size_t, int)> after = [&](std::size_t i, int depth) -> std::size_t {
    // Returns the index just behind the subtree at i. For root(2), a(1), a.x, b, the call for a at
    // index 1 passes over a.x and returns 3, which is b. The depth limit bounds the recursion.
    std::size_t next = i + 1;
    for (std::int64_t c = (*elements)[i].children; c > 0 && next < elements->size() && depth < 256; --c)
      next = after(next, depth + 1);
    return next;
  };
  // A negative child count is taken as zero. A group still adds an empty type, so that positions
  // in columns keep matching the top-level columns.
  for (std::size_t i = 1, left = static_cast<std::size_t>(std::max<std::int64_t>(0, elements->front().children));
       left > 0 && i < elements->size(); --left, i = after(i, 0))
    out.columns.push_back((*elements)[i].children > 0 ? ParquetColumnType{} : (*elements)[i].type);
  return out;
}

}  // namespace velmor::readers
