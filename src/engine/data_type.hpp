#pragma once
// The data types shown to users and carried over the wire. DuckDB's own types map onto these in one table
// (type_map.cpp); nothing outside the engine sees DuckDB's.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor::engine {

enum class TimeUnit : std::uint8_t { Nanoseconds, Microseconds, Milliseconds };

// The order is the wire order of data-type forms; keep it.
enum class TypeId : std::uint8_t {
  Boolean,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  UInt128,
  Int8,
  Int16,
  Int32,
  Int64,
  Int128,
  Float16,
  Float32,
  Float64,
  String,
  Binary,
  BinaryOffset,
  Date,
  Datetime,
  Duration,
  Time,
  List,
  Array,
  Null,
  Struct,
  Unknown,
  Categorical,
  Enum,
  Decimal,
};

struct Field;

// A value type: copies are cheap (nested parts are shared, immutable).
class DataType {
public:
  DataType() = default;  // Null
  DataType(TypeId id);   // a type without parameters; implicit so that TypeId::Int64 reads as a type

  static DataType datetime(TimeUnit unit, std::optional<std::string> time_zone = std::nullopt);
  static DataType duration(TimeUnit unit);
  static DataType list(DataType inner);
  static DataType array(DataType inner, std::uint64_t width);
  static DataType structure(std::vector<Field> fields);
  static DataType decimal(std::uint8_t precision, std::uint8_t scale);
  static DataType enumeration(std::vector<std::string> categories);

  TypeId id() const { return id_; }
  TimeUnit time_unit() const { return unit_; }                           // Datetime, Duration
  const std::optional<std::string>& time_zone() const { return zone_; }  // Datetime
  const DataType& inner() const;                                         // List, Array
  std::uint64_t array_width() const { return width_; }                   // Array
  const std::vector<Field>& fields() const;                              // Struct
  std::uint8_t precision() const { return precision_; }                  // Decimal
  std::uint8_t scale() const { return scale_; }                          // Decimal
  const std::vector<std::string>& categories() const;                    // Enum

  // "Int64", "Datetime(ms)", "Datetime(us, UTC)", "List(String)", "Struct(a: Int64)", "Decimal(10, 2)"...
  std::string name() const;

  bool is_integer() const;
  bool is_float() const;
  bool is_numeric() const { return is_integer() || is_float() || id_ == TypeId::Decimal; }
  bool is_text() const { return id_ == TypeId::String; }
  bool is_nested() const { return id_ == TypeId::List || id_ == TypeId::Array || id_ == TypeId::Struct; }
  // Whether min and max mean something: false for nested, null and unknown types.
  bool has_order() const;

  bool operator==(const DataType& other) const;

private:
  TypeId id_ = TypeId::Null;
  TimeUnit unit_ = TimeUnit::Microseconds;
  std::optional<std::string> zone_;
  std::uint8_t precision_ = 0;
  std::uint8_t scale_ = 0;
  std::uint64_t width_ = 0;
  std::shared_ptr<const std::vector<Field>> fields_;  // struct fields, or the one inner type of List/Array
  std::shared_ptr<const std::vector<std::string>> categories_;
};

struct Field {
  std::string name;
  DataType dtype;
  bool operator==(const Field&) const = default;
};

const char* time_unit_name(TimeUnit unit);        // "Nanoseconds", "Microseconds", "Milliseconds"
const char* time_unit_short_name(TimeUnit unit);  // "ns", "us", "ms"

}  // namespace velmor::engine
