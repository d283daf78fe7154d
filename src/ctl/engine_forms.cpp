/*
 * Writes engine data types and scalar values into the byte form of control messages and reads them
 * back. A type or scalar starts with the index of its form, followed by the parts that form needs,
 * and nested parts recurse under a nesting limit. List and array elements and Enum categories
 * travel as a series: an Arrow IPC stream inside a byte string, put through ShapeCheck in both
 * directions. Writers return a Status and may leave bytes behind when they fail. Wire readers
 * return some value even on failure and mark the WireReader, so their result counts only while
 * `r.ok()` holds. Each reader must take its parts in exactly the order its writer puts them.
 */
#include "ctl/engine_forms.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "arrow/ipc.hpp"

namespace velmor::ctl {

namespace {

using engine::DataType;
using engine::TimeUnit;
using engine::TypeId;
using engine::Value;
using engine::Wide;

// Indexes of the scalar forms.
enum class ScalarForm : std::uint8_t {
  // The position in this list is the number on the wire, from Null as 0 to Struct as 26. Moving or
  // inserting an entry changes the meaning of the bytes for both write_scalar and read_scalar.
  Null,
  Int8,
  Int16,
  Int32,
  Int64,
  Int128,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  UInt128,
  Float16,
  Float32,
  Float64,
  List,
  Boolean,
  String,
  Binary,
  Date,
  Datetime,
  Duration,
  Time,
  Array,
  Decimal,
  Categorical,
  Enum,
  Struct,
};
// One more than the index of Struct, the last form. read_scalar uses it as the bound for the index
// it reads, so it must grow with the enum.
constexpr std::uint32_t kScalarForms = 27;
// Bound for the index of a data type. Types have no enum of their own here: write_data_type sends
// the TypeId number itself, so the values of TypeId are part of the wire form.
constexpr std::uint32_t kDataTypeForms = 29;
constexpr std::uint8_t kCategoricalU32 = 2;
constexpr std::uint8_t kUnknownAny = 3;

// The high half is widened before the shift, because shifting a 64-bit number by 64 is undefined.
// Two halves of all ones give -1 here and the largest 128-bit number in unsigned_of.
Int128 signed_of(const Wide& w) { return static_cast<Int128>((static_cast<UInt128>(w.hi) << 64) | w.lo); }
UInt128 unsigned_of(const Wide& w) { return (static_cast<UInt128>(w.hi) << 64) | w.lo; }
Wide wide_of(UInt128 v) { return Wide{static_cast<std::uint64_t>(v), static_cast<std::uint64_t>(v >> 64)}; }

Error not_encodable(std::string why) { return Error(std::move(why)); }

void tag(WireWriter& w, ScalarForm form) { w.u8(static_cast<std::uint8_t>(form)); }

Status write_zone(WireWriter& w, const std::optional<std::string>& zone) {
  w.option_tag(zone.has_value());
  if (zone) return w.text(*zone, "a time zone");
  return ok_status();
}

// Levels count from 1, so a part at depth 0 is on level 1 and level kMaxNesting is the last one
// accepted.
Status nested_level(int level) {
  if (level > kMaxNesting) return not_encodable(fmt::format("nested more than {} levels deep", kMaxNesting));
  return ok_status();
}

// The payload is complete before anything goes into `w`, so a failure in here adds no bytes.
// Nesting inside the series is not counted on from the caller's level; ShapeCheck counts it
// afresh.
Status write_series_bytes(WireWriter& w, const DataType& dtype, std::vector<Value> values) {
  auto payload = write_series_payload({dtype, std::move(values)});
  if (!payload) return std::move(payload).error();
  w.bytes(*payload);
  return ok_status();
}

std::vector<Value> category_values(const std::vector<std::string>& categories) {
  std::vector<Value> out;
  out.reserve(categories.size());
  for (const auto& c : categories) out.push_back(Value::string(c));
  return out;
}

// `level` is the struct's own level, and passing it on as the depth of the field types puts them
// one level below. A struct at depth 0 is on level 1 and its fields are on level 2.
Status write_struct_type(WireWriter& w, const DataType& dtype, int level) {
  w.varint(dtype.fields().size());
  for (const auto& f : dtype.fields()) {
    VELMOR_TRY(w.text(f.name, "a struct field name"));
    VELMOR_TRY(write_data_type(w, f.dtype, level));
  }
  return ok_status();
}

}  // namespace

// Types without parameters are their index alone. For a List of Int64 at depth 0, the List index
// is written on level 1 and the Int64 index on level 2.
Status write_data_type(WireWriter& w, const DataType& dtype, int depth) {
  const int level = depth + 1;
  VELMOR_TRY(nested_level(level));
  w.u8(static_cast<std::uint8_t>(dtype.id()));
  switch (dtype.id()) {
    case TypeId::Datetime: w.u8(static_cast<std::uint8_t>(dtype.time_unit())); return write_zone(w, dtype.time_zone());
    case TypeId::Duration: w.u8(static_cast<std::uint8_t>(dtype.time_unit())); return ok_status();
    case TypeId::List: return write_data_type(w, dtype.inner(), level);
    // The width follows the inner type, however long that is; read_data_type relies on this order.
    case TypeId::Array:
      VELMOR_TRY(write_data_type(w, dtype.inner(), level));
      w.varint(dtype.array_width());
      return ok_status();
    case TypeId::Struct: return write_struct_type(w, dtype, level);
    // The engine keeps no kind of an unknown type, nor the name, namespace and width of categories.
    case TypeId::Unknown: w.u8(kUnknownAny); return ok_status();
    case TypeId::Categorical:
      w.varint(0);
      w.varint(0);
      w.u8(kCategoricalU32);
      return ok_status();
    case TypeId::Enum:
      // Each category is first tried on a scratch writer, so a text that the writer refuses is
      // reported as an Enum category before a series is built from the list.
      for (const auto& c : dtype.categories()) {
        WireWriter check;
        VELMOR_TRY(check.text(c, "an Enum category"));
      }
      return write_series_bytes(w, TypeId::String, category_values(dtype.categories()));
    case TypeId::Decimal:
      w.varint(dtype.precision());
      w.varint(dtype.scale());
      return ok_status();
    default: return ok_status();
  }
}

namespace {

TimeUnit read_time_unit(WireReader& r) { return static_cast<TimeUnit>(r.variant_index(3)); }

std::optional<std::string> read_zone(WireReader& r) {
  if (!r.option_tag()) return std::nullopt;
  return r.text();
}

DataType read_struct_type(WireReader& r) {
  std::uint64_t n = r.count();
  std::vector<engine::Field> fields;
  fields.reserve(r.reserve_for<engine::Field>(n));
  // Checking `r.ok()` on each round ends the loop at the first failed read, so a count far larger
  // than the data does not keep it running.
  for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
    std::string name = r.text();
    DataType type = read_data_type(r);
    fields.push_back({std::move(name), std::move(type)});
  }
  return DataType::structure(std::move(fields));
}

// Any reason for which the category series is refused ends up as InvalidValue on the reader; the
// detailed error is dropped.
DataType read_enum_type(WireReader& r) {
  auto payload = r.bytes();
  if (!r.ok()) return {};
  auto categories = read_text_series_payload(payload);
  if (!categories) {
    r.fail(CodecError::InvalidValue);
    return {};
  }
  return DataType::enumeration(std::move(*categories));
}

// Precision and scale are sent as varints but kept in one byte: 255 passes, 256 fails the reader.
// The cut-off number is still returned then, so callers depend on the reader's state.
std::uint8_t read_small(WireReader& r) {
  std::uint64_t v = r.u64();
  if (v > std::numeric_limits<std::uint8_t>::max()) r.fail(CodecError::InvalidValue);
  return static_cast<std::uint8_t>(v);
}

}  // namespace

