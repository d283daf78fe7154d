#pragma once
// Arrow columns under construction while Avro values are decoded: one Column per Arrow array of the result,
// nested like the Arrow type, filled value by value and taken out whole as an array at the end of a batch.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "arrow/array_data.hpp"
#include "arrow/field.hpp"
#include "readers/avro_schema.hpp"

namespace velmor::readers::avro {

// How a value is decoded and stored.
enum class Op : std::uint8_t {
  Null,
  Bool,
  Int32,
  Int64,
  Float32,
  Float64,
  Binary,
  Utf8,
  Fixed,
  Decimal,
  DecimalFixed,
  Enum,
  Duration,
  List,
  Map,
  Struct,
  Union,
};

struct Column {
  Op op = Op::Null;
  // A union of null and one other type: the branch index comes first and only the value branch is stored.
  bool nullable_union = false;
  std::int64_t null_branch = -1;
  std::int64_t value_branch = -1;
  std::int32_t fixed_size = 0;             // Fixed, DecimalFixed, Duration
  std::int64_t symbols = 0;                // Enum
  std::vector<std::int32_t> branch_child;  // Union: per branch its child, -1 for null
  std::int64_t min_bytes = 0;              // the fewest encoded bytes of one value

  arrow::Field field;
  arrow::ArrayPtr dictionary;  // Enum: the symbols

  std::int64_t length = 0;
  std::int64_t nulls = 0;
  std::vector<std::uint8_t> validity;   // one bit per value
  std::vector<std::uint8_t> values;     // fixed-width values (bits for Bool)
  std::vector<std::int64_t> offsets;    // Binary, Utf8, List
  std::vector<std::int32_t> offsets32;  // Map
  std::string bytes;                    // Binary, Utf8
  std::vector<Column> children;

  template <typename T>
  void put(T v) {
    std::size_t at = values.size();
    values.resize(at + sizeof(T));
    std::memcpy(values.data() + at, &v, sizeof(T));
  }
  void put_bit(bool on) {
    if (length % 8 == 0) values.push_back(0);
    if (on) values.back() |= static_cast<std::uint8_t>(1u << (length % 8));
  }
  // Ends the value just stored.
  void mark_valid() {
    if (length % 8 == 0) validity.push_back(0);
    validity.back() |= static_cast<std::uint8_t>(1u << (length % 8));
    ++length;
  }
  // Stores a null (children get nulls too, so every array keeps its length).
  void push_null();
  // The array of the values stored so far; the column starts empty again.
  arrow::ArrayPtr take();
};

// The top-level columns of a file's schema: the fields of a top-level record, else one column "value".
// Recursive types cannot become columns and are refused.
Result<std::vector<Column>> build_columns(const Schema& schema);

}  // namespace velmor::readers::avro
