/*
 * Builds columns as raw buffers inside Col values, turns them into C data interface structs, and
 * separately turns such structs back into text. The builders fill a Col, and nested ones take
 * their children as finished Cols. make_batch passes the columns to to_c, which wraps them in a
 * struct column and exports schema first, then array, recursing through children and dictionaries.
 * An exported struct points into a heap block held in private_data, which its release callback
 * frees. Rendering goes the other way: render calls value for each row, and value recurses by
 * format string, reading just the C structs and no Col.
 */
#include "arrow_testing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace velmor::arrow::testing {

namespace {

// Packs validity flags least significant bit first, a set bit meaning present, and counts the
// nulls on the way. {true, false, true} gives the single byte 5 and null_count 1. Without nulls,
// which includes empty input, the result is nullopt, so the column goes out with no bitmap at all.
std::optional<std::vector<uint8_t>> bitmap(const std::vector<bool>& valid, int64_t& null_count) {
  null_count = 0;
  std::vector<uint8_t> bits((valid.size() + 7) / 8, 0);
  for (size_t i = 0; i < valid.size(); ++i) {
    if (valid[i])
      bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    else
      ++null_count;
  }
  if (null_count == 0) return std::nullopt;
  return bits;
}

// Looks at has_value() and not at the value inside, so for optional<bool> an engaged false counts
// as present.
template <typename T>
std::vector<bool> presence(const std::vector<std::optional<T>>& v) {
  std::vector<bool> out;
  for (const auto& x : v) out.push_back(x.has_value());
  return out;
}

// Adds the bytes of v in the machine's own byte order, with no padding between calls, so the
// position of a value in the buffer is its index times sizeof(T).
template <typename T>
void append(std::vector<uint8_t>& out, T v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof(T));
}

}  // namespace

// Fixed-width layout: bitmap, then values. A null still takes a slot, filled with T{}, because
// readers find row i at i * sizeof(T). The format is stored as given and must fit the width of T;
// several formats can share one T, such as dates and int32 numbers.
template <typename T>
Col prim(std::string format, const std::vector<std::optional<T>>& values) {
  Col c;
  c.format = std::move(format);
  c.length = static_cast<int64_t>(values.size());
  c.buffers.push_back(bitmap(presence(values), c.null_count));
  std::vector<uint8_t> data;
  for (const auto& v : values) append<T>(data, v.value_or(T{}));
  c.buffers.push_back(std::move(data));
  return c;
}

// The template body lives in this .cpp, so other translation units can link only against the types
// instantiated here. A new element type needs its own line.
template Col prim<int8_t>(std::string, const std::vector<std::optional<int8_t>>&);
template Col prim<uint8_t>(std::string, const std::vector<std::optional<uint8_t>>&);
template Col prim<int16_t>(std::string, const std::vector<std::optional<int16_t>>&);
template Col prim<uint16_t>(std::string, const std::vector<std::optional<uint16_t>>&);
template Col prim<int32_t>(std::string, const std::vector<std::optional<int32_t>>&);
template Col prim<uint32_t>(std::string, const std::vector<std::optional<uint32_t>>&);
template Col prim<int64_t>(std::string, const std::vector<std::optional<int64_t>>&);
template Col prim<uint64_t>(std::string, const std::vector<std::optional<uint64_t>>&);
template Col prim<float>(std::string, const std::vector<std::optional<float>>&);
template Col prim<double>(std::string, const std::vector<std::optional<double>>&);
template Col prim<__int128>(std::string, const std::vector<std::optional<__int128>>&);

Col bools(const std::vector<std::optional<bool>>& values) {
  Col c;
  c.format = "b";
  c.length = static_cast<int64_t>(values.size());
  c.buffers.push_back(bitmap(presence(values), c.null_count));
  // Values are bit-packed in the same order as the bitmap; a null leaves its value bit at 0.
  std::vector<uint8_t> bits((values.size() + 7) / 8, 0);
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i].value_or(false)) bits[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  c.buffers.push_back(std::move(bits));
  return c;
}

