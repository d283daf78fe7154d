/*
 * Builds the JSON schema of an Avro record and encodes rows to match it. The row bytes carry no
 * names or types, so the schema half and the encoding half must agree on field order, on the Avro
 * type chosen for each column type and on the null-first unions. RowEncoder walks a batch row by
 * row, reads simple cells through typed accessors and turns to Values for nested ones, which
 * recurse. A change to the mapping in SchemaText::plain needs the same change in both append_cell
 * and append_value.
 */
#include "writers/avro_encoding.hpp"

#include <cstring>
#include <set>

#include "util/json_text.hpp"
#include "util/unicode.hpp"

namespace velmor::writers::avro {

namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;

// The key is written as it stands and must need no escaping; the text goes through
// append_json_string, which also supplies its quotes.
void append_json_key(std::string& out, const char* key, std::string_view text) {
  out.push_back('"');
  out += key;
  out += "\":";
  append_json_string(out, text);
}

void append_logical(std::string& out, const char* base, const char* logical) {
  out += "{\"type\":\"";
  out += base;
  out += "\",\"logicalType\":\"";
  out += logical;
  out += "\"}";
}

void append_decimal_type(std::string& out, unsigned precision, unsigned scale) {
  out += "{\"type\":\"bytes\",\"logicalType\":\"decimal\",\"precision\":" + std::to_string(precision) +
         ",\"scale\":" + std::to_string(scale) + "}";
}

// The zone decides just between an instant and a local time; its name does not reach the schema.
// The unit is kept, so datetime counts are later written without conversion.
const char* timestamp_type(const DataType& type) {
  bool zoned = type.time_zone().has_value();
  switch (type.time_unit()) {
    case TimeUnit::Milliseconds: return zoned ? "timestamp-millis" : "local-timestamp-millis";
    case TimeUnit::Nanoseconds: return zoned ? "timestamp-nanos" : "local-timestamp-nanos";
    case TimeUnit::Microseconds: break;
  }
  return zoned ? "timestamp-micros" : "local-timestamp-micros";
}

// ASCII letters and the underscore alone count, so an accented letter cannot start a name.
bool name_start(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Named types must have unique names: nested records are numbered in the order they appear.
struct SchemaText {
  std::string out;
  // One counter serves the whole schema at every depth, so two structs in different columns cannot
  // share a name.
  int records = 0;

  // Names and types are matched by index, so there must be a name for each type.
  void fields(const std::vector<std::string>& names, const std::vector<DataType>& types) {
    auto valid = field_names(names);
    out += "\"fields\":[";
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (i) out.push_back(',');
      out.push_back('{');
      append_json_key(out, "name", valid[i]);
      if (valid[i] != names[i]) {
        out.push_back(',');
        append_json_key(out, "doc", names[i]);
      }
      out += ",\"type\":";
      nullable(types[i]);
      out.push_back('}');
    }
    out.push_back(']');
  }

  void nullable(const DataType& type) {
    // Avro forbids the same type twice in a union, so a Null column is a bare null. The encoders
    // accordingly write nothing for it, not even a branch index.
    if (type.id() == TypeId::Null) {
      out += "\"null\"";
      return;
    }
    out += "[\"null\",";
    plain(type);
    out.push_back(']');
  }

  void plain(const DataType& type) {
    switch (type.id()) {
      case TypeId::Boolean: out += "\"boolean\""; return;
      case TypeId::Int8:
      case TypeId::Int16:
      case TypeId::Int32:
      case TypeId::UInt8:
      case TypeId::UInt16: out += "\"int\""; return;
      case TypeId::Int64:
      case TypeId::UInt32:
      case TypeId::Duration: out += "\"long\""; return;
      // Avro's long is signed and cannot hold the upper half of this range. The largest 64-bit
      // unsigned value has 20 digits, and the largest 128-bit ones have 39.
      case TypeId::UInt64: return append_decimal_type(out, 20, 0);
      case TypeId::Int128:
      case TypeId::UInt128: return append_decimal_type(out, 39, 0);
      case TypeId::Decimal: return append_decimal_type(out, type.precision(), type.scale());
      case TypeId::Float16:
      case TypeId::Float32: out += "\"float\""; return;
      case TypeId::Float64: out += "\"double\""; return;
      case TypeId::Binary:
      case TypeId::BinaryOffset: out += "\"bytes\""; return;
      case TypeId::Date: return append_logical(out, "int", "date");
      case TypeId::Datetime: return append_logical(out, "long", timestamp_type(type));
      case TypeId::Time: return append_logical(out, "long", "time-micros");
      case TypeId::List:
      case TypeId::Array:
        out += "{\"type\":\"array\",\"items\":";
        nullable(type.inner());
        out.push_back('}');
        return;
      case TypeId::Struct: {
        out += "{\"type\":\"record\",";
        // The number is taken before the fields are visited, so an outer struct gets Row_1 and a
        // struct inside it Row_2.
        append_json_key(out, "name", "Row_" + std::to_string(++records));
        out.push_back(',');
        std::vector<std::string> names;
        std::vector<DataType> types;
        for (std::size_t i = 0; i < type.fields().size(); ++i) {
          // An unnamed field is called by its position from 1. This happens before fields()
          // compares names, so such a field gets no doc.
          names.push_back(type.fields()[i].name.empty() ? "field_" + std::to_string(i + 1) : type.fields()[i].name);
          types.push_back(type.fields()[i].dtype);
        }
        fields(names, types);
        out.push_back('}');
        return;
      }
      case TypeId::Null: out += "\"null\""; return;
      case TypeId::String:
      case TypeId::Categorical:
      case TypeId::Unknown:
      case TypeId::Enum: out += "\"string\""; return;
    }
    out += "\"string\"";
  }
};

std::int64_t micros_of(std::int64_t count, TimeUnit unit) {
  switch (unit) {
    // Division rounds toward zero: 1,999 ns gives 1 and -1,999 ns gives -1.
    case TimeUnit::Nanoseconds: return count / 1000;
    case TimeUnit::Milliseconds: return count * 1000;
    case TimeUnit::Microseconds: break;
  }
  return count;
}

// Two's complement, big-endian, in as few bytes as keep the sign.
void append_decimal_bytes(std::string& out, Wide value, bool is_signed) {
  // Sixteen bytes of value and one sign byte in front, so that an unsigned value with its top bit
  // set still reads as positive.
  unsigned char bytes[17];
  bool negative = is_signed && (value.hi >> 63) != 0;
  bytes[0] = negative ? 0xFF : 0x00;
  for (int i = 0; i < 8; ++i) {
    bytes[1 + i] = static_cast<unsigned char>(value.hi >> (56 - 8 * i));
    bytes[9 + i] = static_cast<unsigned char>(value.lo >> (56 - 8 * i));
  }
  int start = 0;
  // A leading byte is dropped while it merely repeats the sign bit of the next one. 127 becomes
  // 7F, 128 stays 00 80, -1 becomes FF and -129 becomes FF 7F. Stopping at 16 leaves at least one
  // byte, so zero is a single 00.
  while (start < 16 && bytes[start] == (negative ? 0xFF : 0x00) && ((bytes[start + 1] & 0x80) != 0) == negative)
    ++start;
  append_bytes(out,
               std::string_view(reinterpret_cast<const char*>(bytes + start), static_cast<std::size_t>(17 - start)));
}

void append_string(std::string& out, std::string_view text, std::string& scratch) {
  // The length goes before the text and must count the bytes that append_valid_utf8 produces, so
  // these are gathered first. The caller's buffer is reused from string to string.
  scratch.clear();
  append_valid_utf8(scratch, text);
  append_bytes(out, scratch);
}

template <typename T>
void append_little_endian(std::string& out, T v) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &v, sizeof(T));  // the machine is little-endian, as Avro
  out.append(bytes, sizeof(T));
}

