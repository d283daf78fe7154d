// Every count, offset and index in the input is checked before anything reads through it, so that the arrays
// handed out can be read by any consumer without going out of bounds.

#include "arrow/decode.hpp"

#include <cstring>

#include "arrow/bits.hpp"
#include "arrow/compression.hpp"
#include "arrow/utf8.hpp"

namespace velmor::arrow {

namespace {

// A cursor over the batch's flat lists of nodes, buffers and variadic counts. Each successful read
// moves on by one entry, so the decoders must ask in the order the format lays the columns out: a
// parent before its children, and validity before the other buffers. One skipped or extra read
// would shift everything after it to the wrong column. It keeps a reference to the input, which
// must outlive it.
class Body {
public:
  explicit Body(const BatchInput& in) : in_(in), rb_(*in.batch) {
    // Any codec other than ZSTD is taken as LZ4 here; check_metadata() rejects unknown values, so
    // it must run before the first buffer is read.
    if (const fb::BodyCompression* c = rb_.compression())
      codec_ = c->codec() == fb::CompressionType_Zstd ? Compression::Zstd : Compression::Lz4Frame;
  }

  Status check_metadata() const {
    // The entries are read in place through typed pointers, so a misaligned vector has to be
    // refused before node(), buffer() or variadic_count() touches it.
    if (!elements_aligned(rb_.nodes()) || !elements_aligned(rb_.buffers()) ||
        !elements_aligned(rb_.variadic_buffer_counts()))
      return Error("damaged Arrow IPC data").caused_by("a record batch's metadata is misaligned");
    const fb::BodyCompression* c = rb_.compression();
    if (!c) return ok_status();
    if (!options().allow_compression) return Error("compressed Arrow IPC data is not accepted here");
    if (c->codec() != fb::CompressionType_Lz4Frame && c->codec() != fb::CompressionType_Zstd)
      return Error::format("unknown Arrow body compression {}", static_cast<int>(c->codec()));
    if (c->method() != fb::BodyCompressionMethod_Buffer) return Error("unknown Arrow body compression method");
    return ok_status();
  }

  Result<fb::FieldNode> node(const Field& f) {
    const auto* nodes = rb_.nodes();
    if (!nodes || node_ >= nodes->size()) return Error::format("record batch lacks the node of column '{}'", f.name);
    const fb::FieldNode* n = nodes->Get(static_cast<flatbuffers::uoffset_t>(node_++));
    // A null count of -1 is "not counted", as apache-arrow for JavaScript writes for slices: the bitmap says.
    if (n->length() < 0 || n->null_count() < -1 || n->null_count() > n->length())
      return Error::format("column '{}' has a length of {} with {} nulls", f.name, n->length(), n->null_count());
    // The count may still be -1 or simply wrong here; validity() replaces it with what the bitmap
    // says.
    return *n;
  }

  Result<Buf> buffer(const Field& f) {
    const auto* buffers = rb_.buffers();
    if (!buffers || buffer_ >= buffers->size())
      return Error::format("record batch lacks a buffer of column '{}'", f.name);
    const fb::Buffer* b = buffers->Get(static_cast<flatbuffers::uoffset_t>(buffer_++));
    // Offset and length both come from the input, so their sum may overflow; an empty result is
    // refused just like an end past the body.
    auto end = checked_add(b->offset(), b->length());
    if (b->offset() < 0 || b->length() < 0 || !end || *end > in_.body.size)
      return Error::format("a buffer of column '{}' lies outside the message body", f.name);
    const uint8_t* p = in_.body.data + b->offset();
    int64_t n = b->length();
    // An empty buffer has no pointer, and no length prefix is expected even in a compressed body.
    // Code using the result must check lengths before it dereferences.
    if (n == 0) return Buf{};
    if (codec_) return uncompressed(f, p, n);
    // An aligned buffer shares the body's memory and keeps its owner alive. Others are copied,
    // because check_offsets() reads the data as an array of 32-bit or 64-bit integers.
    if (reinterpret_cast<uintptr_t>(p) % 8 == 0) return Buf{p, n, in_.body.owner};
    return copy(p, n);
  }