// Writes one offset more than there are values, so row i spans offset i to offset i + 1. {"a",
// nullopt, "c"} gives offsets 0, 1, 1, 2 over the data "ac". Empty input still yields the single
// offset 0.
Col strings(std::string format, const std::vector<std::optional<std::string>>& values) {
  Col c;
  // Has to be decided before format is moved from on the next line. It selects 64-bit offsets
  // instead of 32-bit ones.
  const bool large = format == "U" || format == "Z";
  c.format = std::move(format);
  c.length = static_cast<int64_t>(values.size());
  c.buffers.push_back(bitmap(presence(values), c.null_count));
  std::vector<uint8_t> offsets, data;
  auto put = [&](int64_t v) {
    large ? append<int64_t>(offsets, v) : append<int32_t>(offsets, static_cast<int32_t>(v));
  };
  put(0);
  for (const auto& v : values) {
    if (v) data.insert(data.end(), v->begin(), v->end());
    put(static_cast<int64_t>(data.size()));
  }
  c.buffers.push_back(std::move(offsets));
  c.buffers.push_back(std::move(data));
  return c;
}

// Gives a value a 16-byte view that starts with its length. Up to 12 bytes sit in the view itself;
// longer values go to a data buffer. Nulls get the view of an empty string, which is all zeros.
Col views(std::string format, const std::vector<std::optional<std::string>>& values) {
  Col c;
  c.format = std::move(format);
  c.length = static_cast<int64_t>(values.size());
  c.buffers.push_back(bitmap(presence(values), c.null_count));
  std::vector<uint8_t> view_bytes;
  std::vector<uint8_t> data[2];
  int long_count = 0;
  for (const auto& v : values) {
    uint8_t view[16] = {};
    const std::string s = v.value_or("");
    const int32_t n = static_cast<int32_t>(s.size());
    std::memcpy(view, &n, 4);
    if (n <= 12) {
      std::memcpy(view + 4, s.data(), s.size());
    } else {
      // Long values alternate between the two data buffers, so readers have to honour the buffer
      // index. Long values of 20, 15 and 13 bytes get index 0, 1, 0 and position 0, 0, 20.
      const int32_t index = long_count++ % 2;
      // Must be taken before the insert, while the buffer's size is still the start of this value.
      const int32_t where = static_cast<int32_t>(data[index].size());
      data[index].insert(data[index].end(), s.begin(), s.end());
      // A long view holds the length, the first 4 bytes as a prefix, the buffer index and the
      // position, at bytes 0, 4, 8 and 12.
      std::memcpy(view + 4, s.data(), 4);
      std::memcpy(view + 8, &index, 4);
      std::memcpy(view + 12, &where, 4);
    }
    view_bytes.insert(view_bytes.end(), view, view + 16);
  }
  c.buffers.push_back(std::move(view_bytes));
  std::vector<uint8_t> sizes;
  // Buffer order is bitmap, views, the two data buffers, then their sizes as int64. Both data
  // buffers are listed even when empty, so there are five entries. The size has to be recorded
  // before the buffer is moved away.
  for (auto& d : data) {
    append<int64_t>(sizes, static_cast<int64_t>(d.size()));
    c.buffers.push_back(std::move(d));
  }
  c.buffers.push_back(std::move(sizes));
  return c;
}

// Brings values to exactly width bytes: shorter ones are padded with zero bytes, longer ones cut.
// With width 4, "ab" is stored as 61 62 00 00. Nulls are stored as zeros.
Col fixed_binary(int width, const std::vector<std::optional<std::string>>& values) {
  Col c;
  c.format = "w:" + std::to_string(width);
  c.length = static_cast<int64_t>(values.size());
  c.buffers.push_back(bitmap(presence(values), c.null_count));
  std::vector<uint8_t> data;
  for (const auto& v : values) {
    std::string s = v.value_or(std::string(static_cast<size_t>(width), '\0'));
    s.resize(static_cast<size_t>(width), '\0');
    data.insert(data.end(), s.begin(), s.end());
  }
  c.buffers.push_back(std::move(data));
  return c;
}