Wide wide_of(const Value& v) {
  if (const auto* w = std::get_if<Wide>(&v.payload())) return *w;
  if (const auto* u = std::get_if<std::uint64_t>(&v.payload())) return Wide{*u, 0};
  std::int64_t x = v.as_int64();
  // The high half repeats the sign: -5 has all ones there, and without them it would read as a
  // large positive number.
  return Wide{static_cast<std::uint64_t>(x), x < 0 ? ~0ULL : 0ULL};
}

void append_value(std::string& out, const Value& value, std::string& scratch);

void append_nullable(std::string& out, const Value& value, std::string& scratch) {
  // This test must come before the null test, which would write a branch index that the schema of
  // a Null type has no union for.
  if (value.dtype().id() == TypeId::Null) return;
  if (value.is_null()) {
    out.push_back('\0');
    return;
  }
  // The branch index 1 in zig-zag form; the zero byte above is index 0, null.
  out.push_back('\x02');
  append_value(out, value, scratch);
}

// The value branch of one non-null value of any type (nested values come as Values).
void append_value(std::string& out, const Value& value, std::string& scratch) {
  const auto& type = value.dtype();
  switch (type.id()) {
    case TypeId::Boolean: out.push_back(value.as_bool() ? '\x01' : '\0'); return;
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32: append_long(out, value.as_int64()); return;
    case TypeId::UInt64:
    case TypeId::UInt128: append_decimal_bytes(out, wide_of(value), false); return;
    case TypeId::Int128:
    case TypeId::Decimal: append_decimal_bytes(out, wide_of(value), true); return;
    case TypeId::Float16:
    case TypeId::Float32: append_little_endian(out, static_cast<float>(value.as_double())); return;
    case TypeId::Float64: append_little_endian(out, value.as_double()); return;
    case TypeId::Binary:
    case TypeId::BinaryOffset: append_bytes(out, value.as_string()); return;
    case TypeId::Date:
    case TypeId::Datetime: append_long(out, value.as_int64()); return;
    // Divided by 1000 to fit the time-micros type named in the schema.
    case TypeId::Time: append_long(out, value.as_int64() / 1000); return;
    case TypeId::Duration: append_long(out, micros_of(value.as_int64(), type.time_unit())); return;
    case TypeId::Enum: {
      auto index = value.as_uint64();
      // The value is an index into the categories, while the schema says string; an index past the
      // end gives an empty string.
      append_string(out, index < type.categories().size() ? type.categories()[index] : "", scratch);
      return;
    }
    case TypeId::List:
    case TypeId::Array: {
      const auto& items = value.children();
      // An array is a counted block of items and then a zero count. A list of the integers 7 and
      // null is 04 02 0E 00 00. An empty list writes just the final zero, as a second one would be
      // read as part of the next field.
      if (!items.empty()) {
        append_long(out, static_cast<std::int64_t>(items.size()));
        for (const auto& item : items) append_nullable(out, item, scratch);
      }
      append_long(out, 0);
      return;
    }
    case TypeId::Struct:
      // Fields follow one another without count or separator, so the children must be in the order
      // of the schema's fields.
      for (const auto& field : value.children()) append_nullable(out, field, scratch);
      return;
    case TypeId::Null: return;
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: append_string(out, value.as_string(), scratch); return;
  }
}