DataType read_data_type(WireReader& r) {
  // Takes up one level for as long as this call runs, which makes the recursion through inner
  // types and fields count towards the reader's nesting limit.
  WireReader::Nested nested(r);
  auto id = static_cast<TypeId>(r.variant_index(kDataTypeForms));
  if (!r.ok()) return {};
  switch (id) {
    case TypeId::Datetime: {
      // The unit is read into a local because the order in which function arguments are evaluated
      // is unspecified, and the unit comes before the zone. Array and Decimal below read their
      // first part ahead for the same reason.
      TimeUnit unit = read_time_unit(r);
      return DataType::datetime(unit, read_zone(r));
    }
    case TypeId::Duration: return DataType::duration(read_time_unit(r));
    case TypeId::List: return DataType::list(read_data_type(r));
    case TypeId::Array: {
      DataType inner = read_data_type(r);
      return DataType::array(std::move(inner), r.u64());
    }
    case TypeId::Struct: return read_struct_type(r);
    case TypeId::Unknown:
      // Index 0 is followed by a 128-bit integer. It is read and dropped so that the next part of
      // the message starts at the right byte. Our own writer sends kUnknownAny, which has nothing
      // after it.
      if (r.variant_index(4) == 0) r.i128();
      return TypeId::Unknown;
    // Two texts and an index follow, which the engine's type has no place for. They still have to
    // be consumed to keep the reader in step.
    case TypeId::Categorical:
      r.text();
      r.text();
      r.variant_index(3);
      return TypeId::Categorical;
    case TypeId::Enum: return read_enum_type(r);
    case TypeId::Decimal: {
      std::uint8_t precision = read_small(r);
      return DataType::decimal(precision, read_small(r));
    }
    default: return id;
  }
}

