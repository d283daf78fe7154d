#pragma once
// The logical schema shared by the reader and the writer: what a column holds and how it is laid out,
// independent of whether it came from IPC metadata or from a C data interface schema.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrow/c_data.hpp"
#include "arrow/ipc.hpp"
#include "util/error.hpp"

namespace velmor::arrow {

enum class TypeId : uint8_t {
  Null,
  Bool,
  Int,
  Float,
  Binary,
  LargeBinary,
  Utf8,
  LargeUtf8,
  BinaryView,
  Utf8View,
  FixedSizeBinary,
  Decimal,
  Date,
  Time,
  Timestamp,
  Duration,
  Interval,
  List,
  LargeList,
  FixedSizeList,
  Struct,
  Map,
};

// Values match the IPC metadata enumerations.
enum class TimeUnit : uint8_t { Second, Milli, Micro, Nano };
enum class IntervalUnit : uint8_t { YearMonth, DayTime, MonthDayNano };

struct DataType {
  TypeId id = TypeId::Null;
  int32_t bit_width = 0;             // Int, Float, Decimal, Date (32 days / 64 ms), Time
  bool is_signed = false;            // Int
  TimeUnit unit = TimeUnit::Second;  // Time, Timestamp, Duration
  IntervalUnit interval = IntervalUnit::YearMonth;
  int32_t byte_width = 0;    // FixedSizeBinary
  int32_t list_size = 0;     // FixedSizeList
  int32_t precision = 0;     // Decimal
  int32_t scale = 0;         // Decimal
  std::string timezone;      // Timestamp; empty means none
  bool keys_sorted = false;  // Map

  bool operator==(const DataType&) const = default;
};

struct DictionaryEncoding {
  int64_t id = 0;
  int32_t index_bit_width = 32;
  bool index_signed = true;
  bool ordered = false;

  bool operator==(const DictionaryEncoding&) const = default;
};

struct Field {
  std::string name;
  bool nullable = true;
  DataType type;  // the value type; a dictionary-encoded field holds indices of this type's dictionary
  std::vector<Field> children;
  std::optional<DictionaryEncoding> dictionary;
  KeyValues metadata;

  bool operator==(const Field&) const = default;
};

struct Schema {
  std::vector<Field> fields;
  KeyValues metadata;
};

// Deeper nesting than this is refused on both sides; real data never comes close.
inline constexpr int kMaxDepth = 64;

// Width in bits of one value of a fixed-width type; 0 for the others.
int fixed_width_bits(const DataType& type);
const char* type_name(TypeId id);
// The type of a dictionary's indices.
DataType index_type(const DictionaryEncoding& dictionary);

// C data interface schemas <-> fields.
Result<Field> field_from_c(const ArrowSchema& schema, int depth = 0);
Result<Schema> schema_from_c(const ArrowSchema& schema);
// Fills `out` with a schema that owns its strings and children (released through out->release).
void export_schema(const Schema& schema, ArrowSchema* out);

std::string encode_c_metadata(const KeyValues& metadata);
Result<KeyValues> decode_c_metadata(const char* metadata);

// Checks what IPC metadata may not be trusted with: child counts, parameters and nesting.
Status validate_field(const Field& field, int depth = 0);

}  // namespace velmor::arrow
