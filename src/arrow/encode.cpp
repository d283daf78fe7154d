// Record batch bodies from C data interface arrays. The arrays come from our own engine, so their content is
// trusted; their shape (buffer and child counts) is still checked, since a mismatch would read wild memory.

#include "arrow/encode.hpp"

#include <climits>

#include "arrow/bits.hpp"

namespace velmor::arrow {

namespace {

// The number of buffers the C data interface prescribes for a type. A dictionary column has
// validity and indices, whatever its values are.
int64_t c_buffer_count(const Field& f) {
  if (f.dictionary) return 2;
  switch (f.type.id) {
    case TypeId::Null: return 0;
    case TypeId::Binary:
    case TypeId::LargeBinary:
    case TypeId::Utf8:
    case TypeId::LargeUtf8: return 3;
    case TypeId::BinaryView:
    case TypeId::Utf8View: return -1;  // 3 or more
    case TypeId::FixedSizeList:
    case TypeId::Struct: return 1;
    default: return 2;
  }
}

// This must pass before anything reads a.buffers or a.children, because later code indexes both
// without looking at the counts.
Status check_shape(const Field& f, const ArrowArray& a) {
  const int64_t want = c_buffer_count(f);
  bool buffers_ok = want < 0 ? a.n_buffers >= 3 : a.n_buffers == want;
  if (!buffers_ok || (a.n_buffers > 0 && !a.buffers))
    return Error::format("column '{}' ({}) has {} buffers", f.name, type_name(f.type.id), a.n_buffers);
  // The children in the field describe the dictionary's values; the index array itself has none.
  int64_t children = f.dictionary ? 0 : static_cast<int64_t>(f.children.size());
  if (a.n_children != children || (children > 0 && !a.children))
    return Error::format("column '{}' has {} children, its type {}", f.name, a.n_children, children);
  for (int64_t i = 0; i < a.n_children; ++i)
    if (!a.children[i]) return Error::format("column '{}' has a missing child", f.name);
  if (f.dictionary && !a.dictionary) return Error::format("dictionary column '{}' without its dictionary", f.name);
  if (a.length < 0 || a.offset < 0) return Error::format("column '{}' has a negative length", f.name);
  return ok_status();
}

const uint8_t* buf(const ArrowArray& a, int i) { return static_cast<const uint8_t*>(a.buffers[i]); }

// The C data interface carries no buffer sizes, so a missing pointer is all that can be detected
// here.
Status need(const uint8_t* p, const Field& f, int64_t len) {
  if (!p && len > 0) return Error::format("column '{}' lacks a data buffer", f.name);
  return ok_status();
}

// Adds a buffer holding bits [off, off + len), sharing the input when it starts on a byte.
void push_bits(const uint8_t* bits, int64_t off, int64_t len, EncodedBody& out) {
  if (!bits || len == 0) {
    // An empty entry still has to be added, since a reader matches buffers to columns by position.
    out.buffers.push_back({});
    return;
  }
  const int64_t n = bitmap_bytes(len);
  // An offset of 16 shares the input from byte 2 on. An offset of 3 starts inside a byte, so the
  // bits have to be shifted into a copy.
  if ((off & 7) == 0) {
    out.buffers.push_back({bits + (off >> 3), n});
    return;
  }
  // out.owned keeps the copy alive, because the entry in out.buffers only points to it.
  auto& copy = out.owned.emplace_back(static_cast<size_t>(n));
  copy_bits(bits, off, len, copy.data());
  out.buffers.push_back({copy.data(), n});
}

// Adds the validity buffer and the node; returns the slice's null count.
int64_t push_validity(const Field& f, const ArrowArray& a, int64_t off, int64_t len, EncodedBody& out) {
  const uint8_t* bits = a.n_buffers > 0 ? buf(a, 0) : nullptr;
  int64_t nulls = 0;
  // The array's own count covers all of its rows, so the slice is counted afresh, also when the
  // count is -1 for unknown. A count of 0 holds for any slice and saves the work.
  if (bits && a.null_count != 0) nulls = len - count_set_bits(bits, off, len);
  out.nodes.emplace_back(len, nulls);
  // Without nulls in the slice the bitmap is left out, even if the input has one.
  push_bits(nulls > 0 ? bits : nullptr, off, len, out);
  (void)f;
  return nulls;
}

// Adds offsets [off, off + len] rebased to start at zero; returns the first and last input offsets.
template <typename O>
std::pair<int64_t, int64_t> push_offsets(const uint8_t* raw, int64_t off, int64_t len, EncodedBody& out) {
  // With no rows the input may lack offsets altogether. The pair {0, 0} makes the caller take an
  // empty slice of the values.
  if (len == 0) {
    out.buffers.push_back({});
    return {0, 0};
  }
  const O* offsets = reinterpret_cast<const O*>(raw) + off;
  const O first = offsets[0];
  const O last = offsets[len];
  const int64_t bytes = (len + 1) * static_cast<int64_t>(sizeof(O));
  // Offsets that already start at 0 are shared with the input.
  if (first == 0) {
    out.buffers.push_back({reinterpret_cast<const uint8_t*>(offsets), bytes});
  } else {
    auto& copy = out.owned.emplace_back(static_cast<size_t>(bytes));
    O* rebased = reinterpret_cast<O*>(copy.data());
    // Offsets 4, 7, 9 are written as 0, 3, 5 and the pair {4, 9} is returned, so the caller must
    // write the 5 values from position 4 on.
    for (int64_t i = 0; i <= len; ++i) rebased[i] = offsets[i] - first;
    out.buffers.push_back({copy.data(), bytes});
  }
  return {first, last};
}

TypeId as_view(TypeId id) { return id == TypeId::Utf8 || id == TypeId::LargeUtf8 ? TypeId::Utf8View : id; }

}  // namespace

// The schema has to state the types the body is written in, so this makes the same change that
// encode_values() makes when text_as_view_ is set, nested fields included.
Field output_field(const Field& field, bool text_as_view) {
  Field out = field;
  if (text_as_view) out.type.id = as_view(out.type.id);
  for (Field& c : out.children) c = output_field(c, text_as_view);
  return out;
}

// `off` is an absolute position in the array's buffers, so the array's own offset must already be
// part of it, as the recursive calls below show. Nodes and buffers are added parent first, in the
// order decoding reads them.
Status BodyEncoder::encode(const Field& f, const ArrowArray& a, int64_t off, int64_t len, EncodedBody& out, int depth) {
  if (depth > kMaxDepth) return Error("data is nested too deeply");
  VELMOR_TRY(check_shape(f, a));
  if (f.dictionary) {
    // The dictionary is only noted down here, not written. Columns that share an id share one
    // entry, and the last one encoded wins. The entry refers to the field and the array, which
    // must stay alive until it is used.
    if (dictionaries_) (*dictionaries_)[f.dictionary->id] = DictionaryInput{&f, a.dictionary};
    push_validity(f, a, off, len, out);
    const int64_t w = f.dictionary->index_bit_width / 8;
    VELMOR_TRY(need(buf(a, 1), f, len));
    out.buffers.push_back({len ? buf(a, 1) + off * w : nullptr, len * w});
    return ok_status();
  }
  return encode_values(f, a, off, len, out, depth);
}

Status BodyEncoder::encode_values(const Field& f, const ArrowArray& a, int64_t off, int64_t len, EncodedBody& out,
                                  int depth) {
  const TypeId id = f.type.id;
  if (id == TypeId::Null) {
    // A null column gets a node but no buffers, and each row counts as null.
    out.nodes.emplace_back(len, len);
    return ok_status();
  }
  // This comes before push_validity() because the other method adds the node and validity itself;
  // a second set would shift everything that follows.
  if (text_as_view_ && (id == TypeId::Utf8 || id == TypeId::LargeUtf8)) return encode_text_as_view(f, a, off, len, out);
  push_validity(f, a, off, len, out);
  switch (id) {
    case TypeId::Bool:
      VELMOR_TRY(need(buf(a, 1), f, len));
      push_bits(buf(a, 1), off, len, out);
      return ok_status();
    case TypeId::Binary:
    case TypeId::Utf8:
    case TypeId::LargeBinary:
    case TypeId::LargeUtf8: {
      VELMOR_TRY(need(buf(a, 1), f, len));
      bool large = id == TypeId::LargeBinary || id == TypeId::LargeUtf8;
      auto [first, last] =
          large ? push_offsets<int64_t>(buf(a, 1), off, len, out) : push_offsets<int32_t>(buf(a, 1), off, len, out);
      VELMOR_TRY(need(buf(a, 2), f, last - first));
      // The offsets were rebased to 0, so the characters must start at the first input offset.
      out.buffers.push_back({last > first ? buf(a, 2) + first : nullptr, last - first});
      return ok_status();
    }
    case TypeId::BinaryView:
    case TypeId::Utf8View: {
      VELMOR_TRY(need(buf(a, 1), f, len));
      out.buffers.push_back({len ? buf(a, 1) + off * 16 : nullptr, len * 16});
      // check_shape() guarantees at least 3 buffers. With 5, the data buffers are at 2 and 3 and
      // their sizes at 4.
      const int64_t variadic = a.n_buffers - 3;
      const auto* sizes = static_cast<const int64_t*>(a.buffers[a.n_buffers - 1]);
      if (variadic > 0 && !sizes) return Error::format("column '{}' lacks its buffer sizes", f.name);
      // The data buffers go out whole even for a slice, because the views hold positions counted
      // from their start.
      for (int64_t i = 0; i < variadic; ++i) out.buffers.push_back({buf(a, static_cast<int>(2 + i)), sizes[i]});
      out.variadic_counts.push_back(variadic);
      return ok_status();
    }
    case TypeId::List:
    case TypeId::LargeList:
    case TypeId::Map: {
      VELMOR_TRY(need(buf(a, 1), f, len));
      auto [first, last] = id == TypeId::LargeList ? push_offsets<int64_t>(buf(a, 1), off, len, out)
                                                   : push_offsets<int32_t>(buf(a, 1), off, len, out);
      const ArrowArray& child = *a.children[0];
      // List offsets count from the child's own offset, so that is added. Only the values the
      // slice refers to are encoded.
      return encode(f.children[0], child, child.offset + first, last - first, out, depth + 1);
    }
    case TypeId::FixedSizeList: {
      const ArrowArray& child = *a.children[0];
      const int64_t n = f.type.list_size;
      // Rows 2 to 5 of lists of size 3 are the 12 child values from position 6.
      return encode(f.children[0], child, child.offset + off * n, len * n, out, depth + 1);
    }
    case TypeId::Struct:
      for (size_t i = 0; i < f.children.size(); ++i) {
        const ArrowArray& child = *a.children[i];
        // The struct's position applies to its children as well, on top of the offset each child
        // has.
        VELMOR_TRY(encode(f.children[i], child, child.offset + off, len, out, depth + 1));
      }
      return ok_status();
    default: {
      const int64_t bits = fixed_width_bits(f.type);
      const int64_t w = bits / 8;
      VELMOR_TRY(need(buf(a, 1), f, len * w));
      out.buffers.push_back({len && w ? buf(a, 1) + off * w : nullptr, len * w});
      return ok_status();
    }
  }
}

// Views point into windows of the input's character data: one window while everything fits the 32-bit view
// offsets, more only for more than 2 GiB of long strings. Strings of up to 12 bytes live in the view itself.
Status BodyEncoder::encode_text_as_view(const Field& f, const ArrowArray& a, int64_t off, int64_t len,
                                        EncodedBody& out) {
  const int64_t nulls = push_validity(f, a, off, len, out);
  // Without nulls the pointer stays empty, which spares the loop a bitmap test per row.
  const uint8_t* bits = nulls > 0 ? buf(a, 0) : nullptr;
  VELMOR_TRY(need(buf(a, 1), f, len));
  const bool large = f.type.id == TypeId::LargeUtf8;
  auto offset_at = [&](int64_t i) -> int64_t {
    return large ? load<int64_t>(buf(a, 1) + 8 * i) : load<int32_t>(buf(a, 1) + 4 * i);
  };
  const uint8_t* data = buf(a, 2);
  // The zeros matter: a null row is skipped below and stays an empty view, and the bytes after a
  // short string remain zero.
  auto& views = out.owned.emplace_back(static_cast<size_t>(len * 16), uint8_t{0});
  struct Window {
    int64_t start = -1, end = -1;
  };
  std::vector<Window> windows;
  for (int64_t i = 0; i < len; ++i) {
    const int64_t row = off + i;
    if (bits && !get_bit(bits, row)) continue;
    const int64_t s = offset_at(row), e = offset_at(row + 1);
    const int64_t n = e - s;
    // The size field of a view has 32 bits. The limit also ensures that a newly opened window can
    // hold the value it was opened for.
    if (n > INT32_MAX) return Error::format("a value of column '{}' is longer than 2 GiB", f.name);
    uint8_t* v = views.data() + i * 16;
    const int32_t size = static_cast<int32_t>(n);
    std::memcpy(v, &size, 4);
    if (n <= 12) {
      if (n > 0) std::memcpy(v + 4, data + s, static_cast<size_t>(n));
      continue;
    }
    // A window opens at the first long string that needs it. If one starts at 0 and a string
    // begins at 3000000000, its end is out of reach, so window 1 opens there and the view stores
    // index 1 and offset 0.
    if (windows.empty() || e - windows.back().start > INT32_MAX) windows.push_back({s, s});
    Window& w = windows.back();
    // The window stretches up to this value's end, taking in any short strings in between, so that
    // the characters can be shared as one piece.
    w.end = e;
    const int32_t index = static_cast<int32_t>(windows.size() - 1);
    const int32_t where = static_cast<int32_t>(s - w.start);
    // Long values repeat their first 4 bytes in the view, ahead of the index and offset.
    std::memcpy(v + 4, data + s, 4);
    std::memcpy(v + 8, &index, 4);
    std::memcpy(v + 12, &where, 4);
  }
  out.buffers.push_back({views.data(), len * 16});
  // The order of the windows gives them their index, so they must be added as they were opened,
  // right after the views.
  for (const Window& w : windows) out.buffers.push_back({data + w.start, w.end - w.start});
  out.variadic_counts.push_back(static_cast<int64_t>(windows.size()));
  return ok_status();
}

}  // namespace velmor::arrow