// This type has no buffers, not even a bitmap, so the null count is what says that the rows are
// null.
Col nulls(int64_t n) {
  Col c;
  c.format = "n";
  c.length = n;
  c.null_count = n;
  return c;
}

// Turns sizes into running offsets: {2, 0, 1} gives 0, 2, 2, 3. A null list adds nothing and
// repeats the previous offset. The child must hold at least as many rows as the sizes add up to;
// this is not checked here.
Col list(std::string format, const std::vector<std::optional<int64_t>>& sizes, Col child) {
  Col c;
  const bool large = format == "+L";
  c.format = std::move(format);
  c.length = static_cast<int64_t>(sizes.size());
  c.buffers.push_back(bitmap(presence(sizes), c.null_count));
  std::vector<uint8_t> offsets;
  int64_t at = 0;
  auto put = [&](int64_t v) {
    large ? append<int64_t>(offsets, v) : append<int32_t>(offsets, static_cast<int32_t>(v));
  };
  put(0);
  for (const auto& s : sizes) put(at += s.value_or(0));
  c.buffers.push_back(std::move(offsets));
  c.children.push_back(std::move(child).named("item"));
  return c;
}

// There are no offsets: list i covers child rows i * n up to (i + 1) * n. The child therefore
// needs n rows for null lists too. In valid, nullopt marks a null list, while false counts as
// present.
Col fixed_list(int n, const std::vector<std::optional<bool>>& valid, Col child) {
  Col c;
  c.format = "+w:" + std::to_string(n);
  c.length = static_cast<int64_t>(valid.size());
  c.buffers.push_back(bitmap(presence(valid), c.null_count));
  c.children.push_back(std::move(child).named("item"));
  return c;
}

// Children line up with the struct by row, so they need a row even where the struct is null. As in
// fixed_list, just nullopt makes a row null.
Col structure(std::vector<Col> children, const std::vector<std::optional<bool>>& valid) {
  Col c;
  c.format = "+s";
  c.length = static_cast<int64_t>(valid.size());
  c.buffers.push_back(bitmap(presence(valid), c.null_count));
  c.children = std::move(children);
  return c;
}

// A map is laid out as a list of key/value structs. Keys and entries may not be null, so their
// nullable flag is cleared.
Col map(const std::vector<std::optional<int64_t>>& sizes, Col keys, Col values) {
  keys.flags = 0;
  // Read before keys is moved into the struct; it becomes the number of entries.
  const int64_t n = keys.length;
  Col entries = structure({std::move(keys).named("key"), std::move(values).named("value")},
                          std::vector<std::optional<bool>>(static_cast<size_t>(n), true));
  entries.flags = 0;
  // A map has the layout of a list with 32-bit offsets, so it is built as "+l" and just the format
  // is changed afterwards.
  Col c = list("+l", sizes, std::move(entries).named("entries"));
  c.format = "+m";
  return c;
}

// The result keeps the format, length and bitmap of the indices; the values hang off it. In C
// structs, too, the format of a dictionary column is that of its indices.
Col dictionary(Col indices, Col values) {
  indices.dictionary = std::make_shared<Col>(std::move(values));
  return indices;
}