namespace {

// Compares in 64 bits before any narrowing: 127 fits an Int8, 128 does not and would otherwise
// turn into -128.
template <typename T>
bool fits(std::int64_t v) {
  return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
}

// For a value whose payload alternative does not match its data type, for instance an Int32 type
// over a text.
Error wrong_payload(const Value& v) {
  return not_encodable(fmt::format("a {} value holds no such payload", v.dtype().name()));
}

Status write_signed(WireWriter& w, const Value& v, ScalarForm form) {
  const auto* x = std::get_if<std::int64_t>(&v.payload());
  if (!x) return wrong_payload(v);
  // Date shares the 32-bit range of Int32, since read_scalar reads it with `i32`. Int64 and Time
  // may use all 64 bits.
  bool ok = form == ScalarForm::Int8                                ? fits<std::int8_t>(*x)
            : form == ScalarForm::Int16                             ? fits<std::int16_t>(*x)
            : form == ScalarForm::Int32 || form == ScalarForm::Date ? fits<std::int32_t>(*x)
                                                                    : true;
  if (!ok) return not_encodable(fmt::format("{} is out of range for {}", *x, v.dtype().name()));
  tag(w, form);
  // Int8 is one raw byte, the wider types are zigzag varints: -1 is written as 0xFF for Int8 and
  // as 1 for Int16.
  if (form == ScalarForm::Int8)
    w.u8(static_cast<std::uint8_t>(static_cast<std::int8_t>(*x)));
  else
    w.zigzag(*x);
  return ok_status();
}

// `max` is the largest number of the target type, so 300 in a UInt8 value is an error instead of
// being cut to 44. The check precedes the tag, and nothing is written when it fails.
Status write_unsigned(WireWriter& w, const Value& v, ScalarForm form, std::uint64_t max) {
  const auto* x = std::get_if<std::uint64_t>(&v.payload());
  if (!x) return wrong_payload(v);
  if (*x > max) return not_encodable(fmt::format("{} is out of range for {}", *x, v.dtype().name()));
  tag(w, form);
  if (form == ScalarForm::UInt8)
    w.u8(static_cast<std::uint8_t>(*x));
  else
    w.varint(*x);
  return ok_status();
}

Status write_float(WireWriter& w, const Value& v) {
  const auto* x = std::get_if<double>(&v.payload());
  if (!x) return wrong_payload(v);
  switch (v.dtype().id()) {
    case TypeId::Float16:
      tag(w, ScalarForm::Float16);
      // The 16 bits of the half float go out as an integer and come back through `u16` and
      // double_from_half. Digits beyond half precision are rounded away here.
      w.varint(half_from_double(*x));
      break;
    case TypeId::Float32:
      tag(w, ScalarForm::Float32);
      w.f32(static_cast<float>(*x));
      break;
    default: tag(w, ScalarForm::Float64); w.f64(*x);
  }
  return ok_status();
}

Status write_text_like(WireWriter& w, const Value& v) {
  const auto* s = std::get_if<std::string>(&v.payload());
  if (!s) return wrong_payload(v);
  switch (v.dtype().id()) {
    case TypeId::String: tag(w, ScalarForm::String); return w.text(*s, "a String value");
    // Binary bytes need not be UTF-8, so they skip the text check that String and Categorical
    // values go through.
    case TypeId::Binary:
      tag(w, ScalarForm::Binary);
      w.bytes({reinterpret_cast<const std::uint8_t*>(s->data()), s->size()});
      return ok_status();
    default:  // Categorical
      tag(w, ScalarForm::Categorical);
      VELMOR_TRY(w.text(*s, "a Categorical value"));
      // Two zero lengths, which read_categorical reads as empty texts, then the width index. These
      // are the same three parts that a Categorical data type carries.
      w.varint(0);
      w.varint(0);
      w.u8(kCategoricalU32);
      return ok_status();
  }
}

Status write_temporal(WireWriter& w, const Value& v) {
  const auto* x = std::get_if<std::int64_t>(&v.payload());
  if (!x) return wrong_payload(v);
  const auto& t = v.dtype();
  if (t.id() == TypeId::Date) return write_signed(w, v, ScalarForm::Date);
  if (t.id() == TypeId::Time) return write_signed(w, v, ScalarForm::Time);
  // Datetime and Duration share count and unit; only Datetime goes on with a zone. read_temporal
  // stops at the same point for a Duration.
  tag(w, t.id() == TypeId::Datetime ? ScalarForm::Datetime : ScalarForm::Duration);
  w.zigzag(*x);
  w.u8(static_cast<std::uint8_t>(t.time_unit()));
  if (t.id() == TypeId::Duration) return ok_status();
  return write_zone(w, t.time_zone());
}

Status write_wide(WireWriter& w, const Value& v) {
  const auto* x = std::get_if<Wide>(&v.payload());
  if (!x) return wrong_payload(v);
  switch (v.dtype().id()) {
    case TypeId::Int128:
      tag(w, ScalarForm::Int128);
      w.zigzag(signed_of(*x));
      break;
    case TypeId::UInt128:
      tag(w, ScalarForm::UInt128);
      w.varint(unsigned_of(*x));
      break;
    // A decimal is its unscaled integer followed by precision and scale: 1.23 with scale 2 is sent
    // as 123.
    default:  // Decimal
      tag(w, ScalarForm::Decimal);
      w.zigzag(signed_of(*x));
      w.varint(v.dtype().precision());
      w.varint(v.dtype().scale());
  }
  return ok_status();
}

Status write_nested_value(WireWriter& w, const Value& v, int level) {
  const auto* children = std::get_if<std::vector<Value>>(&v.payload());
  if (!children) return wrong_payload(v);
  const auto& t = v.dtype();
  if (t.id() == TypeId::Struct) {
    // Names come from the type and values from the payload, matched by index, so the two lists
    // must be equally long.
    if (children->size() != t.fields().size()) return wrong_payload(v);
    tag(w, ScalarForm::Struct);
    w.varint(children->size());
    for (std::size_t i = 0; i < children->size(); ++i) {
      VELMOR_TRY(w.text(t.fields()[i].name, "a struct field name"));
      // The declared field type is not sent. read_struct_value takes each field's type from the
      // value itself, which works for nulls too because they carry their type.
      VELMOR_TRY(write_scalar(w, (*children)[i], level));
    }
    return ok_status();
  }
  tag(w, t.id() == TypeId::List ? ScalarForm::List : ScalarForm::Array);
  // The element type goes along with the series, so an empty list keeps it.
  VELMOR_TRY(write_series_bytes(w, t.inner(), *children));
  if (t.id() == TypeId::Array) w.varint(t.array_width());
  return ok_status();
}

Status write_enum_value(WireWriter& w, const Value& v) {
  const auto* x = std::get_if<std::uint64_t>(&v.payload());
  if (!x) return wrong_payload(v);
  const auto& categories = v.dtype().categories();
  // An index must name an existing category: with two categories, 0 and 1 pass and 2 is refused.
  // It must also fit 32 bits, because read_enum_value reads it with `u32`.
  if (*x >= categories.size() || *x > std::numeric_limits<std::uint32_t>::max())
    return not_encodable(fmt::format("category {} of an Enum with {} categories", *x, categories.size()));
  tag(w, ScalarForm::Enum);
  w.varint(*x);
  return write_series_bytes(w, TypeId::String, category_values(categories));
}

}  // namespace

