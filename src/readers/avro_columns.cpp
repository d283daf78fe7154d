/*
 * Translates an Avro schema into a tree of columns and turns filled columns into Arrow arrays.
 * build_columns() walks the schema through one Builder, which gives each column its op, Arrow
 * field, smallest encoded size and children. Between batches the tree stays and only the row data
 * changes: push_null() adds an empty slot that keeps a column's vectors in step, and take() moves
 * the collected vectors into an array and resets the column. Offset vectors start with a 0 and
 * hold one entry more than there are rows, a rule that make(), push_null() and take() keep
 * together.
 */
#include "readers/avro_columns.hpp"

#include <algorithm>
#include <type_traits>

namespace velmor::readers::avro {

namespace {

// More columns than this come only from a schema that reuses one named type at many places.
constexpr int MAX_COLUMNS = 1 << 16;
constexpr int MAX_DECIMAL_PRECISION = 38;  // what a 128-bit decimal holds

arrow::DataType type_of(arrow::TypeId id, std::int32_t bits = 0, bool is_signed = true) {
  arrow::DataType t;
  t.id = id;
  t.bit_width = bits;
  t.is_signed = is_signed;
  return t;
}

// Arrow tells instants from local times by the time zone: "UTC" marks an instant, and a type
// without a zone is wall-clock time.
arrow::DataType timestamp(arrow::TimeUnit unit, bool utc) {
  auto t = type_of(arrow::TypeId::Timestamp, 64);
  t.unit = unit;
  if (utc) t.timezone = "UTC";
  return t;
}

// Arrow stores milliseconds of a day in 32 bits and microseconds in 64, so unit and width have to
// be passed as a matching pair.
arrow::DataType time_of_day(arrow::TimeUnit unit, std::int32_t bits) {
  auto t = type_of(arrow::TypeId::Time, bits);
  t.unit = unit;
  return t;
}

// The op and Arrow type of a value whose values are fixed-width or bytes, by kind and logical type.
std::pair<Op, arrow::DataType> scalar_of(const Node& n) {
  using arrow::TypeId;
  switch (n.kind) {
    case Kind::Null: return {Op::Null, type_of(TypeId::Null)};
    case Kind::Boolean: return {Op::Bool, type_of(TypeId::Bool)};
    // For int and long the op follows the Avro kind alone. The logical type changes just the Arrow
    // type, because both sides store the same number, such as days since 1970 for a date.
    case Kind::Int:
      if (n.logical == Logical::Date) return {Op::Int32, type_of(TypeId::Date, 32)};
      if (n.logical == Logical::TimeMillis) return {Op::Int32, time_of_day(arrow::TimeUnit::Milli, 32)};
      return {Op::Int32, type_of(TypeId::Int, 32)};
    case Kind::Long:
      switch (n.logical) {
        case Logical::TimeMicros: return {Op::Int64, time_of_day(arrow::TimeUnit::Micro, 64)};
        case Logical::TimestampMillis: return {Op::Int64, timestamp(arrow::TimeUnit::Milli, true)};
        case Logical::TimestampMicros: return {Op::Int64, timestamp(arrow::TimeUnit::Micro, true)};
        case Logical::TimestampNanos: return {Op::Int64, timestamp(arrow::TimeUnit::Nano, true)};
        case Logical::LocalTimestampMillis: return {Op::Int64, timestamp(arrow::TimeUnit::Milli, false)};
        case Logical::LocalTimestampMicros: return {Op::Int64, timestamp(arrow::TimeUnit::Micro, false)};
        case Logical::LocalTimestampNanos: return {Op::Int64, timestamp(arrow::TimeUnit::Nano, false)};
        default: return {Op::Int64, type_of(TypeId::Int, 64)};
      }
    case Kind::Float: return {Op::Float32, type_of(TypeId::Float, 32)};
    case Kind::Double: return {Op::Float64, type_of(TypeId::Float, 64)};
    case Kind::String: return {Op::Utf8, type_of(TypeId::LargeUtf8)};
    // Only bytes and fixed get this far, since make_open handles the nested kinds and enums
    // itself.
    default: break;
  }
  // A decimal too wide for 128 bits falls through and is shown as its raw bytes: precision 40
  // gives a binary column for bytes and a fixed-size binary column for fixed.
  bool decimal = n.logical == Logical::Decimal && n.precision <= MAX_DECIMAL_PRECISION;
  if (decimal) {
    auto t = type_of(TypeId::Decimal, 128);
    t.precision = n.precision;
    t.scale = n.scale;
    return {n.kind == Kind::Bytes ? Op::Decimal : Op::DecimalFixed, t};
  }
  if (n.kind == Kind::Bytes) return {Op::Binary, type_of(TypeId::LargeBinary)};
  // An Avro duration takes 12 bytes and Arrow's month-day-nano interval 16, so it needs an op of
  // its own instead of a plain copy of the fixed bytes.
  if (n.logical == Logical::Duration) {
    auto t = type_of(TypeId::Interval);
    t.interval = arrow::IntervalUnit::MonthDayNano;
    return {Op::Duration, t};
  }
  auto t = type_of(TypeId::FixedSizeBinary);
  t.byte_width = static_cast<std::int32_t>(n.size);
  return {Op::Fixed, t};
}

// The symbols of an enum as a text array, shared by every batch.
arrow::ArrayPtr symbol_array(const std::vector<std::string>& symbols) {
  // Symbols "a" and "bc" give the offsets 0, 1, 3 and the text "abc". Both are held by shared
  // pointers that the buffers keep, so they live as long as the array does.
  auto offsets = std::make_shared<std::vector<std::int64_t>>(1, 0);
  auto text = std::make_shared<std::string>();
  for (const auto& s : symbols) {
    *text += s;
    offsets->push_back(static_cast<std::int64_t>(text->size()));
  }
  auto d = std::make_shared<arrow::ArrayData>();
  d->length = static_cast<std::int64_t>(symbols.size());
  d->buffers = {
      arrow::Buf{},
      arrow::Buf{reinterpret_cast<const std::uint8_t*>(offsets->data()),
                 static_cast<std::int64_t>(offsets->size() * sizeof(std::int64_t)), offsets},
      arrow::Buf{reinterpret_cast<const std::uint8_t*>(text->data()), static_cast<std::int64_t>(text->size()), text}};
  return d;
}

class Builder {
public:
  explicit Builder(const Schema& schema) : schema_(schema) {}