// The value branch of the valid cell `r`, read with the chunk's typed accessors where the type allows.
void append_cell(std::string& out, const engine::ColumnChunk& column, std::size_t r, std::string& scratch) {
  const auto& type = column.dtype();
  switch (type.id()) {
    case TypeId::Boolean: out.push_back(column.bool_at(r) ? '\x01' : '\0'); return;
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::Date:
    case TypeId::Datetime: append_long(out, column.int64_at(r)); return;
    case TypeId::UInt64: append_decimal_bytes(out, Wide{column.uint64_at(r), 0}, false); return;
    case TypeId::UInt128: append_decimal_bytes(out, column.wide_at(r), false); return;
    case TypeId::Int128:
    case TypeId::Decimal: append_decimal_bytes(out, column.wide_at(r), true); return;
    case TypeId::Float16:
    case TypeId::Float32: append_little_endian(out, static_cast<float>(column.double_at(r))); return;
    case TypeId::Float64: append_little_endian(out, column.double_at(r)); return;
    case TypeId::Time: append_long(out, column.int64_at(r) / 1000); return;
    case TypeId::Binary:
    case TypeId::BinaryOffset: append_bytes(out, column.string_at(r)); return;
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: append_string(out, column.string_at(r), scratch); return;
    // Lists, arrays, structs, enums and durations take the slower way through a Value, where their
    // conversions are kept.
    default: append_value(out, column.value_at(r), scratch); return;
  }
}

}  // namespace