Status write_scalar(WireWriter& w, const Value& v, int depth) {
  const int level = depth + 1;
  VELMOR_TRY(nested_level(level));
  // Nulls are handled before the type switch, so a null of any type has a form, even of those
  // refused at the end. Its type sits one level deeper: a null at depth 0 uses levels 1 and 2.
  if (v.is_null()) {
    tag(w, ScalarForm::Null);
    return write_data_type(w, v.dtype(), level);
  }
  switch (v.dtype().id()) {
    case TypeId::Boolean: {
      const auto* b = std::get_if<bool>(&v.payload());
      if (!b) return wrong_payload(v);
      tag(w, ScalarForm::Boolean);
      w.boolean(*b);
      return ok_status();
    }
    case TypeId::Int8: return write_signed(w, v, ScalarForm::Int8);
    case TypeId::Int16: return write_signed(w, v, ScalarForm::Int16);
    case TypeId::Int32: return write_signed(w, v, ScalarForm::Int32);
    case TypeId::Int64: return write_signed(w, v, ScalarForm::Int64);
    case TypeId::UInt8: return write_unsigned(w, v, ScalarForm::UInt8, 0xFF);
    case TypeId::UInt16: return write_unsigned(w, v, ScalarForm::UInt16, 0xFFFF);
    case TypeId::UInt32: return write_unsigned(w, v, ScalarForm::UInt32, 0xFFFFFFFF);
    case TypeId::UInt64: return write_unsigned(w, v, ScalarForm::UInt64, ~0ULL);
    case TypeId::Int128:
    case TypeId::UInt128:
    case TypeId::Decimal: return write_wide(w, v);
    case TypeId::Float16:
    case TypeId::Float32:
    case TypeId::Float64: return write_float(w, v);
    case TypeId::String:
    case TypeId::Binary:
    case TypeId::Categorical: return write_text_like(w, v);
    case TypeId::Date:
    case TypeId::Datetime:
    case TypeId::Duration:
    case TypeId::Time: return write_temporal(w, v);
    case TypeId::List:
    case TypeId::Array:
    case TypeId::Struct: return write_nested_value(w, v, level);
    case TypeId::Enum: return write_enum_value(w, v);
    // Only values that are not null get here, and these types have no scalar form to put them in.
    case TypeId::Null:
    case TypeId::BinaryOffset:
    case TypeId::Unknown: break;
  }
  return not_encodable(fmt::format("a {} value has no scalar form", v.dtype().name()));
}