  // Builds the column of one schema node and, through make_open, those below it. Nested columns
  // come back through here, except the key and entries columns that make_map assembles by hand.
  Result<Column> make(int index, const std::string& name) {
    // The count runs over the whole table, not over one path. Seventeen record types that each
    // hold the next one twice already lead to 131072 leaf columns from a tiny schema.
    if (++count_ > MAX_COLUMNS) return Error("the Avro schema has too many columns to show");
    const Node& n = schema_.node(index);
    // open_ holds the nodes between the starting column and this one, so finding the index again
    // means recursion. A type used by two sibling fields is fine, because it is popped after the
    // first.
    if (std::find(open_.begin(), open_.end(), index) != open_.end())
      return Error::format("the Avro type \"{}\" contains itself, which a table cannot show", n.name);
    open_.push_back(index);
    auto column = make_open(n, name);
    open_.pop_back();
    if (column.ok()) {
      // push_null() reads the last offset, so neither vector may be empty. Both are set whatever
      // the op.
      column->offsets.assign(1, 0);
      column->offsets32.assign(1, 0);
      column->field.name = name;
    }
    return column;
  }

private:
  const Schema& schema_;
  std::vector<int> open_;
  int count_ = 0;
  // Each enum column takes the next id, so one enum type used in two places gets two dictionaries
  // with different ids.
  std::int64_t next_dictionary_ = 0;