  Result<int64_t> variadic_count(const Field& f) {
    const auto* counts = rb_.variadic_buffer_counts();
    if (!counts || variadic_ >= counts->size())
      return Error::format("record batch lacks the buffer count of column '{}'", f.name);
    int64_t n = counts->Get(static_cast<flatbuffers::uoffset_t>(variadic_++));
    // A column cannot own more data buffers than are left in the batch. The subtraction cannot
    // wrap, as buffer() advances only while entries remain.
    const int64_t available = rb_.buffers() ? rb_.buffers()->size() - buffer_ : 0;
    if (n < 0 || n > available) return Error::format("column '{}' claims {} data buffers", f.name, n);
    return n;
  }

  const ReadOptions& options() const { return *in_.options; }
  const std::map<int64_t, ArrayPtr>& dictionaries() const { return *in_.dictionaries; }

private:
  static Buf copy(const uint8_t* p, int64_t n) {
    auto mem = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(n)]);
    std::memcpy(mem.get(), p, static_cast<size_t>(n));
    // The handle is stored beside the raw pointer, so the copy lives as long as some Buf refers to
    // it.
    return Buf{mem.get(), n, mem};
  }

  // A compressed buffer starts with its uncompressed length as 8 bytes, followed by the frame. A
  // 100-byte buffer thus hands 92 bytes to decompress().
  Result<Buf> uncompressed(const Field& f, const uint8_t* p, int64_t n) {
    if (n < 8) return Error::format("a compressed buffer of column '{}' is cut short", f.name);
    const int64_t length = load<int64_t>(p);
    if (length == -1) return copy(p + 8, n - 8);  // stored as is
    if (length < 0) return Error::format("a compressed buffer of column '{}' has a negative length", f.name);
    auto out = decompress(*codec_, {p + 8, static_cast<size_t>(n - 8)}, length);
    if (!out) return std::move(out).error().context(fmt::format("cannot decompress column '{}'", f.name));
    // The size is what the frame really produced, not the stated length; need() later compares it
    // with what the column requires.
    const int64_t size = out->size;
    std::shared_ptr<uint8_t[]> mem(std::move(out->data));
    return Buf{mem.get(), size, mem};
  }

  const BatchInput& in_;
  const fb::RecordBatch& rb_;
  std::optional<Compression> codec_;
  size_t node_ = 0, buffer_ = 0, variadic_ = 0;
};

// An empty `bytes` stands for a size calculation that overflowed, and fails like a buffer that is
// too short. Buffers longer than needed are accepted.
Status need(const Buf& b, std::optional<int64_t> bytes, const Field& f, const char* what) {
  if (!bytes || b.size < *bytes)
    return Error::format("the {} buffer of column '{}' is too short ({} bytes)", what, f.name, b.size);
  return ok_status();
}

// The validity bitmap; dropped when nothing is null, so that the null count always matches it.
Result<Buf> validity(Body& body, const Field& f, int64_t length, int64_t& null_count) {
  // The buffer is taken even when the node reports no nulls, because its entry is in the list
  // either way and the next read must not land on it.
  auto b = body.buffer(f);
  if (!b) return std::move(b).error();
  // An uncounted column without a bitmap has no nulls.
  if (null_count == 0 || (null_count < 0 && b->size == 0)) {
    null_count = 0;
    return Buf{};
  }
  VELMOR_TRY(need(*b, bitmap_bytes(length), f, "validity"));
  // The stated count is replaced by a real one. If a node claims 3 nulls in 10 rows but all 10
  // bits are set, the count becomes 0 and the bitmap is dropped.
  null_count = length - count_set_bits(b->data, 0, length);
  return null_count ? std::move(*b) : Buf{};
}