namespace {

// Owns what an exported ArrowArray points to: buffers, pointer tables, child structs and the
// dictionary struct. It is allocated on the heap so these addresses hold even when the ArrowArray
// itself is copied elsewhere. dict is filled in only if the column has a dictionary.
struct ArrayPrivate {
  Col col;
  std::vector<const void*> ptrs;
  std::vector<ArrowArray> kids;
  std::vector<ArrowArray*> kid_ptrs;
  ArrowArray dict;
};

struct SchemaPrivate {
  std::string format, name, metadata;
  std::vector<ArrowSchema> kids;
  std::vector<ArrowSchema*> kid_ptrs;
  ArrowSchema dict;
};

// A child or dictionary that a consumer moved out has a null release and is skipped. The others
// must be released before the delete, since their structs lie inside the private block. Clearing
// release at the end marks this struct as released.
void release_array(ArrowArray* a) {
  auto* p = static_cast<ArrayPrivate*>(a->private_data);
  for (auto* k : p->kid_ptrs)
    if (k->release) k->release(k);
  if (a->dictionary && a->dictionary->release) a->dictionary->release(a->dictionary);
  delete p;
  a->release = nullptr;
}

void release_schema(ArrowSchema* s) {
  auto* p = static_cast<SchemaPrivate*>(s->private_data);
  for (auto* k : p->kid_ptrs)
    if (k->release) k->release(k);
  if (s->dictionary && s->dictionary->release) s->dictionary->release(s->dictionary);
  delete p;
  s->release = nullptr;
}

// Copies the strings from the Col into the private block, so the schema does not depend on c
// afterwards.
void export_schema_of(const Col& c, ArrowSchema* s) {
  auto* p = new SchemaPrivate;
  p->format = c.format;
  p->name = c.name;
  // The encoding is an int32 pair count, then for each pair key length, key, value length and
  // value, without terminators. One pair "k" and "vv" takes 4 + 4 + 1 + 4 + 2 = 15 bytes.
  // metadata_of reads this back.
  if (!c.metadata.empty()) {
    auto put = [&](int32_t v) { p->metadata.append(reinterpret_cast<const char*>(&v), 4); };
    put(static_cast<int32_t>(c.metadata.size()));
    for (const auto& [k, v] : c.metadata) {
      put(static_cast<int32_t>(k.size()));
      p->metadata += k;
      put(static_cast<int32_t>(v.size()));
      p->metadata += v;
    }
  }
  // Sized once up front: growing the vector later would move the child structs and leave kid_ptrs
  // dangling.
  p->kids.resize(c.children.size());
  for (size_t i = 0; i < c.children.size(); ++i) {
    export_schema_of(c.children[i], &p->kids[i]);
    p->kid_ptrs.push_back(&p->kids[i]);
  }
  // These pointers are taken after the strings are complete, as further appending could reallocate
  // them.
  s->format = p->format.c_str();
  s->name = p->name.c_str();
  s->metadata = p->metadata.empty() ? nullptr : p->metadata.data();
  s->flags = c.flags;
  s->n_children = static_cast<int64_t>(c.children.size());
  s->children = p->kid_ptrs.empty() ? nullptr : p->kid_ptrs.data();
  s->dictionary = nullptr;
  if (c.dictionary) {
    export_schema_of(*c.dictionary, &p->dict);
    s->dictionary = &p->dict;
  }
  s->release = release_schema;
  s->private_data = p;
}

// Takes over the Col and moves it into the private block, so the buffers are handed out without
// being copied. Children and dictionary are moved on into their own blocks and release themselves
// independently.
void export_array_of(Col c, ArrowArray* a) {
  auto* p = new ArrayPrivate;
  p->col = std::move(c);
  Col& col = p->col;
  // An absent buffer becomes a null pointer but keeps its place, as readers address buffers by
  // position.
  for (auto& b : col.buffers) p->ptrs.push_back(b ? b->data() : nullptr);
  p->kids.resize(col.children.size());
  for (size_t i = 0; i < col.children.size(); ++i) {
    export_array_of(std::move(col.children[i]), &p->kids[i]);
    p->kid_ptrs.push_back(&p->kids[i]);
  }
  a->length = col.length;
  a->null_count = col.null_count;
  a->offset = col.offset;
  a->n_buffers = static_cast<int64_t>(p->ptrs.size());
  a->buffers = p->ptrs.empty() ? nullptr : p->ptrs.data();
  a->n_children = static_cast<int64_t>(p->kids.size());
  a->children = p->kid_ptrs.empty() ? nullptr : p->kid_ptrs.data();
  a->dictionary = nullptr;
  if (col.dictionary) {
    export_array_of(std::move(*col.dictionary), &p->dict);
    a->dictionary = &p->dict;
  }
  a->release = release_array;
  a->private_data = p;
}

}  // namespace

// length is given separately because without columns there is nothing to derive it from. Both
// structs are left for the caller to release.
void to_c(std::vector<Col> columns, int64_t length, ArrowSchema* schema, ArrowArray* array) {
  Col top = structure(std::move(columns), std::vector<std::optional<bool>>(static_cast<size_t>(length), true));
  top.flags = 0;
  // The schema has to be exported first: it only reads top, whereas the array export moves the
  // contents out.
  export_schema_of(top, schema);
  export_array_of(std::move(top), array);
}

