// The schema's flatbuffers form: one Field table per field, type parameters in the type union.

#include "arrow/metadata.hpp"

namespace velmor::arrow {

namespace {

using flatbuffers::FlatBufferBuilder;
using flatbuffers::Offset;

// FlatBuffers doesn't allow a string or table to be started while another table is open, so each
// entry's strings come first, then its KeyValue table, then the vector over them. Empty metadata
// gives a null offset, which leaves the member out of the parent table; metadata_from_fb turns
// that absence back into an empty list.
Offset<flatbuffers::Vector<Offset<fb::KeyValue>>> build_metadata(FlatBufferBuilder& b, const KeyValues& metadata) {
  if (metadata.empty()) return 0;
  std::vector<Offset<fb::KeyValue>> kvs;
  for (const auto& [k, v] : metadata) kvs.push_back(fb::CreateKeyValue(b, b.CreateString(k), b.CreateString(v)));
  return b.CreateVector(kvs);
}

// Returns the union's tag together with its table, because the two must agree for type_from_fb to
// pick the right accessor. Types without parameters still get an empty table, so the union has a
// value for each tag. Call it before the enclosing Field table is begun, since it writes tables of
// its own.
std::pair<fb::Type, Offset<void>> build_type(FlatBufferBuilder& b, const DataType& t) {
  // A plain cast works only while TimeUnit keeps the numbering of the metadata enumeration. The
  // result is used just by Time, Timestamp and Duration.
  auto unit = static_cast<fb::TimeUnit>(t.unit);
  switch (t.id) {
    case TypeId::Null: return {fb::Type_Null, fb::CreateNull(b).Union()};
    case TypeId::Bool: return {fb::Type_Bool, fb::CreateBool(b).Union()};
    case TypeId::Int: return {fb::Type_Int, fb::CreateInt(b, t.bit_width, t.is_signed).Union()};
    case TypeId::Float: {
      // Widths other than 16 and 32 are written as double precision, so 64 needs no test of its
      // own.
      auto p = t.bit_width == 16 ? fb::Precision_Half : t.bit_width == 32 ? fb::Precision_Single : fb::Precision_Double;
      return {fb::Type_FloatingPoint, fb::CreateFloatingPoint(b, p).Union()};
    }
    case TypeId::Binary: return {fb::Type_Binary, fb::CreateBinary(b).Union()};
    case TypeId::LargeBinary: return {fb::Type_LargeBinary, fb::CreateLargeBinary(b).Union()};
    case TypeId::Utf8: return {fb::Type_Utf8, fb::CreateUtf8(b).Union()};
    case TypeId::LargeUtf8: return {fb::Type_LargeUtf8, fb::CreateLargeUtf8(b).Union()};
    case TypeId::BinaryView: return {fb::Type_BinaryView, fb::CreateBinaryView(b).Union()};
    case TypeId::Utf8View: return {fb::Type_Utf8View, fb::CreateUtf8View(b).Union()};
    case TypeId::FixedSizeBinary: return {fb::Type_FixedSizeBinary, fb::CreateFixedSizeBinary(b, t.byte_width).Union()};
    case TypeId::Decimal: return {fb::Type_Decimal, fb::CreateDecimal(b, t.precision, t.scale, t.bit_width).Union()};
    case TypeId::Date:
      return {fb::Type_Date,
              fb::CreateDate(b, t.bit_width == 32 ? fb::DateUnit_Day : fb::DateUnit_Millisecond).Union()};
    case TypeId::Time: return {fb::Type_Time, fb::CreateTime(b, unit, t.bit_width).Union()};
    case TypeId::Timestamp: {
      // An empty timezone is left out rather than written as an empty string; reading it back
      // gives an empty string again, which stands for none.
      auto tz = t.timezone.empty() ? Offset<flatbuffers::String>() : b.CreateString(t.timezone);
      return {fb::Type_Timestamp, fb::CreateTimestamp(b, unit, tz).Union()};
    }
    case TypeId::Duration: return {fb::Type_Duration, fb::CreateDuration(b, unit).Union()};
    case TypeId::Interval:
      return {fb::Type_Interval, fb::CreateInterval(b, static_cast<fb::IntervalUnit>(t.interval)).Union()};
    case TypeId::List: return {fb::Type_List, fb::CreateList(b).Union()};
    case TypeId::LargeList: return {fb::Type_LargeList, fb::CreateLargeList(b).Union()};
    case TypeId::FixedSizeList: return {fb::Type_FixedSizeList, fb::CreateFixedSizeList(b, t.list_size).Union()};
    case TypeId::Struct: return {fb::Type_Struct_, fb::CreateStruct_(b).Union()};
    case TypeId::Map: return {fb::Type_Map, fb::CreateMap(b, t.keys_sorted).Union()};
  }
  // Each enumerator returns above, so this is reached only if the id holds a value outside TypeId.
  return {fb::Type_Null, fb::CreateNull(b).Union()};
}

// Works depth first: children, name, type, dictionary and metadata are all complete before
// CreateField opens the table that refers to them. Moving one of these steps inside an open table
// would break the builder's nesting rule.
Offset<fb::Field> build_field(FlatBufferBuilder& b, const Field& field) {
  std::vector<Offset<fb::Field>> children;
  for (const Field& c : field.children) children.push_back(build_field(b, c));
  auto name = b.CreateString(field.name);
  // For a dictionary-encoded field this is still the type of the dictionary's values; the index
  // type goes into the DictionaryEncoding table below.
  auto [type_type, type] = build_type(b, field.type);
  Offset<fb::DictionaryEncoding> dictionary;
  if (field.dictionary) {
    const auto& d = *field.dictionary;
    auto indices = fb::CreateInt(b, d.index_bit_width, d.index_signed);
    dictionary = fb::CreateDictionaryEncoding(b, d.id, indices, d.ordered);
  }
  // A field without children gets a vector of length zero, unlike metadata, which is left out when
  // empty.
  auto kids = b.CreateVector(children);
  auto metadata = build_metadata(b, field.metadata);
  return fb::CreateField(b, name, field.nullable, type_type, type, dictionary, kids, metadata);
}

// Order and duplicate keys are kept, as the result is a list of pairs. A missing vector means no
// metadata and a missing key or value becomes an empty string, but a null entry is an error.
Result<KeyValues> metadata_from_fb(const flatbuffers::Vector<Offset<fb::KeyValue>>* kvs) {
  KeyValues out;
  if (!kvs) return out;
  for (const fb::KeyValue* kv : *kvs) {
    if (!kv) return Error("metadata entry missing");
    out.emplace_back(kv->key() ? kv->key()->str() : "", kv->value() ? kv->value()->str() : "");
  }
  return out;
}

// The stored number can be anything the input holds, so the range is checked before the cast. For
// example, 3 becomes Nano, while 4 gives nullopt and the caller reports an unknown unit.
std::optional<TimeUnit> unit_from_fb(fb::TimeUnit u) {
  if (u < fb::TimeUnit_MIN || u > fb::TimeUnit_MAX) return std::nullopt;
  return static_cast<TimeUnit>(u);
}

// Chooses by the union tag, then reads that type's parameter table, which may be absent. Int,
// floating point, fixed-size binary, decimal, timestamp, interval and fixed-size list fail without
// it; date, time, duration and map fall back to defaults. Widths, sizes and precision are mostly
// copied as found, so the result is not ready for use until field_from_fb has run validate_field.
Result<DataType> type_from_fb(const fb::Field& f) {
  DataType t;
  auto missing = [&]() { return Error::format("field '{}' has no type parameters", f.name() ? f.name()->str() : ""); };
  auto bad_unit = [&]() {
    return Error::format("field '{}' has an unknown time unit", f.name() ? f.name()->str() : "");
  };
  switch (f.type_type()) {
    case fb::Type_Null: t.id = TypeId::Null; break;
    case fb::Type_Bool: t.id = TypeId::Bool; break;
    case fb::Type_Int: {
      auto* p = f.type_as_Int();
      if (!p) return missing();
      t.id = TypeId::Int;
      t.bit_width = p->bit_width();
      t.is_signed = p->is_signed();
      break;
    }
    case fb::Type_FloatingPoint: {
      auto* p = f.type_as_FloatingPoint();
      if (!p) return missing();
      t.id = TypeId::Float;
      switch (p->precision()) {
        case fb::Precision_Half: t.bit_width = 16; break;
        case fb::Precision_Single: t.bit_width = 32; break;
        case fb::Precision_Double: t.bit_width = 64; break;
        default: return Error("floating-point field with an unknown precision");
      }
      break;
    }
    case fb::Type_Binary: t.id = TypeId::Binary; break;
    case fb::Type_LargeBinary: t.id = TypeId::LargeBinary; break;
    case fb::Type_Utf8: t.id = TypeId::Utf8; break;
    case fb::Type_LargeUtf8: t.id = TypeId::LargeUtf8; break;
    case fb::Type_BinaryView: t.id = TypeId::BinaryView; break;
    case fb::Type_Utf8View: t.id = TypeId::Utf8View; break;
    case fb::Type_FixedSizeBinary: {
      auto* p = f.type_as_FixedSizeBinary();
      if (!p) return missing();
      t.id = TypeId::FixedSizeBinary;
      t.byte_width = p->byte_width();
      break;
    }
    case fb::Type_Decimal: {
      auto* p = f.type_as_Decimal();
      if (!p) return missing();
      t.id = TypeId::Decimal;
      t.precision = p->precision();
      t.scale = p->scale();
      t.bit_width = p->bit_width();
      break;
    }
    case fb::Type_Date: {
      auto* p = f.type_as_Date();
      t.id = TypeId::Date;
      // Without parameters a date counts as milliseconds and so gets 64 bits.
      auto unit = p ? p->unit() : fb::DateUnit_Millisecond;
      if (unit != fb::DateUnit_Day && unit != fb::DateUnit_Millisecond) return Error("date field with an unknown unit");
      t.bit_width = unit == fb::DateUnit_Day ? 32 : 64;
      break;
    }
    case fb::Type_Time: {
      auto* p = f.type_as_Time();
      auto unit = unit_from_fb(p ? p->unit() : fb::TimeUnit_Millisecond);
      if (!unit) return bad_unit();
      t.id = TypeId::Time;
      t.unit = *unit;
      t.bit_width = p ? p->bit_width() : 32;
      bool short_unit = *unit == TimeUnit::Second || *unit == TimeUnit::Milli;
      // Seconds and milliseconds must be 32 bits wide, microseconds and nanoseconds 64. A Micro
      // field claiming 32 bits is refused, while the fallback of Milli with 32 bits passes.
      if (t.bit_width != (short_unit ? 32 : 64)) return Error("time field whose width does not fit its unit");
      break;
    }
    case fb::Type_Timestamp: {
      auto* p = f.type_as_Timestamp();
      if (!p) return missing();
      auto unit = unit_from_fb(p->unit());
      if (!unit) return bad_unit();
      t.id = TypeId::Timestamp;
      t.unit = *unit;
      if (p->timezone()) t.timezone = p->timezone()->str();
      break;
    }
    case fb::Type_Duration: {
      auto* p = f.type_as_Duration();
      auto unit = unit_from_fb(p ? p->unit() : fb::TimeUnit_Millisecond);
      if (!unit) return bad_unit();
      t.id = TypeId::Duration;
      t.unit = *unit;
      break;
    }
    case fb::Type_Interval: {
      auto* p = f.type_as_Interval();
      if (!p) return missing();
      // Checked before the cast below, which would otherwise produce an IntervalUnit with no
      // matching enumerator.
      if (p->unit() < fb::IntervalUnit_MIN || p->unit() > fb::IntervalUnit_MAX)
        return Error("interval field with an unknown unit");
      t.id = TypeId::Interval;
      t.interval = static_cast<IntervalUnit>(p->unit());
      break;
    }
    case fb::Type_List: t.id = TypeId::List; break;
    case fb::Type_LargeList: t.id = TypeId::LargeList; break;
    case fb::Type_FixedSizeList: {
      auto* p = f.type_as_FixedSizeList();
      if (!p) return missing();
      t.id = TypeId::FixedSizeList;
      t.list_size = p->list_size();
      break;
    }
    case fb::Type_Struct_: t.id = TypeId::Struct; break;
    case fb::Type_Map: {
      auto* p = f.type_as_Map();
      t.id = TypeId::Map;
      // A map without parameters is taken as having unsorted keys.
      t.keys_sorted = p && p->keys_sorted();
      break;
    }
    case fb::Type_Union: return Error("Arrow union columns are not supported");
    case fb::Type_RunEndEncoded: return Error("Arrow run-end encoded columns are not supported");
    case fb::Type_ListView:
    case fb::Type_LargeListView: return Error("Arrow list-view columns are not supported");
    // Also catches a field whose type was never set, since the NONE tag has no case of its own.
    default: return Error::format("unknown Arrow type code {}", static_cast<int>(f.type_type()));
  }
  return t;
}

// The depth test comes before any child is visited, which bounds the recursion on hostile or
// damaged input. Top-level fields start at 1, so with kMaxDepth at 64 a field at level 64 is
// accepted and its child at level 65 is refused.
Result<Field> field_from_fb(const fb::Field* f, int depth) {
  if (!f) return Error("field missing");
  if (depth > kMaxDepth) return Error("schema is nested too deeply");
  Field field;
  if (f->name()) field.name = f->name()->str();
  field.nullable = f->nullable();
  auto type = type_from_fb(*f);
  if (!type) return std::move(type).error();
  field.type = std::move(*type);
  if (f->children()) {
    for (const fb::Field* c : *f->children()) {
      auto child = field_from_fb(c, depth + 1);
      if (!child) return std::move(child).error();
      field.children.push_back(std::move(*child));
    }
  }
  auto metadata = metadata_from_fb(f->custom_metadata());
  if (!metadata) return std::move(metadata).error();
  field.metadata = std::move(*metadata);
  // Presence of this table is what marks the field as dictionary-encoded; field.type, set above,
  // stays the value type.
  if (const fb::DictionaryEncoding* d = f->dictionary()) {
    DictionaryEncoding dict;
    dict.id = d->id();
    dict.ordered = d->is_ordered();
    // Without an index type the format's default is a signed 32-bit integer.
    if (const fb::Int* indices = d->index_type()) {
      dict.index_bit_width = indices->bit_width();
      dict.index_signed = indices->is_signed();
    }
    field.dictionary = dict;
  }
  // Runs last because it needs the type, children and dictionary in place. Children have already
  // passed the same check in their own calls.
  VELMOR_TRY(validate_field(field, depth));
  return field;
}

}  // namespace

// Returns an offset into the builder without finishing the buffer, so the caller can embed the
// schema in a larger table. The byte order is declared little-endian whatever the fields hold.
Offset<fb::Schema> build_schema(FlatBufferBuilder& b, const Schema& schema) {
  std::vector<Offset<fb::Field>> fields;
  for (const Field& f : schema.fields) fields.push_back(build_field(b, f));
  auto fv = b.CreateVector(fields);
  auto metadata = build_metadata(b, schema.metadata);
  return fb::CreateSchema(b, fb::Endianness_Little, fv, metadata);
}

// The reverse of build_schema. The first bad field ends the read with its error, so no partial
// schema is returned; a missing field list gives a schema with no columns.
Result<Schema> schema_from_fb(const fb::Schema* s) {
  if (!s) return Error("the schema is missing");
  // Nothing here swaps bytes, so other byte orders are refused before any field is read.
  if (s->endianness() != fb::Endianness_Little) return Error("big-endian Arrow data is not supported");
  Schema schema;
  if (s->fields()) {
    for (const fb::Field* f : *s->fields()) {
      auto field = field_from_fb(f, 1);
      if (!field) return std::move(field).error();
      schema.fields.push_back(std::move(*field));
    }
  }
  auto metadata = metadata_from_fb(s->custom_metadata());
  if (!metadata) return std::move(metadata).error();
  schema.metadata = std::move(*metadata);
  return schema;
}

}  // namespace velmor::arrow
