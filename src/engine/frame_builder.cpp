/*
 * Builds a new engine table batch by batch and hands it over as a Frame. Creating a builder makes
 * the table and an appender; the setters then fill cells of one reusable chunk, append_batch sends
 * its first rows to the table, and finish closes the appender and gives the table to the frame.
 * Typed setters write straight into vector memory when the column's physical type matches, and
 * otherwise go through value_to_duck, which picks a conversion from the payload and the target
 * type. A cell nobody sets is null. A schema without columns gets no table, only a row count.
 */
#include "engine/frame_builder.hpp"

#include "engine/duck.hpp"

namespace velmor::engine {

namespace {

// Converts nested values by calling value_to_duck for each child, which comes back here for deeper
// nesting.
duckdb::Value duck_children(const Value& v, const duckdb::LogicalType& type) {
  duckdb::vector<duckdb::Value> children;
  if (type.id() == duckdb::LogicalTypeId::STRUCT) {
    duckdb::child_list_t<duckdb::Value> fields;
    const auto& types = duckdb::StructType::GetChildTypes(type);
    // The type decides the field count: with three fields and two children the third becomes a
    // typed null, and surplus children are ignored.
    for (std::size_t i = 0; i < types.size(); ++i)
      fields.emplace_back(types[i].first, i < v.children().size()
                                              ? detail::value_to_duck(v.children()[i], types[i].second)
                                              : duckdb::Value(types[i].second));
    return duckdb::Value::STRUCT(std::move(fields));
  }
  // The element type is passed on explicitly, so an empty list still has the right type.
  const auto& child = type.id() == duckdb::LogicalTypeId::ARRAY ? duckdb::ArrayType::GetChildType(type)
                                                                : duckdb::ListType::GetChildType(type);
  for (const auto& c : v.children()) children.push_back(detail::value_to_duck(c, child));
  if (type.id() == duckdb::LogicalTypeId::ARRAY) return duckdb::Value::ARRAY(child, std::move(children));
  return duckdb::Value::LIST(child, std::move(children));
}

// 128-bit payloads: two's complement for Int128 and Decimal (the unscaled value), plain for UInt128.
duckdb::Value duck_wide(const Wide& w, const duckdb::LogicalType& type) {
  // The high word carries the sign: both words with all bits set give -1 here, but the largest
  // UHUGEINT below.
  duckdb::hugeint_t h(static_cast<std::int64_t>(w.hi), w.lo);
  switch (type.id()) {
    case duckdb::LogicalTypeId::UHUGEINT: return duckdb::Value::UHUGEINT(duckdb::uhugeint_t(w.hi, w.lo));
    case duckdb::LogicalTypeId::DECIMAL:
      // The number is taken as already scaled, so 12345 with scale 2 reads as 123.45.
      return duckdb::Value::DECIMAL(h, duckdb::DecimalType::GetWidth(type), duckdb::DecimalType::GetScale(type));
    default: return duckdb::Value::HUGEINT(h).DefaultCastAs(type);
  }
}

}  // namespace

namespace detail {

// Returns directly where the payload can be stored as it is; other values are built in their
// natural type and cast at the end. It may throw, which set_value turns into a null.
duckdb::Value value_to_duck(const Value& v, const duckdb::LogicalType& type) {
  if (v.is_null()) return duckdb::Value(type);
  const auto& p = v.payload();
  duckdb::Value raw;
  if (std::holds_alternative<bool>(p))
    raw = duckdb::Value::BOOLEAN(std::get<bool>(p));
  else if (std::holds_alternative<std::int64_t>(p)) {
    auto x = std::get<std::int64_t>(p);
    switch (type.id()) {
      case duckdb::LogicalTypeId::DATE: return duckdb::Value::DATE(duckdb::date_t(static_cast<std::int32_t>(x)));
      case duckdb::LogicalTypeId::TIMESTAMP: return duckdb::Value::TIMESTAMP(duckdb::timestamp_t(x));
      case duckdb::LogicalTypeId::TIMESTAMP_MS: return duckdb::Value::TIMESTAMPMS(duckdb::timestamp_ms_t(x));
      case duckdb::LogicalTypeId::TIMESTAMP_NS: return duckdb::Value::TIMESTAMPNS(duckdb::timestamp_ns_t(x));
      case duckdb::LogicalTypeId::TIMESTAMP_TZ: return duckdb::Value::TIMESTAMPTZ(duckdb::timestamp_tz_t(x));
      // DuckDB times count microseconds, so the payload is divided by 1000 and the remainder
      // dropped: 1999 becomes 1.
      case duckdb::LogicalTypeId::TIME: return duckdb::Value::TIME(duckdb::dtime_t(x / 1000));
      case duckdb::LogicalTypeId::INTERVAL: return duckdb::Value::INTERVAL(duckdb::Interval::FromMicro(x));
      default: raw = duckdb::Value::BIGINT(x);
    }
  } else if (std::holds_alternative<std::uint64_t>(p)) {
    // An enum value is the index of its category.
    if (type.id() == duckdb::LogicalTypeId::ENUM) return duckdb::Value::ENUM(std::get<std::uint64_t>(p), type);
    raw = duckdb::Value::UBIGINT(std::get<std::uint64_t>(p));
  } else if (std::holds_alternative<double>(p))
    raw = duckdb::Value::DOUBLE(std::get<double>(p));
  else if (std::holds_alternative<std::string>(p)) {
    const auto& s = std::get<std::string>(p);
    // Bytes are passed unchanged, since a cast from text to BLOB would interpret backslash
    // escapes.
    if (type.id() == duckdb::LogicalTypeId::BLOB)
      return duckdb::Value::BLOB(reinterpret_cast<const duckdb::data_t*>(s.data()), s.size());
    raw = duckdb::Value(s);
  } else if (std::holds_alternative<Wide>(p)) {
    return duck_wide(std::get<Wide>(p), type);
  } else {
    return duck_children(v, type);
  }
  // Throws when the value does not fit: a BIGINT of 30 becomes a TINYINT, 300 does not.
  return raw.DefaultCastAs(type);
}

}  // namespace detail

struct FrameBuilder::Impl {
  Schema schema;
  std::string table;
  duckdb::vector<duckdb::LogicalType> types;
  duckdb::DataChunk chunk;
  // Null when the schema has no columns and once finish has closed it; the destructor reads it as
  // "unfinished table".
  std::unique_ptr<duckdb::Appender> appender;
  std::size_t height = 0;