// No bitmap means that every slot is valid, which is how validity() reports a column without
// nulls.
bool is_valid(const Buf& validity, int64_t i) { return !validity.data || get_bit(validity.data, i); }

// A private copy of a buffer, made to overwrite what null slots hold.
uint8_t* make_writable(Buf& b) {
  auto mem = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(b.size)]);
  std::memcpy(mem.get(), b.data, static_cast<size_t>(b.size));
  b = Buf{mem.get(), b.size, mem};
  return mem.get();
}

// A first offset of at least 0, no decrease, and a last offset within the limit together prove
// that every value's range lies inside the data. check_utf8() relies on this having passed.
template <typename O>
Status check_offsets(const Buf& offsets, int64_t length, int64_t limit, const Field& f) {
  // An empty column may come without any offsets, so there is nothing to look at.
  if (length == 0) return ok_status();
  VELMOR_TRY(need(offsets, checked_mul(length + 1, sizeof(O)), f, "offsets"));
  const O* o = reinterpret_cast<const O*>(offsets.data);
  if (o[0] < 0) return Error::format("column '{}' has a negative offset", f.name);
  for (int64_t i = 0; i < length; ++i)
    if (o[i + 1] < o[i]) return Error::format("the offsets of column '{}' decrease at row {}", f.name, i);
  if (o[length] > limit)
    return Error::format("the offsets of column '{}' reach {} beyond its {} values", f.name, o[length], limit);
  return ok_status();
}

// Checking the whole range at once is cheaper than going row by row, but it can miss a character
// split between two values. With the bytes C3 A9 and offsets 0, 1, 2 the range is valid as a
// whole, yet row 1 starts at A9, and A9 & C0 is 80, a continuation byte.
template <typename O>
Status check_utf8(const Buf& validity, const Buf& offsets, const Buf& data, int64_t length, const Field& f) {
  if (length == 0) return ok_status();
  const O* o = reinterpret_cast<const O*>(offsets.data);
  const uint8_t* s = data.data;
  // Fast path: the whole range is UTF-8 and no value starts inside a character.
  bool whole = valid_utf8(s + o[0], o[length] - o[0]);
  for (int64_t i = 0; whole && i < length; ++i)
    if (o[i] < o[length] && (s[o[i]] & 0xC0) == 0x80 && o[i + 1] > o[i]) whole = false;
  if (whole) return ok_status();
  // The slow path decides: bad bytes under a null slot are let through, and the first valid row
  // that fails is named in the error.
  for (int64_t i = 0; i < length; ++i)
    if (is_valid(validity, i) && !valid_utf8(s + o[i], o[i + 1] - o[i]))
      return Error::format("column '{}' holds text that is not UTF-8 at row {}", f.name, i);
  return ok_status();
}

Result<ArrayPtr> decode(const Field& f, Body& body, int depth);

