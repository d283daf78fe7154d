// The one table between DuckDB's types and ours, and the conversion of DuckDB values into ours.

#include "engine/duck.hpp"

namespace velmor::engine::detail {

namespace {

using duckdb::LogicalType;
using duckdb::LogicalTypeId;

constexpr std::int64_t MICROS_PER_DAY = 86400LL * 1000000LL;

// The signed upper half is reinterpreted, not converted, so the pair keeps its two's complement
// bits: -1 gives lo and hi with all bits set.
Wide wide_of(duckdb::hugeint_t h) { return Wide{h.lower, static_cast<std::uint64_t>(h.upper)}; }

// Folds the separate month, day and microsecond parts into one count. One month, two days and 5 µs
// become 32 * 86,400,000,000 + 5 = 2,764,800,000,005. The cast widens the months before they are
// multiplied by 30.
std::int64_t interval_micros(const duckdb::interval_t& iv) {
  // Months have no fixed length; 30 days is the usual reading.
  return (static_cast<std::int64_t>(iv.months) * 30 + iv.days) * MICROS_PER_DAY + iv.micros;
}

// DuckDB stores a decimal as a plain integer whose physical size depends on the width, so the read
// is chosen by the physical type and takes the stored integer without a cast, which would apply
// the scale. The narrower integers are then sign-extended to 128 bits: -1.25 as DECIMAL(4,2) is
// the INT16 -125, giving lo 0xFFFFFFFFFFFFFF83 and hi all ones.
Wide decimal_unscaled(const duckdb::Value& v) {
  switch (v.type().InternalType()) {
    case duckdb::PhysicalType::INT16:
      // Going through int64_t first spreads the sign over the whole low word before it becomes
      // unsigned.
      return Wide{static_cast<std::uint64_t>(static_cast<std::int64_t>(v.GetValueUnsafe<std::int16_t>())),
                  v.GetValueUnsafe<std::int16_t>() < 0 ? ~0ULL : 0ULL};
    case duckdb::PhysicalType::INT32: {
      std::int64_t x = v.GetValueUnsafe<std::int32_t>();
      return Wide{static_cast<std::uint64_t>(x), x < 0 ? ~0ULL : 0ULL};
    }
    case duckdb::PhysicalType::INT64: {
      std::int64_t x = v.GetValueUnsafe<std::int64_t>();
      return Wide{static_cast<std::uint64_t>(x), x < 0 ? ~0ULL : 0ULL};
    }
    // Widths from 19 to 38 digits are stored as 128-bit integers and already have both halves.
    default: return wide_of(v.GetValueUnsafe<duckdb::hugeint_t>());
  }
}

// Raw stored count of a timestamp value in its own unit, converted to the unit of our type.
std::int64_t timestamp_count(const duckdb::Value& v) {
  // The unchecked read takes the stored integer as it is, where a cast could change its unit. It
  // needs a value that is not null and is stored as a 64-bit count.
  std::int64_t raw = v.GetValueUnsafe<std::int64_t>();
  // from_duck declares second timestamps as milliseconds, so their counts are scaled to match: 5
  // seconds become 5000. The two places must change together.
  return v.type().id() == LogicalTypeId::TIMESTAMP_SEC ? raw * 1000 : raw;
}

}  // namespace

// Nested types are translated recursively, from the child types outwards. The units chosen here
// are a contract with value_from_duck and value_from_vector, which produce counts in those same
// units.
DataType from_duck(const LogicalType& type) {
  switch (type.id()) {
    case LogicalTypeId::BOOLEAN: return TypeId::Boolean;
    case LogicalTypeId::TINYINT: return TypeId::Int8;
    case LogicalTypeId::SMALLINT: return TypeId::Int16;
    case LogicalTypeId::INTEGER: return TypeId::Int32;
    case LogicalTypeId::BIGINT: return TypeId::Int64;
    case LogicalTypeId::HUGEINT: return TypeId::Int128;
    case LogicalTypeId::UTINYINT: return TypeId::UInt8;
    case LogicalTypeId::USMALLINT: return TypeId::UInt16;
    case LogicalTypeId::UINTEGER: return TypeId::UInt32;
    case LogicalTypeId::UBIGINT: return TypeId::UInt64;
    case LogicalTypeId::UHUGEINT: return TypeId::UInt128;
    case LogicalTypeId::FLOAT: return TypeId::Float32;
    case LogicalTypeId::DOUBLE: return TypeId::Float64;
    case LogicalTypeId::VARCHAR: return TypeId::String;
    case LogicalTypeId::BLOB: return TypeId::Binary;
    case LogicalTypeId::DATE: return TypeId::Date;
    case LogicalTypeId::TIMESTAMP: return DataType::datetime(TimeUnit::Microseconds);
    case LogicalTypeId::TIMESTAMP_MS: return DataType::datetime(TimeUnit::Milliseconds);
    case LogicalTypeId::TIMESTAMP_SEC: return DataType::datetime(TimeUnit::Milliseconds);
    case LogicalTypeId::TIMESTAMP_NS: return DataType::datetime(TimeUnit::Nanoseconds);
    // DuckDB stores a zoned timestamp as a UTC instant and keeps no zone name with it, so UTC is
    // the zone given.
    case LogicalTypeId::TIMESTAMP_TZ: return DataType::datetime(TimeUnit::Microseconds, "UTC");
    case LogicalTypeId::TIME: return TypeId::Time;
    // The unit matches interval_micros, which reduces an interval to microseconds.
    case LogicalTypeId::INTERVAL: return DataType::duration(TimeUnit::Microseconds);
    case LogicalTypeId::DECIMAL:
      return DataType::decimal(duckdb::DecimalType::GetWidth(type), duckdb::DecimalType::GetScale(type));
    case LogicalTypeId::LIST: return DataType::list(from_duck(duckdb::ListType::GetChildType(type)));
    // DuckDB lays a map out as a list of key and value structs, so the list accessor works on it
    // and the result is a list of two-field structs.
    case LogicalTypeId::MAP: return DataType::list(from_duck(duckdb::ListType::GetChildType(type)));
    case LogicalTypeId::ARRAY:
      return DataType::array(from_duck(duckdb::ArrayType::GetChildType(type)), duckdb::ArrayType::GetSize(type));
    case LogicalTypeId::STRUCT: {
      std::vector<Field> fields;
      for (const auto& [name, child] : duckdb::StructType::GetChildTypes(type))
        fields.push_back({name, from_duck(child)});
      return DataType::structure(std::move(fields));
    }
    case LogicalTypeId::ENUM: {
      std::vector<std::string> categories;
      auto size = duckdb::EnumType::GetSize(type);
      // Insertion order is the order of DuckDB's own enum codes, so a category's index here equals
      // its code there.
      auto& values = duckdb::EnumType::GetValuesInsertOrder(type);
      for (duckdb::idx_t i = 0; i < size; ++i) categories.push_back(values.GetValue(i).ToString());
      return DataType::enumeration(std::move(categories));
    }
    case LogicalTypeId::SQLNULL: return TypeId::Null;
    default: return TypeId::String;  // UUID, BIT, TIME WITH TIME ZONE, UNION...: shown as their text
  }
}

// The types listed as true are stored differently from what to_duck picks for the type from_duck
// gives them: a UUID becomes String, which is kept as VARCHAR, and a second timestamp becomes
// milliseconds, kept as TIMESTAMP_MS. One such type at any depth of a list, map, array or struct
// makes the answer true for the whole type.
bool needs_text_storage(const LogicalType& type) {
  switch (type.id()) {
    case LogicalTypeId::UUID:
    case LogicalTypeId::BIT:
    case LogicalTypeId::TIME_TZ:
    case LogicalTypeId::UNION:
    case LogicalTypeId::BIGNUM:
    case LogicalTypeId::VARIANT:
    case LogicalTypeId::TIMESTAMP_SEC: return true;
    case LogicalTypeId::LIST:
    case LogicalTypeId::MAP: return needs_text_storage(duckdb::ListType::GetChildType(type));
    case LogicalTypeId::ARRAY: return needs_text_storage(duckdb::ArrayType::GetChildType(type));
    case LogicalTypeId::STRUCT:
      for (const auto& [name, child] : duckdb::StructType::GetChildTypes(type))
        if (needs_text_storage(child)) return true;
      return false;
    default: return false;
  }
}

// Not an exact inverse of from_duck: Categorical goes out as VARCHAR, which reads back as String,
// and Float16 goes out as FLOAT, which reads back as Float32. A column's declared type therefore
// has to be kept beside its table and cannot be derived from it.
LogicalType to_duck(const DataType& type) {
  switch (type.id()) {
    case TypeId::Boolean: return LogicalType::BOOLEAN;
    case TypeId::UInt8: return LogicalType::UTINYINT;
    case TypeId::UInt16: return LogicalType::USMALLINT;
    case TypeId::UInt32: return LogicalType::UINTEGER;
    case TypeId::UInt64: return LogicalType::UBIGINT;
    case TypeId::UInt128: return LogicalType::UHUGEINT;
    case TypeId::Int8: return LogicalType::TINYINT;
    case TypeId::Int16: return LogicalType::SMALLINT;
    case TypeId::Int32: return LogicalType::INTEGER;
    case TypeId::Int64: return LogicalType::BIGINT;
    case TypeId::Int128: return LogicalType::HUGEINT;
    case TypeId::Float16:
    case TypeId::Float32: return LogicalType::FLOAT;
    case TypeId::Float64: return LogicalType::DOUBLE;
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown: return LogicalType::VARCHAR;
    case TypeId::Binary:
    case TypeId::BinaryOffset: return LogicalType::BLOB;
    case TypeId::Date: return LogicalType::DATE;
    case TypeId::Datetime:
      // The engine keeps a zoned instant in microseconds only; in another unit it is stored as UTC counts of that
      // unit, its zone ours alone.
      switch (type.time_unit()) {
        case TimeUnit::Nanoseconds: return LogicalType::TIMESTAMP_NS;
        case TimeUnit::Milliseconds: return LogicalType::TIMESTAMP_MS;
        // Of the three units, microseconds alone distinguishes zoned from unzoned here; a zoned
        // nanosecond column becomes a plain TIMESTAMP_NS.
        default: return type.time_zone() ? LogicalType::TIMESTAMP_TZ : LogicalType::TIMESTAMP;
      }
    case TypeId::Duration: return LogicalType::INTERVAL;
    case TypeId::Time: return LogicalType::TIME;
    case TypeId::List: return LogicalType::LIST(to_duck(type.inner()));
    case TypeId::Array: return LogicalType::ARRAY(to_duck(type.inner()), type.array_width());
    case TypeId::Struct: {
      duckdb::child_list_t<LogicalType> children;
      for (const auto& f : type.fields()) children.emplace_back(f.name, to_duck(f.dtype));
      return LogicalType::STRUCT(std::move(children));
    }
    case TypeId::Null: return LogicalType::INTEGER;  // DuckDB stores no null-typed column; ours stay all null
    case TypeId::Enum: {
      // The names are written in category order, so DuckDB's codes equal our category indices, as
      // from_duck expects when it reads them back.
      duckdb::Vector names(LogicalType::VARCHAR, type.categories().size());
      for (std::size_t i = 0; i < type.categories().size(); ++i) names.SetValue(i, duckdb::Value(type.categories()[i]));
      return LogicalType::ENUM(names, type.categories().size());
    }
    case TypeId::Decimal:
      // 38 digits is the widest decimal DuckDB has. Anything wider is kept as a double, which
      // holds about 15 to 17 significant digits.
      if (type.precision() > 38) return LogicalType::DOUBLE;
      return LogicalType::DECIMAL(type.precision(), type.scale());
  }
  // Each case above returns, so this is reached just by an id that has no case.
  return LogicalType::VARCHAR;
}

// The payload kind follows `dtype`, not the type of `v`, and has to agree with the table in
// Value::Payload. Lists and structs call this function again for their elements, so a null inside
// them becomes a null of the element's type.
Value value_from_duck(const duckdb::Value& v, const DataType& dtype) {
  // Nulls are settled before any typed read, since the unchecked reads below would return whatever
  // lies in the storage.
  if (v.IsNull() || dtype.id() == TypeId::Null) return Value::null(dtype);
  switch (dtype.id()) {
    case TypeId::Boolean: return Value(dtype, v.GetValue<bool>());
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    // All signed widths share one payload kind, so the narrower ones are widened here; `dtype`
    // still remembers the width.
    case TypeId::Int64: return Value(dtype, v.GetValue<std::int64_t>());
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64: return Value(dtype, v.GetValue<std::uint64_t>());
    case TypeId::Int128: return Value(dtype, wide_of(v.GetValue<duckdb::hugeint_t>()));
    case TypeId::UInt128: {
      auto u = v.GetValue<duckdb::uhugeint_t>();
      return Value(dtype, Wide{u.lower, u.upper});
    }
    case TypeId::Float16:
    case TypeId::Float32:
    case TypeId::Float64: return Value(dtype, v.GetValue<double>());
    case TypeId::String:
    case TypeId::Categorical:
    case TypeId::Unknown:
      if (v.type().id() == LogicalTypeId::VARCHAR) return Value(dtype, duckdb::StringValue::Get(v));
      // Types without a counterpart of ours, such as UUID, arrive with a String type and are
      // rendered by DuckDB.
      return Value(dtype, v.ToString());
    case TypeId::Binary:
    // Takes the raw bytes; ToString would replace the unprintable ones with escapes.
    case TypeId::BinaryOffset: return Value(dtype, duckdb::StringValue::Get(v));
    case TypeId::Date: return Value(dtype, static_cast<std::int64_t>(v.GetValue<duckdb::date_t>().days));
    case TypeId::Datetime: return Value(dtype, timestamp_count(v));
    // DuckDB counts the time of day in microseconds and our Time in nanoseconds: 01:00:00 goes
    // from 3,600,000,000 to 3,600,000,000,000.
    case TypeId::Time: return Value(dtype, v.GetValue<duckdb::dtime_t>().micros * 1000);
    case TypeId::Duration: return Value(dtype, interval_micros(v.GetValue<duckdb::interval_t>()));
    case TypeId::Decimal: return Value(dtype, decimal_unscaled(v));
    case TypeId::Enum: {
      // Matched by text rather than by DuckDB's code, so the index is right for the categories of
      // `dtype` even if the two orders differ. A text that is not among them becomes null. The
      // search is linear in the number of categories.
      auto text = v.ToString();
      const auto& cats = dtype.categories();
      for (std::size_t i = 0; i < cats.size(); ++i)
        if (cats[i] == text) return Value(dtype, static_cast<std::uint64_t>(i));
      return Value::null(dtype);
    }
    case TypeId::List:
    case TypeId::Array: {
      // DuckDB has separate accessors for fixed-size arrays and lists, and the stored type decides
      // which applies, not `dtype`.
      const auto& children = v.type().id() == LogicalTypeId::ARRAY ? duckdb::ArrayValue::GetChildren(v)
                                                                   : duckdb::ListValue::GetChildren(v);
      std::vector<Value> out;
      out.reserve(children.size());
      for (const auto& c : children) out.push_back(value_from_duck(c, dtype.inner()));
      return Value(dtype, std::move(out));
    }
    case TypeId::Struct: {
      const auto& children = duckdb::StructValue::GetChildren(v);
      std::vector<Value> out;
      // Fields are paired by position, not by name, and the shorter side sets how many are read.
      for (std::size_t i = 0; i < children.size() && i < dtype.fields().size(); ++i)
        out.push_back(value_from_duck(children[i], dtype.fields()[i].dtype));
      return Value(dtype, std::move(out));
    }
    case TypeId::Null: return Value::null(dtype);
  }
  return Value::null(dtype);
}

Value value_from_vector(duckdb::Vector& vector, duckdb::idx_t row, const DataType& dtype) {
  // The common flat cases read the vector directly; the rest go through duckdb::Value.
  if (vector.GetVectorType() == duckdb::VectorType::FLAT_VECTOR) {
    // Validity comes first because the data slot of a null row holds no meaningful value.
    if (!duckdb::FlatVector::Validity(vector).RowIsValid(row) || dtype.id() == TypeId::Null) return Value::null(dtype);
    const auto& type = vector.GetType();
    // On this path the payload kind follows the vector's type and `dtype` is merely attached, so
    // the caller must pass the type that belongs to the column.
    switch (type.id()) {
      case LogicalTypeId::BOOLEAN: return Value(dtype, duckdb::FlatVector::GetData<bool>(vector)[row]);
      case LogicalTypeId::INTEGER:
        return Value(dtype, static_cast<std::int64_t>(duckdb::FlatVector::GetData<std::int32_t>(vector)[row]));
      case LogicalTypeId::BIGINT: return Value(dtype, duckdb::FlatVector::GetData<std::int64_t>(vector)[row]);
      case LogicalTypeId::DOUBLE: return Value(dtype, duckdb::FlatVector::GetData<double>(vector)[row]);
      case LogicalTypeId::DATE:
        return Value(dtype, static_cast<std::int64_t>(duckdb::FlatVector::GetData<duckdb::date_t>(vector)[row].days));
      // These counts are already in the unit from_duck gives them. TIMESTAMP_SEC is left out on
      // purpose: it needs the factor of 1000 and so takes the slower path through timestamp_count.
      case LogicalTypeId::TIMESTAMP:
      case LogicalTypeId::TIMESTAMP_MS:
      case LogicalTypeId::TIMESTAMP_NS: return Value(dtype, duckdb::FlatVector::GetData<std::int64_t>(vector)[row]);
      case LogicalTypeId::VARCHAR:
      case LogicalTypeId::BLOB: {
        const auto& s = duckdb::FlatVector::GetData<duckdb::string_t>(vector)[row];
        // Copied, because a longer string_t points into memory owned by the vector, while a Value
        // may outlive it.
        return Value(dtype, std::string(s.GetData(), s.GetSize()));
      }
      default: break;
    }
  }
  // Reached by constant and dictionary vectors, whose rows cannot be indexed directly, and by flat
  // types without a case above, such as decimals and lists.
  return value_from_duck(vector.GetValue(row), dtype);
}

}  // namespace velmor::engine::detail
