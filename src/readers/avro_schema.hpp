#pragma once
// Avro schemas (the JSON text an object container file carries) as a graph of nodes. Named types are defined
// once and referred to by index, so a recursive type shows up as a cycle.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace velmor::readers::avro {

enum class Kind : std::uint8_t {
  Null,
  Boolean,
  Int,
  Long,
  Float,
  Double,
  Bytes,
  String,
  Record,
  Enum,
  Array,
  Map,
  Union,
  Fixed
};

// Logical types that apply to their underlying type; a logical type that does not fit is ignored.
enum class Logical : std::uint8_t {
  None,
  Decimal,  // bytes or fixed
  Date,     // int
  TimeMillis,
  TimeMicros,
  TimestampMillis,
  TimestampMicros,
  TimestampNanos,
  LocalTimestampMillis,
  LocalTimestampMicros,
  LocalTimestampNanos,
  Duration,  // fixed of 12
};

struct Node {
  Kind kind = Kind::Null;
  Logical logical = Logical::None;
  int precision = 0;                                // Decimal
  int scale = 0;                                    // Decimal
  std::int64_t size = 0;                            // Fixed
  std::string name;                                 // named types: the simple name
  std::vector<std::pair<std::string, int>> fields;  // Record: field name and node
  std::vector<std::string> symbols;                 // Enum
  std::vector<int> branches;                        // Union
  int items = -1;                                   // Array items, Map values
};

struct Schema {
  std::vector<Node> nodes;
  int root = 0;
  const Node& node(int i) const { return nodes[static_cast<std::size_t>(i)]; }
};

Result<Schema> parse_schema(std::string_view json);

// The type's name as a union branch is known by ("int", "string", a named type's simple name).
std::string branch_name(const Schema& schema, int node);

}  // namespace velmor::readers::avro