// The first column sets the row count, so the columns are expected to be equally long. No columns
// means 0 rows.
Batch make_batch(std::vector<Col> columns) {
  const int64_t length = columns.empty() ? 0 : columns[0].length;
  ArrowSchema s;
  ArrowArray a;
  to_c(std::move(columns), length, &s, &a);
  return Batch{OwnedSchema(&s), OwnedArray(&a)};
}

// --- rendering

namespace {

// Same bit order as bitmap writes: index 10 is bit 2 of byte 1.
bool bit(const void* bits, int64_t i) { return (static_cast<const uint8_t*>(bits)[i >> 3] >> (i & 7)) & 1; }

// Copies with memcpy so that the buffer need not be aligned for T. The caller must already have
// added the array's offset to i.
template <typename T>
T at(const ArrowArray& a, int buffer, int64_t i) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(a.buffers[buffer]) + i * static_cast<int64_t>(sizeof(T)), sizeof(T));
  return v;
}

std::string hex(const uint8_t* p, int64_t n) {
  std::string s = "x'";
  for (int64_t i = 0; i < n; ++i) s += fmt::format("{:02x}", p[i]);
  return s + "'";
}

// std::to_string has no overload for this type, so digits are split off from the low end and put
// in front. Negating in unsigned arithmetic also handles the smallest value, whose magnitude does
// not fit the signed type.
std::string int128(__int128 v) {
  if (v == 0) return "0";
  bool neg = v < 0;
  unsigned __int128 u = neg ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string s;
  while (u) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return neg ? "-" + s : s;
}

// Expands an IEEE half float. Normal values are (1024 + mant) * 2^(exp - 25): 0x3C00 has exp 15
// and mant 0, giving 1024 * 2^-10 = 1. Exponent 0 covers zero and subnormals, without the implicit
// 1024; 31 covers infinity and NaN. The sign is applied last, so -0 keeps it.
float half_to_float(uint16_t h) {
  const int sign = h >> 15, exp = (h >> 10) & 0x1F, mant = h & 0x3FF;
  float v;
  if (exp == 0)
    v = std::ldexp(static_cast<float>(mant), -24);
  else if (exp == 31)
    v = mant ? NAN : INFINITY;
  else
    v = std::ldexp(static_cast<float>(mant | 0x400), exp - 25);
  return sign ? -v : v;
}

std::string text(const uint8_t* p, int64_t n, bool utf8) {
  return utf8 ? "\"" + std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)) + "\"" : hex(p, n);
}

// Widens a dictionary index to int64, picking its stored width from the first letter of the
// column's format.
int64_t index_of(const std::string& f, const ArrowArray& a, int64_t i) {
  switch (f[0]) {
    case 'c': return at<int8_t>(a, 1, i);
    case 'C': return at<uint8_t>(a, 1, i);
    case 's': return at<int16_t>(a, 1, i);
    case 'S': return at<uint16_t>(a, 1, i);
    case 'i': return at<int32_t>(a, 1, i);
    case 'I': return at<uint32_t>(a, 1, i);
    case 'l': return at<int64_t>(a, 1, i);
    default: return static_cast<int64_t>(at<uint64_t>(a, 1, i));
  }
}