// Decodes a dictionary-encoded column: validity and indices come from the body, while the values
// are the array already decoded for the same id. Each index of a valid row is proven to lie inside
// that dictionary.
Result<ArrayPtr> decode_indices(const Field& f, Body& body, fb::FieldNode node) {
  // The dictionary has to be in the map before a batch that uses it is decoded.
  auto dict = body.dictionaries().find(f.dictionary->id);
  if (dict == body.dictionaries().end())
    return Error::format("column '{}' refers to dictionary {}, which the data never defines", f.name, f.dictionary->id);
  auto data = std::make_shared<ArrayData>();
  data->length = node.length();
  data->null_count = node.null_count();
  auto valid = validity(body, f, data->length, data->null_count);
  if (!valid) return std::move(valid).error();
  auto indices = body.buffer(f);
  if (!indices) return std::move(indices).error();
  const int w = f.dictionary->index_bit_width / 8;
  // The size is checked once for the whole column, so the loop below can load indices without
  // further tests.
  VELMOR_TRY(need(*indices, checked_mul(data->length, w), f, "index"));
  const int64_t size = dict->second->length;
  uint8_t* writable = nullptr;
  for (int64_t i = 0; i < data->length; ++i) {
    const uint8_t* p = indices->data + i * w;
    int64_t v;
    bool in_range;
    if (f.dictionary->index_signed) {
      v = w == 1 ? load<int8_t>(p) : w == 2 ? load<int16_t>(p) : w == 4 ? load<int32_t>(p) : load<int64_t>(p);
      in_range = v >= 0 && v < size;
    } else {
      uint64_t u = w == 1   ? load<uint8_t>(p)
                   : w == 2 ? load<uint16_t>(p)
                   : w == 4 ? load<uint32_t>(p)
                            : load<uint64_t>(p);
      // The comparison is made unsigned, before the conversion. The 64-bit index
      // 18446744073709551615 would turn into -1 as a signed number; here it is simply too large.
      in_range = u < static_cast<uint64_t>(size);
      v = static_cast<int64_t>(u);
    }
    if (in_range) continue;
    if (is_valid(*valid, i))
      return Error::format("column '{}' has index {} at row {}, its dictionary holds {} values", f.name, v, i, size);
    // Null slots may hold leftovers. Such an index is set to 0 instead of failing the batch, and
    // the buffer is copied only when the first one turns up.
    if (!writable) writable = make_writable(*indices);
    std::memset(writable + i * w, 0, static_cast<size_t>(w));
  }
  data->buffers = {std::move(*valid), std::move(*indices)};
  // The values are shared by pointer, so columns with the same dictionary id refer to one array.
  data->dictionary = dict->second;
  return ArrayPtr(std::move(data));
}

// A view takes 16 bytes: a 32-bit size, then either up to 12 bytes of content, or a 4-byte prefix,
// a 32-bit buffer index and a 32-bit offset. The data buffers follow the views, and their number
// comes from a separate list in the metadata.
Status decode_views(const Field& f, Body& body, ArrayData& data) {
  auto views = body.buffer(f);
  if (!views) return std::move(views).error();
  VELMOR_TRY(need(*views, checked_mul(data.length, 16), f, "view"));
  auto count = body.variadic_count(f);
  if (!count) return std::move(count).error();
  std::vector<Buf> variadic;
  auto sizes = std::make_shared<std::vector<int64_t>>();
  for (int64_t i = 0; i < *count; ++i) {
    auto b = body.buffer(f);
    if (!b) return std::move(b).error();
    // The lengths are gathered because the C data interface expects them as one more buffer at the
    // end.
    sizes->push_back(b->size);
    variadic.push_back(std::move(*b));
  }
  const bool text = f.type.id == TypeId::Utf8View && body.options().validate_utf8;
  // This refers into data.buffers, so it must not be used after the push_back calls below, which
  // may move the elements.
  const Buf& valid = data.buffers[0];
  uint8_t* writable = nullptr;
  for (int64_t i = 0; i < data.length; ++i) {
    const uint8_t* v = views->data + i * 16;
    const int32_t size = load<int32_t>(v);
    const uint8_t* chars = v + 4;
    bool ok = size >= 0;
    if (ok && size > 12) {
      const int32_t index = load<int32_t>(v + 8), offset = load<int32_t>(v + 12);
      // The index is tested before it selects a buffer, and the sum is made in 64 bits: an offset
      // of 2147483647 plus a size of 13 would overflow 32.
      ok = index >= 0 && index < *count && offset >= 0 && int64_t{offset} + size <= variadic[index].size;
      if (ok) chars = variadic[index].data + offset;
    }
    if (!is_valid(valid, i)) {
      // A null slot with a sound view is left as it is, which avoids the copy in the usual case.
      if (ok) continue;
      if (!writable) writable = make_writable(*views);
      // Sixteen zero bytes are a view of size 0, which refers to no data buffer.
      std::memset(writable + i * 16, 0, 16);
      continue;
    }
    if (!ok) return Error::format("column '{}' has a view outside its data at row {}", f.name, i);
    if (text && !valid_utf8(chars, size))
      return Error::format("column '{}' holds text that is not UTF-8 at row {}", f.name, i);
  }
  data.buffers.push_back(std::move(*views));
  for (Buf& b : variadic) data.buffers.push_back(std::move(b));
  // The vector itself is the owner of this buffer, so the lengths live as long as the array does.
  data.buffers.push_back(
      Buf{reinterpret_cast<const uint8_t*>(sizes->data()), static_cast<int64_t>(sizes->size() * 8), sizes});
  return ok_status();
}