namespace {

// The series inside a scalar form, or none after marking the reader failed.
std::optional<engine::Series> read_series(WireReader& r) {
  auto payload = r.bytes();
  if (!r.ok()) return std::nullopt;
  auto series = read_series_payload(payload);
  if (!series) {
    r.fail(CodecError::InvalidValue);
    return std::nullopt;
  }
  return std::move(*series);
}

// The element type is taken from the series. `fixed` marks an array, whose width comes after the
// series on the wire.
Value read_list_value(WireReader& r, bool fixed) {
  auto series = read_series(r);
  if (!series) return {};
  if (!fixed) return Value(DataType::list(series->dtype), std::move(series->values));
  std::uint64_t width = r.u64();
  return Value(DataType::array(series->dtype, width), std::move(series->values));
}

Value read_struct_value(WireReader& r) {
  std::uint64_t n = r.count();
  std::vector<engine::Field> fields;
  std::vector<Value> values;
  fields.reserve(r.reserve_for<engine::Field>(n));
  values.reserve(r.reserve_for<Value>(n));
  for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
    std::string name = r.text();
    Value v = read_scalar(r);
    fields.push_back({std::move(name), v.dtype()});
    values.push_back(std::move(v));
  }
  return Value(DataType::structure(std::move(fields)), std::move(values));
}

Value read_enum_value(WireReader& r) {
  std::uint32_t index = r.u32();
  DataType type = read_enum_type(r);
  // `r.ok()` comes first because after a failed read `type` is a default DataType and not an Enum
  // with categories.
  if (r.ok() && index >= type.categories().size()) r.fail(CodecError::InvalidValue);
  return Value(std::move(type), std::uint64_t{index});
}

Value read_temporal(WireReader& r, ScalarForm form) {
  std::int64_t count = r.i64();
  TimeUnit unit = read_time_unit(r);
  if (form == ScalarForm::Duration) return Value(DataType::duration(unit), count);
  return Value(DataType::datetime(unit, read_zone(r)), count);
}

Value read_decimal(WireReader& r) {
  Int128 unscaled = r.i128();
  std::uint8_t precision = read_small(r);
  std::uint8_t scale = read_small(r);
  return Value(DataType::decimal(precision, scale), wide_of(static_cast<UInt128>(unscaled)));
}