  Result<Column> make_open(const Node& n, const std::string& name) {
    switch (n.kind) {
      case Kind::Union: return make_union(n, name);
      case Kind::Record: {
        Column c;
        c.op = Op::Struct;
        c.field.type = type_of(arrow::TypeId::Struct);
        for (const auto& [field_name, child] : n.fields) {
          auto made = make(child, field_name);
          if (!made.ok()) return made;
          // A record has no bytes of its own, so its minimum is the sum over its fields: a double
          // and a long need at least 8 + 1 = 9.
          c.min_bytes += made->min_bytes;
          // The field is copied before the next line moves the column away; make() has already
          // given it its name.
          c.field.children.push_back(made->field);
          c.children.push_back(std::move(*made));
        }
        return c;
      }
      case Kind::Array: return make_list(n);
      case Kind::Map: return make_map(n);
      case Kind::Enum: {
        Column c;
        c.op = Op::Enum;
        c.min_bytes = 1;
        c.symbols = static_cast<std::int64_t>(n.symbols.size());
        c.dictionary = symbol_array(n.symbols);
        // This is the type of the symbols; the rows themselves hold 32-bit indices into the
        // dictionary.
        c.field.type = type_of(arrow::TypeId::LargeUtf8);
        c.field.dictionary = arrow::DictionaryEncoding{next_dictionary_++, 32, true, false};
        return c;
      }
      default: {
        Column c;
        std::tie(c.op, c.field.type) = scalar_of(n);
        c.fixed_size = static_cast<std::int32_t>(n.size);
        // The remaining kinds need at least one byte: a boolean is one byte, int and long are
        // variable-length numbers, and string and bytes begin with such a number as their length.
        c.min_bytes = n.kind == Kind::Null     ? 0
                      : n.kind == Kind::Fixed  ? n.size
                      : n.kind == Kind::Float  ? 4
                      : n.kind == Kind::Double ? 8
                                               : 1;
        return c;
      }
    }
  }

  Result<Column> make_list(const Node& n) {
    auto items = make(n.items, "item");
    if (!items.ok()) return items;
    Column c;
    c.op = Op::List;
    // An empty array is still written as a single zero count.
    c.min_bytes = 1;
    c.field.type = type_of(arrow::TypeId::LargeList);
    c.field.children.push_back(items->field);
    c.children.push_back(std::move(*items));
    return c;
  }

  Result<Column> make_map(const Node& n) {
    auto value = make(n.items, "value");
    if (!value.ok()) return value;
    // Avro map keys are strings without a schema node, so this column does not pass through make()
    // and has to set its first offset here.
    Column key;
    key.op = Op::Utf8;
    key.min_bytes = 1;
    key.offsets.assign(1, 0);
    key.field = {"key", false, type_of(arrow::TypeId::LargeUtf8)};
    Column entries;
    entries.op = Op::Struct;
    // Arrow allows no nulls among a map's entries or keys, hence the two false flags. The children
    // must stay in the order key, value, in the field and in the columns alike.
    entries.field = {"entries", false, type_of(arrow::TypeId::Struct), {key.field, value->field}};
    entries.children.push_back(std::move(key));
    entries.children.push_back(std::move(*value));
    Column c;
    c.op = Op::Map;
    c.min_bytes = 1;
    c.field.type = type_of(arrow::TypeId::Map);
    c.field.children.push_back(entries.field);
    c.children.push_back(std::move(entries));
    return c;
  }