// Renders one logical row; the array's offset is added here, so callers pass rows relative to it.
std::string value(const ArrowSchema& s, const ArrowArray& a, int64_t row) {
  const std::string f = s.format;
  const int64_t i = a.offset + row;
  // Has to come before the bitmap test, because a null-type array may have no buffer table to look
  // into.
  if (f == "n") return "null";
  // A negative null_count, meaning unknown, also leads to the bitmap; a count of 0 skips it.
  if (a.null_count != 0 && a.buffers[0] && !bit(a.buffers[0], i)) return "null";
  // Must precede the format tests: the format describes the indices, and would otherwise print the
  // index instead of the value it refers to.
  if (s.dictionary) return value(*s.dictionary, *a.dictionary, index_of(f, a, i));
  if (f == "b") return bit(a.buffers[1], i) ? "true" : "false";
  if (f == "c") return std::to_string(at<int8_t>(a, 1, i));
  if (f == "C") return std::to_string(at<uint8_t>(a, 1, i));
  if (f == "s") return std::to_string(at<int16_t>(a, 1, i));
  if (f == "S") return std::to_string(at<uint16_t>(a, 1, i));
  if (f == "i") return std::to_string(at<int32_t>(a, 1, i));
  if (f == "I") return std::to_string(at<uint32_t>(a, 1, i));
  if (f == "l") return std::to_string(at<int64_t>(a, 1, i));
  if (f == "L") return std::to_string(at<uint64_t>(a, 1, i));
  if (f == "e") return fmt::format("{}", half_to_float(at<uint16_t>(a, 1, i)));
  if (f == "f") return fmt::format("{}", at<float>(a, 1, i));
  if (f == "g") return fmt::format("{}", at<double>(a, 1, i));
  if (f == "u" || f == "z") {
    const int32_t b = at<int32_t>(a, 1, i), e = at<int32_t>(a, 1, i + 1);
    return text(static_cast<const uint8_t*>(a.buffers[2]) + b, e - b, f == "u");
  }
  if (f == "U" || f == "Z") {
    const int64_t b = at<int64_t>(a, 1, i), e = at<int64_t>(a, 1, i + 1);
    return text(static_cast<const uint8_t*>(a.buffers[2]) + b, e - b, f == "U");
  }
  if (f == "vu" || f == "vz") {
    const uint8_t* v = static_cast<const uint8_t*>(a.buffers[1]) + i * 16;
    int32_t n, index, where;
    std::memcpy(&n, v, 4);
    // Mirrors views: short text starts right after the length, and long text is found through the
    // index, with data buffers starting at position 2.
    if (n <= 12) return text(v + 4, n, f == "vu");
    std::memcpy(&index, v + 8, 4);
    std::memcpy(&where, v + 12, 4);
    return text(static_cast<const uint8_t*>(a.buffers[2 + index]) + where, n, f == "vu");
  }
  if (f.rfind("w:", 0) == 0) {
    const int w = std::stoi(f.substr(2));
    return hex(static_cast<const uint8_t*>(a.buffers[1]) + i * w, w);
  }
  // The format is "d:precision,scale" with an optional third number for the bit width, 128 if
  // absent. The unscaled value is printed with the scale as exponent: 12345 under "d:10,2" becomes
  // "12345e-2". Other widths are shown as hex of the stored bytes.
  if (f.rfind("d:", 0) == 0) {
    const bool wide = std::count(f.begin(), f.end(), ',') == 2;
    const int bits = wide ? std::stoi(f.substr(f.rfind(',') + 1)) : 128;
    if (bits == 128)
      return int128(at<__int128>(a, 1, i)) + "e-" +
             f.substr(f.find(',') + 1, f.find(',', f.find(',') + 1) - f.find(',') - 1);
    return hex(static_cast<const uint8_t*>(a.buffers[1]) + i * bits / 8, bits / 8);
  }
  if (f == "tdD" || f == "tts" || f == "ttm" || f == "tiM") return f + ":" + std::to_string(at<int32_t>(a, 1, i));
  if (f == "tdm" || f == "ttu" || f == "ttn" || f.rfind("ts", 0) == 0 || f.rfind("tD", 0) == 0)
    return f + ":" + std::to_string(at<int64_t>(a, 1, i));
  // A slot holds two int32 values, so slot 3 reads elements 6 and 7.
  if (f == "tiD")
    return f + ":" + std::to_string(at<int32_t>(a, 1, 2 * i)) + "/" + std::to_string(at<int32_t>(a, 1, 2 * i + 1));
  if (f == "tin") {
    const auto* p = static_cast<const uint8_t*>(a.buffers[1]) + i * 16;
    int32_t m, d;
    int64_t ns;
    std::memcpy(&m, p, 4);
    std::memcpy(&d, p + 4, 4);
    std::memcpy(&ns, p + 8, 8);
    return fmt::format("{}:{}/{}/{}", f, m, d, ns);
  }
  // Renders child rows b up to but excluding e; an empty range gives just the brackets. Lists go
  // through value, which adds the child's offset. Maps go straight to the key and value arrays, so
  // the offset of the entries struct must be added by hand.
  auto items = [&](int64_t b, int64_t e, const char* open, const char* close) {
    std::string out = open;
    for (int64_t k = b; k < e; ++k) {
      if (k > b) out += ", ";
      if (f == "+m") {
        const ArrowArray& entries = *a.children[0];
        out += value(*s.children[0]->children[0], *entries.children[0], entries.offset + k) + " => " +
               value(*s.children[0]->children[1], *entries.children[1], entries.offset + k);
      } else {
        out += value(*s.children[0], *a.children[0], k);
      }
    }
    return out + close;
  };
  if (f == "+l") return items(at<int32_t>(a, 1, i), at<int32_t>(a, 1, i + 1), "[", "]");
  if (f == "+L") return items(at<int64_t>(a, 1, i), at<int64_t>(a, 1, i + 1), "[", "]");
  if (f == "+m") return items(at<int32_t>(a, 1, i), at<int32_t>(a, 1, i + 1), "{", "}");
  if (f.rfind("+w:", 0) == 0) {
    const int n = std::stoi(f.substr(3));
    // i already includes the offset, which counts whole lists, so multiplying by n scales it too.
    return items(i * n, (i + 1) * n, "[", "]");
  }
  if (f == "+s") {
    std::string out = "{";
    for (int64_t k = 0; k < s.n_children; ++k) {
      if (k) out += ", ";
      // Passes i and not row: a struct's offset applies to its children as well, on top of their
      // own.
      out += std::string(s.children[k]->name) + ": " + value(*s.children[k], *a.children[k], i);
    }
    return out + "}";
  }
  throw std::runtime_error("cannot render format " + f);
}

}  // namespace