Value read_categorical(WireReader& r) {
  std::string text = r.text();
  r.text();
  r.text();
  r.variant_index(3);
  return Value(TypeId::Categorical, std::move(text));
}

}  // namespace

Value read_scalar(WireReader& r) {
  WireReader::Nested nested(r);
  auto form = static_cast<ScalarForm>(r.variant_index(kScalarForms));
  if (!r.ok()) return {};
  switch (form) {
    case ScalarForm::Null: return Value::null(read_data_type(r));
    // The byte is turned back into a signed number before widening: 0xFF gives -1, not 255.
    case ScalarForm::Int8: return Value(TypeId::Int8, std::int64_t{static_cast<std::int8_t>(r.u8())});
    case ScalarForm::Int16: return Value(TypeId::Int16, std::int64_t{r.i16()});
    case ScalarForm::Int32: return Value(TypeId::Int32, std::int64_t{r.i32()});
    case ScalarForm::Int64: return Value(TypeId::Int64, r.i64());
    case ScalarForm::Int128: return Value(TypeId::Int128, wide_of(static_cast<UInt128>(r.i128())));
    case ScalarForm::UInt8: return Value(TypeId::UInt8, std::uint64_t{r.u8()});
    case ScalarForm::UInt16: return Value(TypeId::UInt16, std::uint64_t{r.u16()});
    case ScalarForm::UInt32: return Value(TypeId::UInt32, std::uint64_t{r.u32()});
    case ScalarForm::UInt64: return Value(TypeId::UInt64, r.u64());
    case ScalarForm::UInt128: return Value(TypeId::UInt128, wide_of(r.u128()));
    case ScalarForm::Float16: return Value(TypeId::Float16, double_from_half(r.u16()));
    case ScalarForm::Float32: return Value(TypeId::Float32, static_cast<double>(r.f32()));
    case ScalarForm::Float64: return Value(TypeId::Float64, r.f64());
    case ScalarForm::List: return read_list_value(r, false);
    case ScalarForm::Boolean: return Value::boolean(r.boolean());
    case ScalarForm::String: return Value::string(r.text());
    case ScalarForm::Binary: {
      auto b = r.bytes();
      return Value(TypeId::Binary, std::string(b.begin(), b.end()));
    }
    case ScalarForm::Date: return Value(TypeId::Date, std::int64_t{r.i32()});
    case ScalarForm::Datetime:
    case ScalarForm::Duration: return read_temporal(r, form);
    case ScalarForm::Time: return Value(TypeId::Time, r.i64());
    case ScalarForm::Array: return read_list_value(r, true);
    case ScalarForm::Decimal: return read_decimal(r);
    case ScalarForm::Categorical: return read_categorical(r);
    case ScalarForm::Enum: return read_enum_value(r);
    case ScalarForm::Struct: return read_struct_value(r);
  }
  return {};
}

// ---- Series payloads ----

namespace {

// Element counts of a series' arrays (every node below the top-level struct, dictionaries included), and the
// layouts whose length costs no bytes at all: null columns, structs without fields, zero-width fixed sizes.
struct ShapeCheck {
  // Runs up over all batches and is not reset, so every check starts from a fresh ShapeCheck.
  std::uint64_t elements = 0;

  Status schema(const ArrowSchema& s, int depth) {
    // The column below the top-level struct is at depth 1, and dictionaries count as one level
    // deeper, just like children.
    if (depth > kMaxNesting) return Error("the series is nested too deeply");
    std::string_view format = s.format ? s.format : "";
    if (format == "n" || format == "w:0" || format == "+w:0" || (format == "+s" && s.n_children == 0))
      return Error::format("a series of Arrow type '{}' is not accepted", format);
    for (int64_t i = 0; i < s.n_children; ++i) VELMOR_TRY(schema(*s.children[i], depth + 1));
    if (s.dictionary) VELMOR_TRY(schema(*s.dictionary, depth + 1));
    return ok_status();
  }

  void count(const ArrowArray& a) {
    // A negative length counts as zero; converted to unsigned as it is, it would become a huge
    // number and wrap the sum.
    elements += static_cast<std::uint64_t>(std::max<int64_t>(a.length, 0));
    for (int64_t i = 0; i < a.n_children; ++i) count(*a.children[i]);
    if (a.dictionary) count(*a.dictionary);
  }