// Both buffers are fetched before the offsets are checked, since the size of the character data is
// the limit they are checked against.
template <typename O>
Status decode_binary(const Field& f, Body& body, ArrayData& data) {
  auto offsets = body.buffer(f);
  if (!offsets) return std::move(offsets).error();
  auto chars = body.buffer(f);
  if (!chars) return std::move(chars).error();
  VELMOR_TRY(check_offsets<O>(*offsets, data.length, chars->size, f));
  const bool text = f.type.id == TypeId::Utf8 || f.type.id == TypeId::LargeUtf8;
  // This has to follow check_offsets(), because the text check reads through the offsets without
  // testing them.
  if (text && body.options().validate_utf8)
    VELMOR_TRY(check_utf8<O>(data.buffers[0], *offsets, *chars, data.length, f));
  data.buffers.push_back(std::move(*offsets));
  data.buffers.push_back(std::move(*chars));
  return ok_status();
}

// The offsets come before the child in the body, but can be checked only once the child is
// decoded, because its length is their limit.
template <typename O>
Status decode_list(const Field& f, Body& body, ArrayData& data, int depth) {
  auto offsets = body.buffer(f);
  if (!offsets) return std::move(offsets).error();
  auto child = decode(f.children[0], body, depth + 1);
  if (!child) return std::move(child).error();
  VELMOR_TRY(check_offsets<O>(*offsets, data.length, (*child)->length, f));
  data.buffers.push_back(std::move(*offsets));
  data.children.push_back(std::move(*child));
  return ok_status();
}