  Result<Column> make_union(const Node& n, const std::string& name) {
    std::vector<std::size_t> values;
    std::int64_t null_branch = -1;
    for (std::size_t b = 0; b < n.branches.size(); ++b) {
      if (schema_.node(n.branches[b]).kind == Kind::Null)
        null_branch = static_cast<std::int64_t>(b);
      else
        values.push_back(b);
    }
    if (values.size() <= 1) {
      // [null, T], [T] or [null]: the column of T (or of nulls), preceded by the branch index.
      Column c;
      if (values.empty()) {
        c.op = Op::Null;
        c.field.type = type_of(arrow::TypeId::Null);
      } else {
        auto made = make(n.branches[values[0]], name);
        if (!made.ok()) return made;
        c = std::move(*made);
      }
      // For [null, string] the column keeps the string's op, with null_branch 0 and value_branch
      // 1. A side that the union lacks is -1.
      c.nullable_union = true;
      c.null_branch = null_branch;
      c.value_branch = values.empty() ? -1 : static_cast<std::int64_t>(values[0]);
      // Replaces the value's own minimum, because a null row consists of the branch index alone.
      c.min_bytes = 1;
      return c;
    }
    // With two or more value branches the union becomes a struct with one child for each of them.
    // [null, int, string] gives branch_child -1, 0, 1, so a branch index from the data leads to
    // its child, and -1 marks null.
    Column c;
    c.op = Op::Union;
    c.min_bytes = 1;
    c.field.type = type_of(arrow::TypeId::Struct);
    c.branch_child.assign(n.branches.size(), -1);
    for (std::size_t b : values) {
      auto made = make(n.branches[b], branch_name(schema_, n.branches[b]));
      if (!made.ok()) return made;
      c.branch_child[b] = static_cast<std::int32_t>(c.children.size());
      c.field.children.push_back(made->field);
      c.children.push_back(std::move(*made));
    }
    return c;
  }
};

template <typename V>
arrow::Buf buffer_of(V&& vec) {
  using T = std::decay_t<V>;
  // The vector moves into a shared holder that the buffer keeps alive. data() is asked of the
  // holder, after the move, because a short std::string keeps its text inside the object itself.
  auto held = std::make_shared<T>(std::forward<V>(vec));
  return arrow::Buf{reinterpret_cast<const std::uint8_t*>(held->data()),
                    static_cast<std::int64_t>(held->size() * sizeof(typename T::value_type)), held};
}

// The bytes one row takes in `values`. Ops that store their rows elsewhere get 0.
std::int32_t value_width(const Column& c) {
  switch (c.op) {
    case Op::Int32:
    case Op::Float32:
    case Op::Enum: return 4;
    case Op::Int64:
    case Op::Float64: return 8;
    case Op::Decimal:
    case Op::DecimalFixed:
    case Op::Duration: return 16;
    case Op::Fixed: return c.fixed_size;
    default: return 0;
  }
}

}  // namespace

// Appends one null row. Variable-length ops repeat their last offset, so 0, 3 becomes 0, 3, 3 and
// the slot is empty; fixed-width ops append zero bytes.
void Column::push_null() {
  switch (op) {
    case Op::Null:
      // An Arrow null array has no validity bitmap, so counting is enough.
      ++length;
      ++nulls;
      return;
    case Op::Bool: put_bit(false); break;
    case Op::Binary:
    case Op::Utf8:
    case Op::List: offsets.push_back(offsets.back()); break;
    case Op::Map: offsets32.push_back(offsets32.back()); break;
    case Op::Struct:
    case Op::Union:
      // Struct children must be as long as their parent, so the null goes down to each of them.
      // List and map children gain nothing, as an empty slot has no items.
      for (auto& child : children) child.push_null();
      break;
    default: values.resize(values.size() + static_cast<std::size_t>(value_width(*this)), 0); break;
  }
  // Each byte covers eight rows and a zero bit means null, so a new zero byte is needed at rows 0,
  // 8, 16 and so on, and otherwise the bit is already right. The test has to come before the
  // length grows.
  if (length % 8 == 0) validity.push_back(0);
  ++length;
  ++nulls;
}

arrow::ArrayPtr Column::take() {
  auto d = std::make_shared<arrow::ArrayData>();
  d->length = length;
  d->null_count = nulls;
  // Arrow lets an array without nulls leave out its bitmap.
  arrow::Buf valid = nulls > 0 ? buffer_of(std::move(validity)) : arrow::Buf{};
  switch (op) {
    case Op::Null: break;
    case Op::Binary:
    case Op::Utf8: d->buffers = {valid, buffer_of(std::move(offsets)), buffer_of(std::move(bytes))}; break;
    case Op::List: d->buffers = {valid, buffer_of(std::move(offsets))}; break;
    case Op::Map: d->buffers = {valid, buffer_of(std::move(offsets32))}; break;
    case Op::Struct:
    case Op::Union: d->buffers = {valid}; break;
    default: d->buffers = {valid, buffer_of(std::move(values))}; break;
  }
  for (auto& child : children) d->children.push_back(child.take());
  // The dictionary is shared, not moved, so the next batch uses it again.
  d->dictionary = dictionary;
  length = 0;
  nulls = 0;
  // The vectors were moved from, or in the bitmap's case perhaps not used, so each is set to a
  // known empty state before the next batch.
  validity = {};
  values = {};
  bytes = {};
  offsets.assign(1, 0);
  offsets32.assign(1, 0);
  return d;
}

// A record at the root gives one column per field, while a different root becomes a single column
// named "value". One Builder serves the whole table, so the column limit and the dictionary ids
// run across its columns.
Result<std::vector<Column>> build_columns(const Schema& schema) {
  Builder builder(schema);
  std::vector<Column> columns;
  const Node& root = schema.node(schema.root);
  if (root.kind != Kind::Record) {
    auto c = builder.make(schema.root, "value");
    if (!c.ok()) return std::move(c).error();
    columns.push_back(std::move(*c));
    return columns;
  }
  for (const auto& [name, child] : root.fields) {
    auto c = builder.make(child, name);
    if (!c.ok()) return std::move(c).error();
    columns.push_back(std::move(*c));
  }
  return columns;
}

}  // namespace velmor::readers::avro
