// C data interface schemas: format strings, flags and metadata, to and from our fields.

#include <charconv>
#include <cstring>
#include <memory>

#include "arrow/field.hpp"

namespace velmor::arrow {

// Gives the bits one value takes in a values buffer, judged by the type alone: a dictionary's
// index width is not considered. Types without such a width, nested ones included, give 0. A
// fixed-size binary of 16 bytes gives 128.
int fixed_width_bits(const DataType& type) {
  switch (type.id) {
    case TypeId::Bool: return 1;
    case TypeId::Int:
    case TypeId::Float:
    case TypeId::Decimal:
    case TypeId::Date:
    case TypeId::Time: return type.bit_width;
    case TypeId::Timestamp:
    case TypeId::Duration: return 64;
    case TypeId::Interval:
      return type.interval == IntervalUnit::YearMonth ? 32 : type.interval == IntervalUnit::DayTime ? 64 : 128;
    case TypeId::FixedSizeBinary: return type.byte_width * 8;
    default: return 0;
  }
}

const char* type_name(TypeId id) {
  switch (id) {
    case TypeId::Null: return "null";
    case TypeId::Bool: return "bool";
    case TypeId::Int: return "int";
    case TypeId::Float: return "float";
    case TypeId::Binary: return "binary";
    case TypeId::LargeBinary: return "large binary";
    case TypeId::Utf8: return "utf8";
    case TypeId::LargeUtf8: return "large utf8";
    case TypeId::BinaryView: return "binary view";
    case TypeId::Utf8View: return "utf8 view";
    case TypeId::FixedSizeBinary: return "fixed-size binary";
    case TypeId::Decimal: return "decimal";
    case TypeId::Date: return "date";
    case TypeId::Time: return "time";
    case TypeId::Timestamp: return "timestamp";
    case TypeId::Duration: return "duration";
    case TypeId::Interval: return "interval";
    case TypeId::List: return "list";
    case TypeId::LargeList: return "large list";
    case TypeId::FixedSizeList: return "fixed-size list";
    case TypeId::Struct: return "struct";
    case TypeId::Map: return "map";
  }
  return "?";
}

// Turns the index description into an ordinary integer type, so format_of can write it: 16
// unsigned bits become "S".
DataType index_type(const DictionaryEncoding& dictionary) {
  DataType t;
  t.id = TypeId::Int;
  t.bit_width = dictionary.index_bit_width;
  t.is_signed = dictionary.index_signed;
  return t;
}

namespace {

DataType make(TypeId id, int32_t bits = 0) {
  DataType t;
  t.id = id;
  t.bit_width = bits;
  return t;
}

DataType make_int(int32_t bits, bool is_signed) {
  DataType t = make(TypeId::Int, bits);
  t.is_signed = is_signed;
  return t;
}

// An unknown letter gives nullopt, which makes parse_primitive refuse the whole format.
std::optional<TimeUnit> unit_of(char c) {
  switch (c) {
    case 's': return TimeUnit::Second;
    case 'm': return TimeUnit::Milli;
    case 'u': return TimeUnit::Micro;
    case 'n': return TimeUnit::Nano;
    default: return std::nullopt;
  }
}

// The inverse of unit_of. It indexes by the enumerator's value, so TimeUnit must stay numbered
// Second, Milli, Micro, Nano from 0.
char unit_char(TimeUnit unit) { return "smun"[static_cast<int>(unit)]; }

// Parses "a,b[,c]" after a prefix; every number must be a non-negative int32.
bool parse_ints(std::string_view text, std::vector<int32_t>& out) {
  // For "9,2,32" the rounds append 9, 2 and 32, each removing its digits and the comma after them.
  while (!text.empty()) {
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars accepts a minus sign and reports values too large for int32 as an error, so both
    // tests are needed.
    if (ec != std::errc() || v < 0) return false;
    out.push_back(v);
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    if (text.empty()) break;
    if (text.front() != ',') return false;
    text.remove_prefix(1);
    // A comma must be followed by another number: "9," is refused.
    if (text.empty()) return false;
  }
  return !out.empty();
}

// Nullopt means only that the format is not one of these; field_from_c then tries parse_nested
// before it reports an error.
std::optional<DataType> parse_primitive(std::string_view f) {
  if (f.size() == 1) {
    switch (f[0]) {
      case 'n': return make(TypeId::Null);
      case 'b': return make(TypeId::Bool);
      case 'c': return make_int(8, true);
      case 'C': return make_int(8, false);
      case 's': return make_int(16, true);
      case 'S': return make_int(16, false);
      case 'i': return make_int(32, true);
      case 'I': return make_int(32, false);
      case 'l': return make_int(64, true);
      case 'L': return make_int(64, false);
      case 'e': return make(TypeId::Float, 16);
      case 'f': return make(TypeId::Float, 32);
      case 'g': return make(TypeId::Float, 64);
      case 'z': return make(TypeId::Binary);
      case 'Z': return make(TypeId::LargeBinary);
      case 'u': return make(TypeId::Utf8);
      case 'U': return make(TypeId::LargeUtf8);
      default: return std::nullopt;
    }
  }
  if (f == "vz") return make(TypeId::BinaryView);
  if (f == "vu") return make(TypeId::Utf8View);
  if (f == "tdD") return make(TypeId::Date, 32);
  if (f == "tdm") return make(TypeId::Date, 64);
  if (f.size() == 3 && f.substr(0, 2) == "tt") {
    auto unit = unit_of(f[2]);
    if (!unit) return std::nullopt;
    // Seconds and milliseconds of a day fit in 32 bits; the finer units need 64.
    DataType t = make(TypeId::Time, *unit == TimeUnit::Second || *unit == TimeUnit::Milli ? 32 : 64);
    t.unit = *unit;
    return t;
  }
  if (f.size() == 3 && f.substr(0, 2) == "tD") {
    auto unit = unit_of(f[2]);
    if (!unit) return std::nullopt;
    DataType t = make(TypeId::Duration);
    t.unit = *unit;
    return t;
  }
  // The colon is required even without a timezone: "tsu:" gives microseconds and an empty
  // timezone, "tsu:UTC" gives "UTC".
  if (f.size() >= 4 && f.substr(0, 2) == "ts" && f[3] == ':') {
    auto unit = unit_of(f[2]);
    if (!unit) return std::nullopt;
    DataType t = make(TypeId::Timestamp);
    t.unit = *unit;
    t.timezone = std::string(f.substr(4));
    return t;
  }
  if (f == "tiM" || f == "tiD" || f == "tin") {
    DataType t = make(TypeId::Interval);
    t.interval = f[2] == 'M'   ? IntervalUnit::YearMonth
                 : f[2] == 'D' ? IntervalUnit::DayTime
                               : IntervalUnit::MonthDayNano;
    return t;
  }
  if (f.substr(0, 2) == "w:") {
    std::vector<int32_t> n;
    if (!parse_ints(f.substr(2), n) || n.size() != 1) return std::nullopt;
    DataType t = make(TypeId::FixedSizeBinary);
    t.byte_width = n[0];
    return t;
  }
  if (f.substr(0, 2) == "d:") {
    std::vector<int32_t> n;
    // Precision and scale are required and the width is optional: "d:10,2" means 128 bits,
    // "d:9,2,32" means 32. Whether the width is a supported one is left to validate_field.
    if (!parse_ints(f.substr(2), n) || n.size() > 3 || n.size() < 2) return std::nullopt;
    DataType t = make(TypeId::Decimal, n.size() == 3 ? n[2] : 128);
    t.precision = n[0];
    t.scale = n[1];
    return t;
  }
  return std::nullopt;
}

// Recognises just the container itself; its element types come from the child schemas, whose
// number validate_field checks.
std::optional<DataType> parse_nested(std::string_view f) {
  if (f == "+l") return make(TypeId::List);
  if (f == "+L") return make(TypeId::LargeList);
  if (f == "+s") return make(TypeId::Struct);
  if (f == "+m") return make(TypeId::Map);
  if (f.substr(0, 3) == "+w:") {
    std::vector<int32_t> n;
    if (!parse_ints(f.substr(3), n) || n.size() != 1) return std::nullopt;
    DataType t = make(TypeId::FixedSizeList);
    t.list_size = n[0];
    return t;
  }
  return std::nullopt;
}

// Here `indices` is the type parsed from the outer format, because the C interface describes a
// dictionary-encoded column by its index type.
Result<DictionaryEncoding> dictionary_from_c(const DataType& indices, int64_t flags) {
  if (indices.id != TypeId::Int) return Error("dictionary indices must be integers");
  DictionaryEncoding d;
  d.index_bit_width = indices.bit_width;
  d.index_signed = indices.is_signed;
  d.ordered = (flags & ARROW_FLAG_DICTIONARY_ORDERED) != 0;
  return d;
}

}  // namespace

// Builds a field from a C schema by recursion over its children and its dictionary. Strings are
// copied, so the result does not depend on `c` staying alive, and `c` is not released here. The
// depth check comes first, so a very deep or cyclic schema ends in an error instead of exhausting
// the stack.
Result<Field> field_from_c(const ArrowSchema& c, int depth) {
  if (depth > kMaxDepth) return Error("schema is nested too deeply");
  if (!c.format) return Error("schema without a format");
  std::string_view format = c.format;
  Field field;
  field.name = c.name ? c.name : "";
  field.nullable = (c.flags & ARROW_FLAG_NULLABLE) != 0;
  auto metadata = decode_c_metadata(c.metadata);
  if (!metadata) return std::move(metadata).error();
  field.metadata = std::move(*metadata);
  auto type = parse_primitive(format);
  if (!type) type = parse_nested(format);
  if (!type) return Error::format("unsupported Arrow type format '{}'", format);
  // Checked before the loop, which would otherwise index a null array. A null array is fine when
  // the count is 0.
  if (c.n_children < 0 || (c.n_children > 0 && !c.children)) return Error("schema with broken children");
  for (int64_t i = 0; i < c.n_children; ++i) {
    if (!c.children[i]) return Error("schema with broken children");
    auto child = field_from_c(*c.children[i], depth + 1);
    if (!child) return std::move(child).error();
    field.children.push_back(std::move(*child));
  }
  // The outer format describes the indices and the nested schema the values. Format "s" with a
  // dictionary of format "u" becomes a Utf8 field with signed 16-bit indices. Name, metadata and
  // nullability stay those of the outer schema.
  if (c.dictionary) {
    auto dict = dictionary_from_c(*type, c.flags);
    if (!dict) return std::move(dict).error();
    auto values = field_from_c(*c.dictionary, depth + 1);
    if (!values) return std::move(values).error();
    // A Field has room for one index description, so a second level could not be represented.
    if (values->dictionary) return Error("dictionaries of dictionary-encoded values are not supported");
    field.dictionary = *dict;
    field.type = values->type;
    field.children = std::move(values->children);
  } else {
    field.type = std::move(*type);
  }
  // Must follow the assignment of field.type above, which would overwrite the flag. The flag is
  // read from the outer schema also for dictionary-encoded maps, matching where export_field puts
  // it.
  if (field.type.id == TypeId::Map) field.type.keys_sorted = (c.flags & ARROW_FLAG_MAP_KEYS_SORTED) != 0;
  // Runs once the type and children are final, so a dictionary field is judged by its value type.
  VELMOR_TRY(validate_field(field, depth));
  return field;
}

// Columns arrive as the children of one top-level struct. Its fields and metadata are moved into
// the Schema, while its name and flags are dropped.
Result<Schema> schema_from_c(const ArrowSchema& c) {
  auto top = field_from_c(c);
  if (!top) return std::move(top).error().context("cannot use the Arrow schema");
  if (top->type.id != TypeId::Struct || top->dictionary)
    return Error("cannot use the Arrow schema").caused_by("the top level is not a struct of columns");
  Schema schema;
  schema.fields = std::move(top->children);
  schema.metadata = std::move(top->metadata);
  return schema;
}

// Checks a field and everything below it in three stages: widths and sizes, then the shape of the
// children, then the dictionary and the recursion. The first problem found is returned.
Status validate_field(const Field& field, int depth) {
  if (depth > kMaxDepth) return Error("schema is nested too deeply");
  const DataType& t = field.type;
  // Requires exactly n children and names the field and its actual count in the error.
  auto children = [&](size_t n) -> Status {
    if (field.children.size() != n)
      return Error::format("{} field '{}' has {} children", type_name(t.id), field.name, field.children.size());
    return ok_status();
  };
  switch (t.id) {
    case TypeId::Int:
      if (t.bit_width != 8 && t.bit_width != 16 && t.bit_width != 32 && t.bit_width != 64)
        return Error::format("integer field '{}' has a width of {} bits", field.name, t.bit_width);
      break;
    case TypeId::Decimal:
      if (t.bit_width != 32 && t.bit_width != 64 && t.bit_width != 128 && t.bit_width != 256)
        return Error::format("decimal field '{}' has a width of {} bits", field.name, t.bit_width);
      break;
    case TypeId::FixedSizeBinary:
      if (t.byte_width < 0) return Error::format("fixed-size binary field '{}' has a negative width", field.name);
      break;
    case TypeId::FixedSizeList:
      if (t.list_size < 0) return Error::format("fixed-size list field '{}' has a negative size", field.name);
      break;
    default: break;
  }
  switch (t.id) {
    case TypeId::List:
    case TypeId::LargeList:
    case TypeId::FixedSizeList: VELMOR_TRY(children(1)); break;
    case TypeId::Map: {
      VELMOR_TRY(children(1));
      const Field& entries = field.children[0];
      // Map entries are a plain struct of exactly two fields, key and value, so code handling maps
      // can index both without checking again.
      if (entries.type.id != TypeId::Struct || entries.children.size() != 2 || entries.dictionary)
        return Error::format("map field '{}' does not hold key-value entries", field.name);
      break;
    }
    // A struct may have any number of children, including none.
    case TypeId::Struct: break;
    // The remaining types are leaves, so a child under one of them is an error.
    default: VELMOR_TRY(children(0)); break;
  }
  if (field.dictionary) {
    const auto& d = *field.dictionary;
    if (d.index_bit_width != 8 && d.index_bit_width != 16 && d.index_bit_width != 32 && d.index_bit_width != 64)
      return Error::format("dictionary field '{}' has indices of {} bits", field.name, d.index_bit_width);
  }
  for (const Field& child : field.children) {
    // Refuses a dictionary whose values directly contain a dictionary-encoded child. A plain
    // struct with dictionary-encoded columns passes, because its own dictionary is unset.
    if (child.dictionary && field.dictionary)
      return Error("dictionaries of dictionary-encoded values are not supported");
    VELMOR_TRY(validate_field(child, depth + 1));
  }
  return ok_status();
}

// --- metadata: int32 count, then per entry int32 key length, key, int32 value length, value (native order)

std::string encode_c_metadata(const KeyValues& metadata) {
  // The result is binary and contains zero bytes, so its length must come from the string, not
  // from strlen. One entry "k" = "ab" takes 15 bytes: 4 for the count, 4 + 1 for the key and 4 + 2
  // for the value.
  std::string out;
  auto put32 = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  put32(static_cast<int32_t>(metadata.size()));
  for (const auto& [k, v] : metadata) {
    put32(static_cast<int32_t>(k.size()));
    out += k;
    put32(static_cast<int32_t>(v.size()));
    out += v;
  }
  return out;
}

Result<KeyValues> decode_c_metadata(const char* metadata) {
  KeyValues out;
  // A null pointer is how the interface says there is no metadata; it gives an empty list, not an
  // error.
  if (!metadata) return out;
  // The ABI gives no length: the encoding is trusted as the producer's own, but counts must stay sane.
  auto get32 = [&](const char*& p) {
    int32_t v;
    // Copied bytewise because a number that follows a key or value of odd length is not aligned.
    // The lambda also moves the caller's pointer past the number.
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  };
  const char* p = metadata;
  int32_t n = get32(p);
  if (n < 0) return Error("schema metadata with a negative count");
  for (int32_t i = 0; i < n; ++i) {
    int32_t klen = get32(p);
    // Must come before the cast below, where a negative length would turn into a huge size.
    if (klen < 0) return Error("schema metadata with a negative length");
    std::string key(p, static_cast<size_t>(klen));
    p += klen;
    int32_t vlen = get32(p);
    if (vlen < 0) return Error("schema metadata with a negative length");
    out.emplace_back(std::move(key), std::string(p, static_cast<size_t>(vlen)));
    p += vlen;
  }
  return out;
}

// --- export

namespace {

// Writes the strings that parse_primitive and parse_nested read, so a change to one side needs the
// same change on the other. It looks at the type alone; export_field deals with dictionaries.
std::string format_of(const DataType& t) {
  switch (t.id) {
    case TypeId::Null: return "n";
    case TypeId::Bool: return "b";
    case TypeId::Int: {
      const char* s = t.is_signed ? "csil" : "CSIL";
      // Picks the letter by width: 16 bits gives index 1, so "s" when signed and "S" when
      // unsigned. Widths other than 8, 16 and 32 fall to the 64-bit letter, so the width should
      // have been validated before.
      int i = t.bit_width == 8 ? 0 : t.bit_width == 16 ? 1 : t.bit_width == 32 ? 2 : 3;
      return std::string(1, s[i]);
    }
    case TypeId::Float: return t.bit_width == 16 ? "e" : t.bit_width == 32 ? "f" : "g";
    case TypeId::Binary: return "z";
    case TypeId::LargeBinary: return "Z";
    case TypeId::Utf8: return "u";
    case TypeId::LargeUtf8: return "U";
    case TypeId::BinaryView: return "vz";
    case TypeId::Utf8View: return "vu";
    case TypeId::FixedSizeBinary: return "w:" + std::to_string(t.byte_width);
    case TypeId::Decimal: {
      std::string s = "d:" + std::to_string(t.precision) + "," + std::to_string(t.scale);
      // 128 is the width assumed when none is written, so precision 10 and scale 2 give "d:10,2"
      // at 128 bits and "d:10,2,256" at 256.
      if (t.bit_width != 128) s += "," + std::to_string(t.bit_width);
      return s;
    }
    case TypeId::Date: return t.bit_width == 32 ? "tdD" : "tdm";
    case TypeId::Time: return std::string("tt") + unit_char(t.unit);
    case TypeId::Timestamp: return std::string("ts") + unit_char(t.unit) + ":" + t.timezone;
    case TypeId::Duration: return std::string("tD") + unit_char(t.unit);
    case TypeId::Interval:
      return t.interval == IntervalUnit::YearMonth ? "tiM" : t.interval == IntervalUnit::DayTime ? "tiD" : "tin";
    case TypeId::List: return "+l";
    case TypeId::LargeList: return "+L";
    case TypeId::FixedSizeList: return "+w:" + std::to_string(t.list_size);
    case TypeId::Struct: return "+s";
    case TypeId::Map: return "+m";
  }
  return "n";
}

// Owns what the exported ArrowSchema points to: its strings, the child structs, the pointer array
// and the dictionary struct. It lives on the heap until release_schema deletes it, so those
// pointers stay valid even if the outer struct is copied elsewhere.
struct SchemaPrivate {
  std::string format, name, metadata;
  bool has_metadata = false;
  std::vector<ArrowSchema> child_structs;
  std::vector<ArrowSchema*> child_ptrs;
  ArrowSchema dictionary_struct;
};

void release_schema(ArrowSchema* s) {
  auto* p = static_cast<SchemaPrivate*>(s->private_data);
  // Children go first, as their structs are stored inside `p`. A child whose release is already
  // null was released or moved out by the consumer and must not be released again.
  for (ArrowSchema* child : p->child_ptrs)
    if (child->release) child->release(child);
  if (s->dictionary && s->dictionary->release) s->dictionary->release(s->dictionary);
  delete p;
  // A null release marks the struct as released under the C interface. The struct itself belongs
  // to whoever supplied it and is not freed.
  s->release = nullptr;
}

// Declared ahead because export_field and export_node call each other.
void export_node(ArrowSchema* out, std::string format, const std::string& name, const KeyValues& metadata,
                 int64_t flags, const std::vector<Field>& children, const Field* dictionary_values);

void export_field(const Field& field, ArrowSchema* out) {
  int64_t flags = field.nullable ? ARROW_FLAG_NULLABLE : 0;
  if (field.type.id == TypeId::Map && field.type.keys_sorted) flags |= ARROW_FLAG_MAP_KEYS_SORTED;
  if (field.dictionary) {
    if (field.dictionary->ordered) flags |= ARROW_FLAG_DICTIONARY_ORDERED;
    // The copy becomes the dictionary's value schema. Resetting its dictionary makes the recursive
    // export_field take the plain branch; otherwise it would recurse without end. Name and
    // metadata are cleared because the outer node carries them.
    Field values = field;
    values.name.clear();
    values.metadata.clear();
    values.dictionary.reset();
    values.nullable = true;
    // The children describe the values, so the index node gets an empty list and they travel with
    // `values`. field_from_c puts them back on the field when reading.
    export_node(out, format_of(index_type(*field.dictionary)), field.name, field.metadata, flags, {}, &values);
  } else {
    export_node(out, format_of(field.type), field.name, field.metadata, flags, field.children, nullptr);
  }
}

void export_node(ArrowSchema* out, std::string format, const std::string& name, const KeyValues& metadata,
                 int64_t flags, const std::vector<Field>& children, const Field* dictionary_values) {
  auto p = std::make_unique<SchemaPrivate>();
  p->format = std::move(format);
  p->name = name;
  p->has_metadata = !metadata.empty();
  if (p->has_metadata) p->metadata = encode_c_metadata(metadata);
  // Sized before any address is taken: growing the vector later would move the structs and leave
  // child_ptrs dangling.
  p->child_structs.resize(children.size());
  p->child_ptrs.resize(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    export_field(children[i], &p->child_structs[i]);
    p->child_ptrs[i] = &p->child_structs[i];
  }
  // The strings are final by now and sit in the heap object, so these pointers outlast this
  // function. Changing one of the strings afterwards could invalidate its pointer.
  out->format = p->format.c_str();
  out->name = p->name.c_str();
  // Absent metadata is exported as null, not as an encoded count of 0.
  out->metadata = p->has_metadata ? p->metadata.data() : nullptr;
  out->flags = flags;
  out->n_children = static_cast<int64_t>(children.size());
  out->children = p->child_ptrs.empty() ? nullptr : p->child_ptrs.data();
  out->dictionary = nullptr;
  if (dictionary_values) {
    export_field(*dictionary_values, &p->dictionary_struct);
    out->dictionary = &p->dictionary_struct;
  }
  out->release = release_schema;
  // Ownership passes to `out`; from here on, calling its release is what frees the memory.
  out->private_data = p.release();
}

}  // namespace

// Wraps the columns in a nameless, non-nullable struct that carries the schema's metadata, the
// form schema_from_c expects. The caller supplies `out` and must call its release when done.
void export_schema(const Schema& schema, ArrowSchema* out) {
  export_node(out, "+s", "", schema.metadata, 0, schema.fields, nullptr);
}

}  // namespace velmor::arrow