// Decodes one column and, by recursion, its children. The order of reads here mirrors the body:
// the node, then validity, then the type's own buffers, then the children.
Result<ArrayPtr> decode(const Field& f, Body& body, int depth) {
  // The limit bounds the recursion, so that deep nesting ends in an error and not in an exhausted
  // stack.
  if (depth > kMaxDepth) return Error("data is nested too deeply");
  auto node = body.node(f);
  if (!node) return std::move(node).error();
  // A dictionary column has the type of its values but stores indices, so this test must come
  // before the type is looked at.
  if (f.dictionary) return decode_indices(f, body, *node);
  auto data = std::make_shared<ArrayData>();
  data->length = node->length();
  data->null_count = node->null_count();
  const TypeId id = f.type.id;
  if (id == TypeId::Null) {
    // A null column has no buffers at all, not even validity, and each row counts as null whatever
    // the node states.
    data->null_count = data->length;
    return ArrayPtr(std::move(data));
  }
  auto valid = validity(body, f, data->length, data->null_count);
  if (!valid) return std::move(valid).error();
  // Validity goes in first, possibly empty; the helpers below find it as buffers[0].
  data->buffers.push_back(std::move(*valid));
  switch (id) {
    case TypeId::Binary:
    case TypeId::Utf8: VELMOR_TRY(decode_binary<int32_t>(f, body, *data)); break;
    case TypeId::LargeBinary:
    case TypeId::LargeUtf8: VELMOR_TRY(decode_binary<int64_t>(f, body, *data)); break;
    case TypeId::BinaryView:
    case TypeId::Utf8View: VELMOR_TRY(decode_views(f, body, *data)); break;
    case TypeId::List:
    case TypeId::Map: VELMOR_TRY(decode_list<int32_t>(f, body, *data, depth)); break;
    case TypeId::LargeList: VELMOR_TRY(decode_list<int64_t>(f, body, *data, depth)); break;
    case TypeId::FixedSizeList: {
      auto child = decode(f.children[0], body, depth + 1);
      if (!child) return std::move(child).error();
      // Five lists of size 3 need at least 15 child values; extra values are allowed.
      auto needed = checked_mul(data->length, f.type.list_size);
      if (!needed || (*child)->length < *needed)
        return Error::format("fixed-size list column '{}' has too few values", f.name);
      data->children.push_back(std::move(*child));
      break;
    }
    case TypeId::Struct:
      for (const Field& c : f.children) {
        auto child = decode(c, body, depth + 1);
        if (!child) return std::move(child).error();
        // Children may be longer than the struct, but a shorter one would leave rows without a
        // value.
        if ((*child)->length < data->length)
          return Error::format("field '{}' of struct column '{}' is shorter than the struct", c.name, f.name);
        data->children.push_back(std::move(*child));
      }
      break;
    default: {
      auto values = body.buffer(f);
      if (!values) return std::move(values).error();
      const int64_t bits = fixed_width_bits(f.type);
      // One-bit values are packed, and 1 / 8 would give 0 bytes per row, so they are sized as a
      // bitmap.
      auto bytes = bits == 1 ? std::optional<int64_t>(bitmap_bytes(data->length)) : checked_mul(data->length, bits / 8);
      VELMOR_TRY(need(*values, bytes, f, "value"));
      data->buffers.push_back(std::move(*values));
    }
  }
  return ArrayPtr(std::move(data));
}

}  // namespace

Result<DecodedBatch> decode_batch(const std::vector<Field>& fields, const BatchInput& input) {
  // One cursor serves all columns, so the fields must be in the order in which the batch was
  // written.
  Body body(input);
  VELMOR_TRY(body.check_metadata());
  DecodedBatch batch;
  batch.length = input.batch->length();
  if (batch.length < 0) return Error("record batch with a negative length");
  for (const Field& f : fields) {
    auto column = decode(f, body, 1);
    if (!column) return std::move(column).error();
    // A column may hold more rows than the batch and keeps its own length; only a shorter one is
    // refused.
    if ((*column)->length < batch.length)
      return Error::format("column '{}' holds {} rows, its record batch {}", f.name, (*column)->length, batch.length);
    batch.columns.push_back(std::move(*column));
  }
  return batch;
}