void append_long(std::string& out, std::int64_t v) {
  // The shift is done unsigned to avoid signed overflow, and v >> 63 is all ones for a negative
  // number. So 0, -1, 1, -2 become 0, 1, 2, 3, and small negatives stay short.
  auto z = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
  while (z >= 0x80) {
    // Seven bits go out at a time, lowest first, with the high bit meaning that more follow: 64
    // becomes 128, written as 80 01.
    out.push_back(static_cast<char>((z & 0x7F) | 0x80));
    z >>= 7;
  }
  out.push_back(static_cast<char>(z));
}

void append_bytes(std::string& out, std::string_view bytes) {
  append_long(out, static_cast<std::int64_t>(bytes.size()));
  out.append(bytes);
}

std::string field_name(std::string_view name) {
  std::string out;
  auto decoded = unicode::decode_utf8(name);
  // A name that is not valid UTF-8 is taken byte by byte, so each byte above 127 becomes one
  // underscore, where a valid accented letter gives one for the whole character.
  std::u32string code_points = decoded ? *decoded : std::u32string(name.begin(), name.end());
  for (char32_t c : code_points) out.push_back(name_start(c) || (c >= '0' && c <= '9') ? static_cast<char>(c) : '_');
  if (out.empty() || !name_start(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
  return out;
}

std::vector<std::string> field_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::set<std::string> taken;
  for (const auto& name : names) {
    std::string base = field_name(name);
    std::string candidate = base;
    // Suffixed names are checked too, so "a_2", "a", "a" become "a_2", "a", "a_3". Names that
    // differ before cleaning can also clash: "a b", "a_b" become "a_b", "a_b_2".
    for (int n = 2; taken.contains(candidate); ++n) candidate = base + "_" + std::to_string(n);
    taken.insert(candidate);
    out.push_back(std::move(candidate));
  }
  return out;
}

// Types come from the schema but names from the argument, which must hold at least one for each
// column. The outer record is not a union, so a row has no branch byte of its own.
std::string record_schema(const engine::Schema& schema, const std::vector<std::string>& names) {
  SchemaText text;
  text.out = "{\"type\":\"record\",\"name\":\"Row\",";
  std::vector<DataType> types;
  for (const auto& column : schema) types.push_back(column.dtype);
  text.fields(names, types);
  text.out.push_back('}');
  return text.out;
}

RowEncoder::RowEncoder(const engine::Schema& schema) {
  for (const auto& column : schema) types_.push_back(column.dtype);
}

void RowEncoder::append_rows(std::string& out, const engine::RowBatch& batch) const {
  // Local to the call, which lets threads share one const encoder, each with its own output.
  std::string scratch;
  for (std::size_t r = 0; r < batch.size(); ++r) {
    for (std::size_t c = 0; c < batch.width(); ++c) {
      // Columns are matched to the constructor's schema by position, so the batch must have the
      // same columns in the same order.
      if (types_[c].id() == TypeId::Null) continue;
      const auto& column = batch.column(c);
      // Validity is settled before the cell is read, since append_cell expects a value and writes
      // no branch index itself.
      if (!column.is_valid(r)) {
        out.push_back('\0');
        continue;
      }
      out.push_back('\x02');
      append_cell(out, column, r, scratch);
    }
  }
}

}  // namespace velmor::writers::avro