  // Reset comes first because it also restores validity, which would undo the marking of every
  // cell as null.
  void fresh_batch() {
    chunk.Reset();
    for (auto& v : chunk.data) duckdb::FlatVector::Validity(v).SetAllInvalid(STANDARD_VECTOR_SIZE);
  }
  duckdb::Vector& column(std::size_t c) { return chunk.data[c]; }
  // T must be exactly the column's physical type, as the memory is written without conversion.
  template <typename T>
  void set(std::size_t c, std::size_t row, T v) {
    duckdb::FlatVector::GetData<T>(column(c))[row] = v;
    duckdb::FlatVector::Validity(column(c)).SetValid(row);
  }
};

FrameBuilder::FrameBuilder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FrameBuilder::FrameBuilder(FrameBuilder&&) noexcept = default;
FrameBuilder& FrameBuilder::operator=(FrameBuilder&&) noexcept = default;
// Drops the table of a builder abandoned before finish, or whose finish failed while closing the
// appender.
FrameBuilder::~FrameBuilder() {
  if (impl_ && impl_->appender) {
    try {
      // The appender goes before its table does.
      impl_->appender.reset();
    } catch (...) {
    }
    static_cast<void>(detail::run("DROP TABLE IF EXISTS " + std::string(detail::FRAME_SCHEMA) + "." + impl_->table));
  }
}

// Row numbers passed to the setters, and the count given to append_batch, must stay within this
// capacity.
std::size_t FrameBuilder::batch_capacity() { return STANDARD_VECTOR_SIZE; }

Result<FrameBuilder> FrameBuilder::create(Schema schema) {
  release_dropped_tables();
  auto impl = std::make_unique<Impl>();
  impl->schema = std::move(schema);
  impl->table = detail::new_table_name();
  if (impl->schema.empty()) return FrameBuilder(std::move(impl));
  std::string columns;
  for (std::size_t i = 0; i < impl->schema.size(); ++i) {
    impl->types.push_back(detail::to_duck(impl->schema[i].dtype));
    // Columns are named by position, so the user's names never enter the SQL and live only in the
    // schema.
    columns += (i ? ", " : "") + detail::stored_name(i) + " " + impl->types.back().ToString();
  }
  auto made =
      detail::run("CREATE TABLE " + std::string(detail::FRAME_SCHEMA) + "." + impl->table + " (" + columns + ")");
  if (!made.ok()) return std::move(made).error();
  try {
    // The appender looks the table up, so the table must exist by now.
    impl->appender = std::make_unique<duckdb::Appender>(detail::connection(), detail::FRAME_SCHEMA, impl->table);
    impl->chunk.Initialize(duckdb::Allocator::DefaultAllocator(), impl->types);
    impl->fresh_batch();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return FrameBuilder(std::move(impl));
}

// Needed only to take back a value set earlier in the same batch.
void FrameBuilder::set_null(std::size_t c, std::size_t row) {
  duckdb::FlatVector::Validity(impl_->column(c)).SetInvalid(row);
}

// For columns stored as strings or blobs. Longer text is copied into the vector's own heap, so the
// caller's buffer may go after the call.
void FrameBuilder::set_string(std::size_t c, std::size_t row, std::string_view text) {
  auto& v = impl_->column(c);
  duckdb::FlatVector::GetData<duckdb::string_t>(v)[row] =
      duckdb::StringVector::AddStringOrBlob(v, duckdb::string_t(text.data(), static_cast<std::uint32_t>(text.size())));
  duckdb::FlatVector::Validity(v).SetValid(row);
}

// Chosen by physical type, so dates, timestamps and narrow decimals take their raw integer here.
// The value must fit: 300 in an INT8 column would be stored as 44.
void FrameBuilder::set_int64(std::size_t c, std::size_t row, std::int64_t x) {
  switch (impl_->types[c].InternalType()) {
    case duckdb::PhysicalType::INT8: impl_->set<std::int8_t>(c, row, static_cast<std::int8_t>(x)); break;
    case duckdb::PhysicalType::INT16: impl_->set<std::int16_t>(c, row, static_cast<std::int16_t>(x)); break;
    case duckdb::PhysicalType::INT32: impl_->set<std::int32_t>(c, row, static_cast<std::int32_t>(x)); break;
    case duckdb::PhysicalType::INT64:
      // Same change of unit as in value_to_duck.
      impl_->set<std::int64_t>(c, row, impl_->types[c].id() == duckdb::LogicalTypeId::TIME ? x / 1000 : x);
      break;
    default: set_value(c, row, Value(impl_->schema[c].dtype, x));
  }
}

// Enum columns are stored as unsigned integers too, so x is then the category's index.
void FrameBuilder::set_uint64(std::size_t c, std::size_t row, std::uint64_t x) {
  switch (impl_->types[c].InternalType()) {
    case duckdb::PhysicalType::UINT8: impl_->set<std::uint8_t>(c, row, static_cast<std::uint8_t>(x)); break;
    case duckdb::PhysicalType::UINT16: impl_->set<std::uint16_t>(c, row, static_cast<std::uint16_t>(x)); break;
    case duckdb::PhysicalType::UINT32: impl_->set<std::uint32_t>(c, row, static_cast<std::uint32_t>(x)); break;
    case duckdb::PhysicalType::UINT64: impl_->set<std::uint64_t>(c, row, x); break;
    default: set_value(c, row, Value(impl_->schema[c].dtype, x));
  }
}

void FrameBuilder::set_double(std::size_t c, std::size_t row, double x) {
  if (impl_->types[c].InternalType() == duckdb::PhysicalType::FLOAT)
    impl_->set<float>(c, row, static_cast<float>(x));
  else if (impl_->types[c].InternalType() == duckdb::PhysicalType::DOUBLE)
    impl_->set<double>(c, row, x);
  else
    set_value(c, row, Value(impl_->schema[c].dtype, x));
}

void FrameBuilder::set_bool(std::size_t c, std::size_t row, bool x) {
  if (impl_->types[c].InternalType() == duckdb::PhysicalType::BOOL)
    impl_->set<bool>(c, row, x);
  else
    set_value(c, row, Value(impl_->schema[c].dtype, x));
}

// The general, slower path, also used by the typed setters when the physical type differs.
void FrameBuilder::set_value(std::size_t c, std::size_t row, const Value& v) {
  try {
    impl_->column(c).SetValue(row, detail::value_to_duck(v, impl_->types[c]));
  } catch (const std::exception&) {
    set_null(c, row);  // a value that does not fit the column's type
  }
}

// Takes rows 0 to rows - 1 of the chunk; anything set beyond them is discarded with the batch.
Status FrameBuilder::append_batch(std::size_t rows) {
  if (!impl_->appender) {
    impl_->height += rows;
    return ok_status();
  }
  try {
    impl_->chunk.SetCardinality(rows);
    impl_->appender->AppendDataChunk(impl_->chunk);
    // Counted only after the append succeeded; batches of 2048, 2048 and 904 rows give 5000.
    impl_->height += rows;
    impl_->fresh_batch();
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  return ok_status();
}

// Uses the builder up: after it reaches the end, no other method may be called.
Result<Frame> FrameBuilder::finish() {
  std::vector<std::string> stored;
  for (std::size_t i = 0; i < impl_->schema.size(); ++i) stored.push_back(detail::stored_name(i));
  if (impl_->appender) {
    try {
      // Flushes buffered rows, so late errors appear here; the appender then stays set and the
      // destructor drops the table.
      impl_->appender->Close();
      impl_->appender.reset();
    } catch (const std::exception& e) {
      return detail::error_of(e);
    }
  }
  // The stored names were collected above because the schema is moved away here.
  auto frame = detail::adopt_table(impl_->table, std::move(impl_->schema), std::move(stored), impl_->height);
  impl_.reset();
  return frame;
}

}  // namespace velmor::engine