// Builds a new array and leaves both inputs unchanged, because columns decoded earlier may still
// point to `base`. Values from `delta` are numbered on from the end of `base`, so existing indices
// keep their meaning.
Result<ArrayPtr> concat_dictionary(const Field& values, const ArrayPtr& base, const ArrayPtr& delta) {
  const TypeId id = values.type.id;
  const int bits = fixed_width_bits(values.type);
  const bool binary =
      id == TypeId::Binary || id == TypeId::Utf8 || id == TypeId::LargeBinary || id == TypeId::LargeUtf8;
  // Booleans are refused because their packed bits cannot be joined as whole bytes. Types with
  // neither a fixed width nor plain offsets are refused too.
  if ((bits == 0 && !binary) || id == TypeId::Bool)
    return Error::format("delta dictionaries of {} values are not supported", type_name(id));
  const int64_t n = base->length + delta->length;
  auto out = std::make_shared<ArrayData>();
  out->length = n;
  out->null_count = base->null_count + delta->null_count;
  auto alloc = [](int64_t size) {
    // The memory is zeroed, so bits in a new bitmap start out as null, and at least one byte is
    // allocated even for size 0.
    auto mem = std::shared_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(std::max<int64_t>(size, 1))]());
    return Buf{mem.get(), size, mem};
  };
  Buf valid;
  if (out->null_count > 0) {
    valid = alloc(bitmap_bytes(n));
    auto* v = const_cast<uint8_t*>(valid.data);
    for (int64_t i = 0; i < n; ++i) {
      const ArrayData& src = i < base->length ? *base : *delta;
      const int64_t j = i < base->length ? i : i - base->length;
      // With 10 values in `base`, row 12 reads bit 2 of `delta` and sets bit 4 of byte 1. An input
      // without a bitmap counts as valid throughout.
      if (is_valid(src.buffers[0], j)) v[i >> 3] |= static_cast<uint8_t>(1u << (i & 7));
    }
  }
  out->buffers.push_back(std::move(valid));
  auto append = [&](const Buf& a, int64_t a_size, const Buf& b, int64_t b_size) {
    Buf joined = alloc(a_size + b_size);
    auto* p = const_cast<uint8_t*>(joined.data);
    if (a_size) std::memcpy(p, a.data, static_cast<size_t>(a_size));
    if (b_size) std::memcpy(p + a_size, b.data, static_cast<size_t>(b_size));
    return joined;
  };
  if (!binary) {
    const int64_t w = bits / 8;
    // Sizes come from the row counts and not from the buffers: trailing bytes in `base` would
    // otherwise push the values of `delta` out of place.
    out->buffers.push_back(append(base->buffers[1], base->length * w, delta->buffers[1], delta->length * w));
    return ArrayPtr(std::move(out));
  }
  const bool large = id == TypeId::LargeBinary || id == TypeId::LargeUtf8;
  const int64_t w = large ? 8 : 4;
  auto offset = [&](const ArrayData& d, int64_t i) -> int64_t {
    // An empty array may have no offsets buffer to read.
    if (d.length == 0) return 0;
    return large ? load<int64_t>(d.buffers[1].data + 8 * i) : load<int32_t>(d.buffers[1].data + 4 * i);
  };
  const int64_t a0 = offset(*base, 0), a1 = offset(*base, base->length);
  const int64_t b0 = offset(*delta, 0), b1 = offset(*delta, delta->length);
  // The joined offsets keep the width of the input, so with 32-bit offsets the characters must fit
  // in INT32_MAX bytes.
  if (!large && (a1 - a0) + (b1 - b0) > INT32_MAX) return Error("a dictionary grows beyond 2 GiB");
  Buf offsets = alloc((n + 1) * w);
  auto* o = const_cast<uint8_t*>(offsets.data);
  auto put = [&](int64_t i, int64_t v) {
    if (large)
      std::memcpy(o + 8 * i, &v, 8);
    else {
      int32_t v32 = static_cast<int32_t>(v);
      std::memcpy(o + 4 * i, &v32, 4);
    }
  };
  // Both parts are rebased. Offsets 5, 8, 10 in `base` become 0, 3, 5, and offsets 2, 6 in `delta`
  // then add 5 + 6 - 2 = 9.
  for (int64_t i = 0; i <= base->length; ++i) put(i, offset(*base, i) - a0);
  // This starts at 1 because the end of `base`, written by the loop above, is also the start of
  // the first `delta` value.
  for (int64_t i = 1; i <= delta->length; ++i) put(base->length + i, (a1 - a0) + offset(*delta, i) - b0);
  Buf chars = alloc((a1 - a0) + (b1 - b0));
  auto* c = const_cast<uint8_t*>(chars.data);
  // Only the characters between the first and last offset are copied, to match the rebased
  // offsets.
  if (a1 > a0) std::memcpy(c, base->buffers[2].data + a0, static_cast<size_t>(a1 - a0));
  if (b1 > b0) std::memcpy(c + (a1 - a0), delta->buffers[2].data + b0, static_cast<size_t>(b1 - b0));
  out->buffers.push_back(std::move(offsets));
  out->buffers.push_back(std::move(chars));
  return ArrayPtr(std::move(out));
}

}  // namespace velmor::arrow
