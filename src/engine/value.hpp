#pragma once
// An owned scalar with its data type: cell text, statistics (min/max), JSON rows and the wire form use it.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/data_type.hpp"

namespace velmor::engine {

// 128 bits in two's complement (Int128, Decimal) or plain (UInt128).
struct Wide {
  std::uint64_t lo = 0;
  std::uint64_t hi = 0;
  bool operator==(const Wide&) const = default;
};

class Value {
public:
  // What a payload holds, by the data type:
  //   null: monostate; Boolean: bool; Int8..Int64, Date (days), Datetime and Duration (count of the unit),
  //   Time (nanoseconds since midnight): int64_t; UInt8..UInt64, Enum (category index): uint64_t;
  //   Int128, UInt128, Decimal (unscaled): Wide; Float16/32/64: double; String, Binary, Categorical: std::string;
  //   List, Array: the elements; Struct: the field values in field order.
  using Payload =
      std::variant<std::monostate, bool, std::int64_t, std::uint64_t, Wide, double, std::string, std::vector<Value>>;

  Value() = default;  // null of the Null type
  Value(DataType dtype, Payload payload) : dtype_(std::move(dtype)), payload_(std::move(payload)) {}

  static Value null(DataType dtype) { return Value(std::move(dtype), std::monostate{}); }
  static Value boolean(bool v) { return Value(TypeId::Boolean, v); }
  static Value int64(std::int64_t v) { return Value(TypeId::Int64, v); }
  static Value float64(double v) { return Value(TypeId::Float64, v); }
  static Value string(std::string v) { return Value(TypeId::String, std::move(v)); }

  const DataType& dtype() const { return dtype_; }
  const Payload& payload() const { return payload_; }
  bool is_null() const { return std::holds_alternative<std::monostate>(payload_); }

  // Typed reads; each returns the fallback when the payload is of another kind.
  bool as_bool(bool fallback = false) const;
  std::int64_t as_int64(std::int64_t fallback = 0) const;
  std::uint64_t as_uint64(std::uint64_t fallback = 0) const;
  double as_double(double fallback = 0) const;
  std::string_view as_string() const;  // empty unless a text payload
  const std::vector<Value>& children() const;

  bool operator==(const Value&) const = default;

private:
  DataType dtype_;
  Payload payload_;
};

}  // namespace velmor::engine
