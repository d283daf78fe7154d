#include "engine/data_type.hpp"

#include <fmt/format.h>

namespace velmor::engine {

namespace {

// Has no default case, so a compiler that checks switches over enums can point out a new id that
// lacks a name. The return after the switch catches values outside the enumerators.
const char* plain_name(TypeId id) {
  switch (id) {
    case TypeId::Boolean: return "Boolean";
    case TypeId::UInt8: return "UInt8";
    case TypeId::UInt16: return "UInt16";
    case TypeId::UInt32: return "UInt32";
    case TypeId::UInt64: return "UInt64";
    case TypeId::UInt128: return "UInt128";
    case TypeId::Int8: return "Int8";
    case TypeId::Int16: return "Int16";
    case TypeId::Int32: return "Int32";
    case TypeId::Int64: return "Int64";
    case TypeId::Int128: return "Int128";
    case TypeId::Float16: return "Float16";
    case TypeId::Float32: return "Float32";
    case TypeId::Float64: return "Float64";
    case TypeId::String: return "String";
    case TypeId::Binary: return "Binary";
    case TypeId::BinaryOffset: return "BinaryOffset";
    case TypeId::Date: return "Date";
    case TypeId::Datetime: return "Datetime";
    case TypeId::Duration: return "Duration";
    case TypeId::Time: return "Time";
    case TypeId::List: return "List";
    case TypeId::Array: return "Array";
    case TypeId::Null: return "Null";
    case TypeId::Struct: return "Struct";
    case TypeId::Unknown: return "Unknown";
    case TypeId::Categorical: return "Categorical";
    case TypeId::Enum: return "Enum";
    case TypeId::Decimal: return "Decimal";
  }
  return "Unknown";
}

// Static because fields() returns a reference, which must outlive the call.
const std::vector<Field>& no_fields() {
  static const std::vector<Field> empty;
  return empty;
}

}  // namespace

const char* time_unit_name(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Nanoseconds: return "Nanoseconds";
    case TimeUnit::Microseconds: return "Microseconds";
    case TimeUnit::Milliseconds: return "Milliseconds";
  }
  // Matches the unit a DataType starts with.
  return "Microseconds";
}

const char* time_unit_short_name(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Nanoseconds: return "ns";
    case TimeUnit::Microseconds: return "us";
    case TimeUnit::Milliseconds: return "ms";
  }
  return "us";
}

// Parameters keep their defaults: a bare TypeId::List has no inner type and is named "List(Null)",
// and a bare TypeId::Datetime is in microseconds without a zone.
DataType::DataType(TypeId id) : id_(id) {}

// No zone and an empty zone are different types: the first is named "Datetime(us)", the second
// "Datetime(us, )".
DataType DataType::datetime(TimeUnit unit, std::optional<std::string> time_zone) {
  DataType t(TypeId::Datetime);
  t.unit_ = unit;
  t.zone_ = std::move(time_zone);
  return t;
}

DataType DataType::duration(TimeUnit unit) {
  DataType t(TypeId::Duration);
  t.unit_ = unit;
  return t;
}

DataType DataType::list(DataType inner) {
  DataType t(TypeId::List);
  // The inner type is kept as a single field with an empty name, since a DataType cannot hold
  // another by value.
  t.fields_ = std::make_shared<const std::vector<Field>>(std::vector<Field>{Field{"", std::move(inner)}});
  return t;
}

DataType DataType::array(DataType inner, std::uint64_t width) {
  DataType t(TypeId::Array);
  t.fields_ = std::make_shared<const std::vector<Field>>(std::vector<Field>{Field{"", std::move(inner)}});
  t.width_ = width;
  return t;
}

DataType DataType::structure(std::vector<Field> fields) {
  DataType t(TypeId::Struct);
  t.fields_ = std::make_shared<const std::vector<Field>>(std::move(fields));
  return t;
}

DataType DataType::decimal(std::uint8_t precision, std::uint8_t scale) {
  DataType t(TypeId::Decimal);
  t.precision_ = precision;
  t.scale_ = scale;
  return t;
}

DataType DataType::enumeration(std::vector<std::string> categories) {
  DataType t(TypeId::Enum);
  t.categories_ = std::make_shared<const std::vector<std::string>>(std::move(categories));
  return t;
}

// The reference points into the shared vector, so it is valid only while some copy of this type
// still holds that vector.
const DataType& DataType::inner() const {
  static const DataType null_type;
  if ((id_ != TypeId::List && id_ != TypeId::Array) || !fields_ || fields_->empty()) return null_type;
  return fields_->front().dtype;
}

// Checks the id as well as the pointer, because List and Array keep their inner type in the same
// member and must not show it as a struct field.
const std::vector<Field>& DataType::fields() const {
  if (id_ != TypeId::Struct || !fields_) return no_fields();
  return *fields_;
}

const std::vector<std::string>& DataType::categories() const {
  static const std::vector<std::string> empty;
  return categories_ ? *categories_ : empty;
}

// Recurses into nested types, so a struct of an integer a and a list b gives "Struct(a: Int64, b:
// List(String))". Enum categories are left out: two unequal Enum types can share a name, so
// compare types with == and not by name.
std::string DataType::name() const {
  switch (id_) {
    case TypeId::Datetime:
      return zone_ ? fmt::format("Datetime({}, {})", time_unit_short_name(unit_), *zone_)
                   : fmt::format("Datetime({})", time_unit_short_name(unit_));
    case TypeId::Duration: return fmt::format("Duration({})", time_unit_short_name(unit_));
    case TypeId::List: return fmt::format("List({})", inner().name());
    case TypeId::Array: return fmt::format("Array({}, {})", inner().name(), width_);
    case TypeId::Decimal: return fmt::format("Decimal({}, {})", precision_, scale_);
    case TypeId::Struct: {
      std::string out = "Struct(";
      for (std::size_t i = 0; i < fields().size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("{}: {}", fields()[i].name, fields()[i].dtype.name());
      }
      return out + ")";
    }
    default: return plain_name(id_);
  }
}

// Decimal is not counted here, whatever its scale; is_numeric() adds it.
bool DataType::is_integer() const {
  switch (id_) {
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64:
    case TypeId::UInt128:
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
    case TypeId::Int128: return true;
    default: return false;
  }
}

bool DataType::is_float() const { return id_ == TypeId::Float16 || id_ == TypeId::Float32 || id_ == TypeId::Float64; }

bool DataType::has_order() const {
  switch (id_) {
    case TypeId::List:
    case TypeId::Array:
    case TypeId::Struct:
    case TypeId::Null:
    case TypeId::Unknown: return false;
    // A new id counts as ordered unless it is listed above.
    default: return true;
  }
}

// Compares contents, not shared pointers, so types built separately can be equal. A type with a
// new parameter needs a case here, or the default would treat all its variants as equal.
bool DataType::operator==(const DataType& o) const {
  if (id_ != o.id_) return false;
  switch (id_) {
    case TypeId::Datetime: return unit_ == o.unit_ && zone_ == o.zone_;
    case TypeId::Duration: return unit_ == o.unit_;
    case TypeId::List: return inner() == o.inner();
    case TypeId::Array: return width_ == o.width_ && inner() == o.inner();
    // Field names and their order count: Struct(a, b) differs from Struct(b, a).
    case TypeId::Struct: return fields() == o.fields();
    case TypeId::Decimal: return precision_ == o.precision_ && scale_ == o.scale_;
    case TypeId::Enum: return categories() == o.categories();
    default: return true;
  }
}

}  // namespace velmor::engine