std::vector<std::string> render(const ArrowSchema& schema, const ArrowArray& array) {
  std::vector<std::string> rows;
  for (int64_t r = 0; r < array.length; ++r) rows.push_back(value(schema, array, r));
  return rows;
}

// Rows of the batches are joined in order, and the one table schema serves them all.
std::vector<std::string> render(const IpcTable& table) {
  std::vector<std::string> rows;
  for (const auto& b : table.batches) {
    auto more = render(*table.schema.get(), *b.get());
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

// Covers just the top-level columns. A dictionary column shows its index format and then the value
// format in braces, as in "d:c{u}".
std::string describe(const ArrowSchema& schema) {
  std::string out;
  for (int64_t i = 0; i < schema.n_children; ++i) {
    const ArrowSchema& c = *schema.children[i];
    if (i) out += " ";
    out += std::string(c.name) + ":" + c.format;
    if (c.dictionary) out += std::string("{") + c.dictionary->format + "}";
  }
  return out;
}

// A null pointer gives an empty result. The data carries no total size, so the counts and lengths
// in it must be right.
KeyValues metadata_of(const char* metadata) {
  KeyValues out;
  if (!metadata) return out;
  // Reads the next int32 and advances the shared cursor; the key and value bytes advance it too,
  // so the reads must stay in this order.
  auto get = [&]() {
    int32_t v;
    std::memcpy(&v, metadata, 4);
    metadata += 4;
    return v;
  };
  for (int32_t n = get(); n > 0; --n) {
    int32_t k = get();
    std::string key(metadata, static_cast<size_t>(k));
    metadata += k;
    int32_t v = get();
    out.emplace_back(std::move(key), std::string(metadata, static_cast<size_t>(v)));
    metadata += v;
  }
  return out;
}

// A file that cannot be opened yields an empty vector, just like an empty file. Binary mode keeps
// line-ending translation away from the bytes.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the content of an existing file.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velmor::arrow::testing

#include "every_type.hpp"

namespace velmor::arrow::testing {

std::vector<Col> every_type_for_js() {
  std::vector<Col> all = every_type();
  return all;
}

}  // namespace velmor::arrow::testing