  Status check(const ArrowSchema& top, std::span<const ArrowArray* const> batches, std::size_t payload_size) {
    for (int64_t i = 0; i < top.n_children; ++i) VELMOR_TRY(schema(*top.children[i], 1));
    for (const ArrowArray* batch : batches)
      for (int64_t i = 0; i < batch->n_children; ++i) count(*batch->children[i]);
    // At most one element per payload byte, summed over all nodes. A column of 2 lists with 5
    // integers in total counts as 7, so a short payload cannot announce a series that takes far
    // more memory once imported.
    if (elements > payload_size)
      return Error::format("a series of {} elements in {} bytes is not accepted", elements, payload_size);
    return ok_status();
  }
};

}  // namespace

Result<std::vector<std::uint8_t>> write_series_payload(const engine::Series& series) {
  arrow::OwnedStream stream;
  VELMOR_TRY(engine::export_series_stream(series, stream.get()));
  arrow::OwnedSchema schema;
  if (stream->get_schema(stream.get(), schema.get()) != 0) return Error(stream->get_last_error(stream.get()));
  std::vector<arrow::OwnedArray> batches;
  for (;;) {
    ArrowArray next{};
    if (stream->get_next(stream.get(), &next) != 0) return Error(stream->get_last_error(stream.get()));
    // An array without a release callback is how an Arrow C stream signals its end.
    if (!next.release) break;
    batches.emplace_back(&next);
  }
  // Pointers are taken only when `batches` is complete, as growing the vector can move its
  // elements.
  std::vector<const ArrowArray*> pointers;
  for (const auto& b : batches) pointers.push_back(b.get());
  arrow::WriteOptions options;
  options.format = arrow::IpcFormat::Stream;
  auto bytes = arrow::write_ipc_stream(*schema.get(), pointers, options);
  if (!bytes) return std::move(bytes).error();
  // Applies the reader's own test, so a series that read_checked_payload would turn down fails on
  // the sending side already.
  VELMOR_TRY(ShapeCheck{}.check(*schema.get(), pointers, bytes->size()));
  return bytes;
}

namespace {

// A payload's one-column stream, decoded (every offset checked) and its element count held to its size.
Result<arrow::IpcTable> read_checked_payload(std::span<const std::uint8_t> payload) {
  arrow::ReadOptions options;
  // ShapeCheck measures elements against the payload's size, and with compressed buffers that size
  // would say little about the data inside.
  options.allow_compression = false;
  auto table = arrow::read_ipc_stream(arrow::Bytes{payload, nullptr}, options);
  if (!table) return std::move(table).error();
  std::vector<const ArrowArray*> pointers;
  for (const auto& b : table->batches) pointers.push_back(b.get());
  VELMOR_TRY(ShapeCheck{}.check(*table->schema.get(), pointers, payload.size()));
  return table;
}

// Consumes the table: its schema and batches go into the C stream that the engine imports from.
Result<engine::Series> import_series(arrow::IpcTable table) {
  ArrowArrayStream stream{};
  arrow::export_stream(std::move(table), &stream);
  return engine::import_series_stream(&stream);
}

}  // namespace

Result<engine::Series> read_series_payload(std::span<const std::uint8_t> payload) {
  auto table = read_checked_payload(payload);
  if (!table) return std::move(table).error();
  return import_series(std::move(*table));
}

namespace {

// The texts of a string column's arrays; none when it holds a null. The decoder has checked its offsets and UTF-8.
template <typename Offset>
bool append_texts(const ArrowArray& a, std::vector<std::string>& out) {
  const auto* validity = static_cast<const std::uint8_t*>(a.buffers[0]);
  // Offsets are moved to the array's first element here, while the validity bitmap is indexed with
  // `at`, which includes `a.offset`. Offsets 0, 1, 3 over the characters "abc" give "a" and "bc".
  const auto* offsets = static_cast<const Offset*>(a.buffers[1]) + a.offset;
  const auto* chars = static_cast<const char*>(a.buffers[2]);
  for (int64_t i = 0; i < a.length; ++i) {
    int64_t at = a.offset + i;
    // No bitmap means no nulls. Otherwise bits are counted from the lowest one: element 9 is bit 1
    // of byte 1. On a null the texts gathered so far stay in `out`, and the caller discards them.
    if (validity && !(validity[at / 8] >> (at % 8) & 1)) return false;
    out.emplace_back(chars + offsets[i], static_cast<std::size_t>(offsets[i + 1] - offsets[i]));
  }
  return true;
}

}  // namespace

