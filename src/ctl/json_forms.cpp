/*
 * Turns engine types, scalar values, table origins, table schemas and tab stacks into JsonValue
 * trees. Two recursions carry the work: data_type_json walks nested types, and value_json with
 * payload_json walks nested values, calling data_type_json wherever a type has to be spelled out.
 * The value helpers have no way to report failure, so scalar_json first runs the wire encoder over
 * the value and builds JSON only if that succeeds. Errors can therefore arise only from scalars,
 * and schema_json passes them up through table_json. No state is kept between calls.
 */
#include "ctl/json_forms.hpp"

#include "ctl/engine_forms.hpp"
#include "ctl/wire.hpp"

namespace velmor::ctl {

namespace {

using engine::DataType;
using engine::TypeId;
using engine::Value;
using engine::Wide;

// Names of the data-type forms, in TypeId order.
constexpr const char* kTypeNames[] = {
    "Boolean", "UInt8",   "UInt16",  "UInt32",  "UInt64", "UInt128", "Int8",         "Int16", "Int32",    "Int64",
    "Int128",  "Float16", "Float32", "Float64", "String", "Binary",  "BinaryOffset", "Date",  "Datetime", "Duration",
    "Time",    "List",    "Array",   "Null",    "Struct", "Unknown", "Categorical",  "Enum",  "Decimal",
};
// The table is indexed by the numeric value of TypeId, with Decimal taken as the last one. This
// catches a missing or extra name, but not two names in swapped positions, so a new type needs its
// name at the matching place.
static_assert(std::size(kTypeNames) == static_cast<std::size_t>(TypeId::Decimal) + 1);

const char* type_name(TypeId id) { return kTypeNames[static_cast<std::size_t>(id)]; }

// A missing zone is written as an explicit null, so the Datetime forms keep the same number of
// elements with or without one.
JsonValue zone_json(const std::optional<std::string>& zone) {
  if (zone) return *zone;
  return nullptr;
}

JsonValue u64(std::uint64_t v) { return JsonValue::unsigned_integer(v); }

JsonValue struct_type_json(const DataType& dtype) {
  JsonArray fields;
  for (const auto& f : dtype.fields())
    fields.push_back(JsonObject{{"name", f.name}, {"dtype", data_type_json(f.dtype)}});
  return fields;
}

JsonValue strings_json(const std::vector<std::string>& texts) {
  JsonArray out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.emplace_back(t);
  return out;
}

// The high half is shifted as an unsigned number and converted to signed only at the end, which
// keeps the two's complement bits: both halves with all bits set give -1 here and the largest
// UInt128 in unsigned_of.
Int128 signed_of(const Wide& w) { return static_cast<Int128>((static_cast<UInt128>(w.hi) << 64) | w.lo); }
UInt128 unsigned_of(const Wide& w) { return (static_cast<UInt128>(w.hi) << 64) | w.lo; }

// T must be the exact alternative the payload holds. Nothing is converted: asking for std::int64_t
// when the payload holds std::uint64_t gives the fallback, normally 0, without an error.
template <typename T>
T payload_or(const Value& v, T fallback = {}) {
  const auto* x = std::get_if<T>(&v.payload());
  return x ? *x : fallback;
}

// All three widths are read from a double payload and narrowed to the width of the type. A Float16
// of 0.1 thus becomes 0.0999755859375, the nearest half, instead of showing digits the type cannot
// hold.
JsonValue float_json(const Value& v) {
  double x = payload_or<double>(v);
  switch (v.dtype().id()) {
    case TypeId::Float16: return JsonValue::float16(half_from_double(x));
    case TypeId::Float32: return JsonValue::float32(static_cast<float>(x));
    default: return JsonValue::float64(x);
  }
}

// Each byte becomes a number from 0 to 255, so "ab" gives [97, 98]. The cast to unsigned char
// matters where char is signed: without it byte 0xFF would widen to 18446744073709551615 instead
// of 255.
JsonValue bytes_json(std::string_view bytes) {
  JsonArray out;
  out.reserve(bytes.size());
  for (char c : bytes) out.push_back(u64(static_cast<unsigned char>(c)));
  return out;
}

// Declared ahead because elements_json and struct_value_json call it for their children, while its
// own definition needs payload_json, which calls them.
JsonValue value_json(const Value& v);

JsonValue elements_json(const Value& v) {
  JsonArray out;
  for (const auto& child : v.children()) out.push_back(value_json(child));
  return out;
}

// Field names come from the type and values from the children, matched by position; the loop ends
// with the shorter of the two lists.
JsonValue struct_value_json(const Value& v) {
  JsonArray out;
  const auto& fields = v.dtype().fields();
  const auto& children = v.children();
  for (std::size_t i = 0; i < children.size() && i < fields.size(); ++i)
    out.push_back(JsonObject{{"name", fields[i].name}, {"value", value_json(children[i])}});
  return out;
}

// The inner part of a scalar's form; the value is known to have one.
JsonValue payload_json(const Value& v) {
  const auto& t = v.dtype();
  switch (t.id()) {
    case TypeId::Boolean: return payload_or<bool>(v);
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
    case TypeId::Date:
    case TypeId::Time: return JsonValue::integer(payload_or<std::int64_t>(v));
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return u64(payload_or<std::uint64_t>(v));
    case TypeId::Int128: return JsonValue::integer(signed_of(payload_or<Wide>(v)));
    case TypeId::UInt128: return JsonValue::unsigned_integer(unsigned_of(payload_or<Wide>(v)));
    case TypeId::Float16:
    case TypeId::Float32:
    case TypeId::Float64: return float_json(v);
    case TypeId::String: return std::string(v.as_string());
    case TypeId::Binary: return bytes_json(v.as_string());
    case TypeId::Datetime:
      return JsonArray{JsonValue::integer(payload_or<std::int64_t>(v)), engine::time_unit_name(t.time_unit()),
                       zone_json(t.time_zone())};
    case TypeId::Duration:
      return JsonArray{JsonValue::integer(payload_or<std::int64_t>(v)), engine::time_unit_name(t.time_unit())};
    case TypeId::List: return elements_json(v);
    case TypeId::Array: return JsonArray{elements_json(v), u64(t.array_width())};
    case TypeId::Struct: return struct_value_json(v);
    case TypeId::Decimal:
      // The integer is printed as held, without placing a decimal point; a reader needs the scale
      // beside it to get the number.
      return JsonArray{JsonValue::integer(signed_of(payload_or<Wide>(v))), u64(t.precision()), u64(t.scale())};
    // The engine keeps neither the name and namespace of categories nor the width of their codes.
    case TypeId::Categorical: return JsonArray{std::string(v.as_string()), "", "", "U32"};
    // An Enum value is its index followed by the full category list, so the index can be resolved
    // without looking up the type elsewhere.
    case TypeId::Enum: return JsonArray{u64(payload_or<std::uint64_t>(v)), strings_json(t.categories())};
    default: return nullptr;
  }
}

// Null is tested before the type is looked at. A null Int64 gives {"Null": "Int64"}; sent on to
// payload_json, it could come out as an ordinary 0.
JsonValue value_json(const Value& v) {
  if (v.is_null()) return json_tagged("Null", data_type_json(v.dtype()));
  return json_tagged(type_name(v.dtype().id()), payload_json(v));
}

JsonValue column_json(const sql::ColumnInfo& column, JsonValue min, JsonValue max) {
  return JsonObject{{"dtype", data_type_json(column.dtype)},
                    {"est_size", u64(column.est_size)},
                    {"null_count", u64(column.null_count)},
                    {"min", std::move(min)},
                    {"max", std::move(max)}};
}

// Only the min and max of a column can fail. The first one that does ends the whole table with its
// error, and no partial table is returned.
Result<JsonValue> table_json(const sql::TableInfo& table) {
  JsonObject columns;
  for (const auto& [name, column] : table.schema) {
    auto min = scalar_json(column.min);
    if (!min) return std::move(min).error();
    auto max = scalar_json(column.max);
    if (!max) return std::move(max).error();
    columns.push_back({name, column_json(column, std::move(*min), std::move(*max))});
  }
  return JsonValue(JsonObject{{"origin", origin_json(table.origin)},
                              {"height", u64(table.height)},
                              {"width", u64(table.width)},
                              {"total_null", u64(table.total_null)},
                              {"total_est_size", u64(table.total_est_size)},
                              {"schema", std::move(columns)}});
}

JsonValue view_json(const ViewInfo& view) {
  JsonArray columns;
  for (const auto& c : view.schema) columns.push_back(JsonObject{{"name", c.name}, {"dtype", data_type_json(c.dtype)}});
  return JsonObject{{"schema", std::move(columns)},
                    {"offset", u64(view.offset)},
                    {"rendered_rows", u64(view.rendered_rows)},
                    {"description", JsonObject{{"key", view.description.key}, {"val", view.description.val}}}};
}

}  // namespace

// A type without parameters is a bare string, the others an object with the type name as its
// single key. Nested types recurse, so a list of lists of Int64 gives {"List": {"List": "Int64"}}.
JsonValue data_type_json(const DataType& dtype) {
  const char* name = type_name(dtype.id());
  switch (dtype.id()) {
    case TypeId::Datetime:
      return json_tagged(name, JsonArray{engine::time_unit_name(dtype.time_unit()), zone_json(dtype.time_zone())});
    case TypeId::Duration: return json_tagged(name, engine::time_unit_name(dtype.time_unit()));
    case TypeId::List: return json_tagged(name, data_type_json(dtype.inner()));
    case TypeId::Array: return json_tagged(name, JsonArray{data_type_json(dtype.inner()), u64(dtype.array_width())});
    case TypeId::Struct: return json_tagged(name, struct_type_json(dtype));
    case TypeId::Decimal: return json_tagged(name, JsonArray{u64(dtype.precision()), u64(dtype.scale())});
    case TypeId::Categorical:
      // These fixed values must agree with the ones payload_json writes for a Categorical value.
      return json_tagged(name, JsonObject{{"name", ""}, {"namespace", ""}, {"physical", "U32"}});
    case TypeId::Enum: return json_tagged(name, JsonObject{{"strings", strings_json(dtype.categories())}});
    // The engine keeps no kind of an unknown type.
    case TypeId::Unknown: return json_tagged(name, "Any");
    default: return name;
  }
}

Result<JsonValue> scalar_json(const Value& value) {
  // A value has a JSON form exactly when it has a wire form; the encoder knows which payloads fit.
  WireWriter check;
  // The encoded bytes are thrown away; only success or failure counts. As the encoder also refuses
  // nesting past its limit, this bounds the recursion of value_json below.
  VELMOR_TRY(write_scalar(check, value));
  return value_json(value);
}

// Only Url and File carry a text of their own; every other origin is printed as its bare name.
JsonValue origin_json(const readers::TableOrigin& origin) {
  if (const auto* url = std::get_if<readers::origin::Url>(&origin)) return json_tagged("Url", url->url);
  if (const auto* file = std::get_if<readers::origin::File>(&origin)) return json_tagged("File", file->path);
  return readers::origin_name(origin);
}

// The first table that fails makes the whole catalogue fail.
Result<JsonValue> schema_json(const SchemaMap& schema) {
  JsonObject tables;
  for (const auto& [name, table] : schema) {
    auto json = table_json(table);
    if (!json) return std::move(json).error();
    tables.push_back({name, std::move(*json)});
  }
  return json_tagged("schema", std::move(tables));
}

// The selected index is passed through as given and is not compared with the number of tabs.
JsonValue tabs_json(const std::vector<TabInfo>& tabs, std::uint64_t selected) {
  JsonArray out;
  for (const auto& tab : tabs) {
    JsonArray stack;
    for (const auto& view : tab.table_stack) stack.push_back(view_json(view));
    out.push_back(json_tagged("table_stack", std::move(stack)));
  }
  return JsonObject{{"tabs", std::move(out)}, {"selected", u64(selected)}};
}

}  // namespace velmor::ctl