// Category lists are read here without the engine: one engine import per list made a schema with many of them
// slow. Any other string layout goes the engine's way.
Result<std::vector<std::string>> read_text_series_payload(std::span<const std::uint8_t> payload) {
  auto table = read_checked_payload(payload);
  if (!table) return std::move(table).error();
  const ArrowSchema& top = *table->schema.get();
  // "u" is text with 32-bit offsets and "U" with 64-bit ones. Anything but a single column yields
  // an empty format and so takes the engine's way.
  std::string_view format = top.n_children == 1 && top.children[0]->format ? top.children[0]->format : "";
  if (format != "u" && format != "U") {
    // Moves the table out, so `top` and `format` must not be used after this in the branch.
    auto series = import_series(std::move(*table));
    if (!series) return std::move(series).error();
    if (series->dtype != DataType(TypeId::String)) return Error("the series does not hold texts");
    std::vector<std::string> texts;
    for (const auto& v : series->values) {
      if (v.is_null()) return Error("the series holds a null");
      texts.emplace_back(v.as_string());
    }
    return texts;
  }
  std::vector<std::string> texts;
  for (const auto& batch : table->batches) {
    const ArrowArray& column = *batch.get()->children[0];
    if (!(format == "u" ? append_texts<std::int32_t>(column, texts) : append_texts<std::int64_t>(column, texts)))
      return Error("the series holds a null");
  }
  return texts;
}

// ---- Half-precision floats ----

std::uint16_t half_from_double(double v) {
  auto f = std::bit_cast<std::uint32_t>(static_cast<float>(v));
  std::uint32_t sign = (f >> 16) & 0x8000;
  // Changes the exponent's bias from 127 to 15. For 1.0 the stored 127 becomes 15, and the result
  // is 0x3C00.
  std::int32_t exponent = static_cast<std::int32_t>((f >> 23) & 0xFF) - 127 + 15;
  std::uint32_t mantissa = f & 0x7FFFFF;
  if (((f >> 23) & 0xFF) == 0xFF)  // infinity or NaN (a quiet NaN stays a NaN)
    return static_cast<std::uint16_t>(sign | 0x7C00 | (mantissa ? 0x200 | (mantissa >> 13) : 0));
  // Too large for a half: 65536 reaches exponent 31 and becomes infinity with its sign.
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00);
  if (exponent <= 0) {
    // Below 2^-25, half of the smallest subnormal, everything rounds to a zero that keeps its
    // sign.
    if (exponent < -10) return static_cast<std::uint16_t>(sign);
    // Subnormals have no implied leading bit, so it is added to the mantissa before the shift. For
    // 2^-24 the exponent is -9 and the shift 23, which leaves 1, the smallest subnormal.
    mantissa |= 0x800000;
    const int shift = 14 - exponent;
    std::uint32_t half = mantissa >> shift;
    std::uint32_t rest = mantissa & ((1u << shift) - 1);
    std::uint32_t halfway = 1u << (shift - 1);
    // Rounds to nearest, and a tie goes to the even neighbour.
    if (rest > halfway || (rest == halfway && (half & 1))) ++half;
    return static_cast<std::uint16_t>(sign | half);
  }
  std::uint32_t half = (static_cast<std::uint32_t>(exponent) << 10) | (mantissa >> 13);
  std::uint32_t rest = mantissa & 0x1FFF;
  // 2049 lies midway between 2048 and 2050 and goes to the even 2048. 65520 is a tie above the odd
  // 0x7BFF, and the carry makes it 0x7C00, infinity.
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) ++half;  // may carry into the exponent: still right
  return static_cast<std::uint16_t>(sign | half);
}

double double_from_half(std::uint16_t bits) {
  const double sign = (bits & 0x8000) ? -1.0 : 1.0;
  const int exponent = (bits >> 10) & 0x1F;
  const int mantissa = bits & 0x3FF;
  // Zeros and subnormals count in steps of 2^-24; multiplying by `sign` keeps -0.0 negative.
  if (exponent == 0) return sign * std::ldexp(mantissa, -24);
  if (exponent == 31) return mantissa ? std::numeric_limits<double>::quiet_NaN() : sign * INFINITY;
  // 1024 is the implied leading bit and 25 is the bias 15 plus the ten mantissa bits: 0x3C00 gives
  // 1024 * 2^-10 = 1.
  return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

}  // namespace velmor::ctl
