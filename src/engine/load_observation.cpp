#include "engine/load_observation.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>
#include <type_traits>

#include "duckdb/catalog/catalog.hpp"
#include "duckdb/catalog/catalog_entry/table_catalog_entry.hpp"
#include "duckdb/function/table_function.hpp"
#include "duckdb/parser/parsed_data/create_scalar_function_info.hpp"
#include "duckdb/parser/parsed_data/create_table_function_info.hpp"
#include "duckdb/planner/expression/bound_function_expression.hpp"
#include "duckdb/storage/statistics/numeric_stats.hpp"
#include "engine/parsed_scalar.hpp"
#include "util/unicode.hpp"

namespace velmor::engine::detail {

namespace {

using duckdb::idx_t;
using duckdb::string_t;

// The smallest and the largest value seen: the bytes of the physical value, or the text itself.
struct Extremes {
  bool set = false;
  alignas(16) unsigned char low[16] = {};
  alignas(16) unsigned char high[16] = {};
  std::string low_text, high_text;
};

template <typename T>
T read_extreme(const Extremes& e, bool low) {
  if constexpr (std::is_same_v<T, string_t>) {
    const auto& text = low ? e.low_text : e.high_text;
    return string_t(text.data(), static_cast<std::uint32_t>(text.size()));
  } else {
    T v;
    std::memcpy(&v, low ? e.low : e.high, sizeof v);
    return v;
  }
}

template <typename T>
void write_extreme(Extremes& e, bool low, const T& v) {
  if constexpr (std::is_same_v<T, string_t>)
    (low ? e.low_text : e.high_text).assign(v.GetData(), v.GetSize());
  else
    std::memcpy(low ? e.low : e.high, &v, sizeof v);
}

// Whether the statistics of a stored type can be gathered here; the others are left to an aggregate query. Types
// that are stored as their text afterwards, and enums, whose order is their categories', are among them.
bool observable(const duckdb::LogicalType& type) {
  using duckdb::LogicalTypeId;
  if (type.id() == LogicalTypeId::ENUM || type.id() == LogicalTypeId::SQLNULL || needs_text_storage(type)) return false;
  return !type.IsNested();
}

// Whether the table's own statistics hold the exact extremes of a column of this type: the engine updates them
// with every value it stores, in its own order, for its numbers, instants and dates. The load then only counts.
bool extremes_in_storage(const duckdb::LogicalType& type) {
  using duckdb::LogicalTypeId;
  switch (type.id()) {
    case LogicalTypeId::BOOLEAN:
    case LogicalTypeId::TINYINT:
    case LogicalTypeId::SMALLINT:
    case LogicalTypeId::INTEGER:
    case LogicalTypeId::BIGINT:
    case LogicalTypeId::UTINYINT:
    case LogicalTypeId::USMALLINT:
    case LogicalTypeId::UINTEGER:
    case LogicalTypeId::UBIGINT:
    case LogicalTypeId::HUGEINT:
    case LogicalTypeId::UHUGEINT:
    case LogicalTypeId::FLOAT:
    case LogicalTypeId::DOUBLE:
    case LogicalTypeId::DECIMAL:
    case LogicalTypeId::DATE:
    case LogicalTypeId::TIME:
    case LogicalTypeId::TIMESTAMP_SEC:
    case LogicalTypeId::TIMESTAMP_MS:
    case LogicalTypeId::TIMESTAMP:
    case LogicalTypeId::TIMESTAMP_NS:
    case LogicalTypeId::TIMESTAMP_TZ: return true;
    default: return false;
  }
}

// Calls `f` with a value of the physical type of `type`; false for the types that are not observed.
template <typename F>
bool with_physical_type(const duckdb::LogicalType& type, F&& f) {
  using duckdb::PhysicalType;
  if (!observable(type)) return false;
  switch (type.InternalType()) {
    case PhysicalType::BOOL: f(bool{}); return true;
    case PhysicalType::INT8: f(std::int8_t{}); return true;
    case PhysicalType::INT16: f(std::int16_t{}); return true;
    case PhysicalType::INT32: f(std::int32_t{}); return true;
    case PhysicalType::INT64: f(std::int64_t{}); return true;
    case PhysicalType::UINT8: f(std::uint8_t{}); return true;
    case PhysicalType::UINT16: f(std::uint16_t{}); return true;
    case PhysicalType::UINT32: f(std::uint32_t{}); return true;
    case PhysicalType::UINT64: f(std::uint64_t{}); return true;
    case PhysicalType::INT128: f(duckdb::hugeint_t{}); return true;
    case PhysicalType::UINT128: f(duckdb::uhugeint_t{}); return true;
    case PhysicalType::FLOAT: f(float{}); return true;
    case PhysicalType::DOUBLE: f(double{}); return true;
    case PhysicalType::VARCHAR: f(string_t{}); return true;
    default: return false;
  }
}

}  // namespace

struct LoadObservation::Column {
  explicit Column(ColumnPlan p) : plan(std::move(p)), alive(plan.candidates) {}
  ColumnPlan plan;
  std::atomic<std::uint64_t> rows{0};
  std::atomic<std::uint64_t> alive;
  std::atomic<bool> all_read{true};
  std::atomic<bool> unobserved{false};
  std::mutex mutex;  // guards what follows
  duckdb::LogicalType type;
  std::uint64_t present = 0;
  std::uint64_t length = 0;
  TextShape shape;
  Extremes extremes;
  // For the types whose extremes the table keeps: those read from it once the statement is done.
  bool stored_extremes = false;
  std::optional<std::pair<duckdb::Value, duckdb::Value>> stored;
};

namespace {

using Column = LoadObservation::Column;

// The first eight bytes of a text in an order that compares as the bytes do. A text of fewer bytes reads as if
// padded with zero bytes, as DuckDB keeps short texts.
std::uint64_t leading_bytes(const string_t& s) {
  std::uint64_t word;
  std::memcpy(&word, s.GetData(), sizeof word);  // short texts are stored inline in 12 zero-padded bytes
  return __builtin_bswap64(word);
}

// Byte order for two texts whose leading eight bytes are equal; the rest of the shorter is mostly a few bytes.
inline bool greater_after_lead(const string_t& a, const string_t& b) {
  auto size_a = a.GetSize(), size_b = b.GetSize();
  auto shorter = std::min(size_a, size_b);
  const auto* x = reinterpret_cast<const unsigned char*>(a.GetData());
  const auto* y = reinterpret_cast<const unsigned char*>(b.GetData());
  for (std::uint32_t i = 8; i < shorter; ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return size_a > size_b;
}

// DuckDB's order: its own for every type, written out for floats (NaN above every other value and equal to itself),
// whose operators are calls into the library; texts first by their leading eight bytes, which settle most pairs.
template <typename T>
bool greater(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(b)) return false;
    if (std::isnan(a)) return true;
    return a > b;
  } else if constexpr (std::is_same_v<T, string_t>) {
    std::uint64_t x = leading_bytes(a), y = leading_bytes(b);
    return x != y ? x > y : greater_after_lead(a, b);
  } else {
    return duckdb::GreaterThan::Operation(a, b);
  }
}

// The running extremes of one chunk. Texts keep the leading bytes of each extreme, so that most values are
// settled by one comparison of integers against each.
template <typename T>
struct ChunkExtremes {
  const T* low = nullptr;
  const T* high = nullptr;
  std::uint64_t low_lead = 0, high_lead = 0;

  // A value below the low cannot lie above the high, hence one test most of the time. Ties keep the first seen.
  // Texts come with their leading bytes.
  [[gnu::always_inline]] void add(const T& v, std::uint64_t lead = 0) {
    if constexpr (std::is_same_v<T, string_t>) {
      if (!low) {
        low = high = &v;
        low_lead = high_lead = lead;
      } else if (lead < low_lead || (lead == low_lead && greater_after_lead(*low, v))) {
        low = &v;
        low_lead = lead;
      } else if (lead > high_lead || (lead == high_lead && greater_after_lead(v, *high))) {
        high = &v;
        high_lead = lead;
      }
    } else {
      if (!low) {
        low = high = &v;
      } else if (greater(*low, v)) {
        low = &v;
      } else if (greater(v, *high)) {
        high = &v;
      }
    }
  }
};

// Marks (see unicode.hpp) of every byte of a text. Texts of up to 12 bytes are stored inline, zero-padded, so two
// overlapping words cover them; longer ones end in an overlapping word. Zero bytes mark nothing.
[[gnu::always_inline]] inline std::uint64_t text_marks(const string_t& v, std::uint64_t first_word) {
  auto size = v.GetSize();
  const char* p = v.GetData();
  std::uint64_t marks = unicode::not_one_ascii_line_marks(first_word), word;
  if (size <= 8) return marks;
  if (size <= duckdb::string_t::INLINE_BYTES) {
    std::memcpy(&word, p + 4, sizeof word);
    return marks | unicode::not_one_ascii_line_marks(word);
  }
  for (std::uint32_t i = 8; i + 8 <= size; i += 8) {
    std::memcpy(&word, p + i, sizeof word);
    marks |= unicode::not_one_ascii_line_marks(word);
  }
  std::memcpy(&word, p + size - 8, sizeof word);
  return marks | unicode::not_one_ascii_line_marks(word);
}

template <typename T>
void add_to_column(Column& c, const duckdb::LogicalType& type, std::uint64_t present, std::uint64_t length,
                   const TextShape& shape, const ChunkExtremes<T>& extremes) {
  std::lock_guard lock(c.mutex);
  if (c.type.id() == duckdb::LogicalTypeId::INVALID) c.type = type;
  if (!present) return;
  c.present += present;
  c.length += length;
  c.shape.longest = std::max(c.shape.longest, shape.longest);
  c.shape.one_ascii_line = c.shape.one_ascii_line && shape.one_ascii_line;
  auto& e = c.extremes;
  if (!e.set || greater(read_extreme<T>(e, true), *extremes.low)) write_extreme(e, true, *extremes.low);
  if (!e.set || greater(*extremes.high, read_extreme<T>(e, false))) write_extreme(e, false, *extremes.high);
  e.set = true;
}

// The values of one chunk that are not null, the common chunk (flat and without nulls) in a loop of its own; the
// visitor is inlined into both.
template <typename T, typename Visit>
[[gnu::always_inline]] inline std::uint64_t for_each_present(const duckdb::UnifiedVectorFormat& f, idx_t count,
                                                             Visit& visit) {
  const T* data = duckdb::UnifiedVectorFormat::GetData<T>(f);
  if (!f.sel->IsSet() && f.validity.AllValid()) {
    for (idx_t i = 0; i < count; ++i) visit(data[i]);
    return count;
  }
  std::uint64_t present = 0;
  for (idx_t i = 0; i < count; ++i) {
    auto k = f.sel->get_index(i);
    if (!f.validity.RowIsValid(k)) continue;
    ++present;
    visit(data[k]);
  }
  return present;
}

struct TextVisit {
  std::uint64_t length = 0, longest = 0, marks = 0;
  ChunkExtremes<string_t> extremes;
  [[gnu::always_inline]] void operator()(const string_t& v) {
    auto size = v.GetSize();
    length += size;
    longest = std::max<std::uint64_t>(longest, size);
    std::uint64_t first;
    std::memcpy(&first, v.GetData(), sizeof first);  // short texts are stored inline in 12 zero-padded bytes
    marks |= text_marks(v, first);
    extremes.add(v, __builtin_bswap64(first));
  }
};

template <typename T>
struct ValueVisit {
  ChunkExtremes<T> extremes;
  [[gnu::always_inline]] void operator()(const T& v) { extremes.add(v); }
};

// The aggregates of one chunk of values, added to the column's. Ties keep the value seen first, as DuckDB's min
// and max do, and the comparisons are DuckDB's own (NaN above every other float, texts byte by byte).
template <typename T>
void observe(Column& c, duckdb::Vector& values, idx_t count) {
  duckdb::UnifiedVectorFormat f;
  values.ToUnifiedFormat(count, f);
  if (extremes_in_storage(values.GetType())) {
    std::uint64_t present = 0;
    if (!f.sel->IsSet())
      present = f.validity.AllValid() ? count : f.validity.CountValid(count);
    else
      for (idx_t i = 0; i < count; ++i) present += f.validity.RowIsValid(f.sel->get_index(i));
    std::lock_guard lock(c.mutex);
    if (c.type.id() == duckdb::LogicalTypeId::INVALID) c.type = values.GetType();
    c.stored_extremes = true;
    c.present += present;
    return;
  }
  TextShape shape;
  if constexpr (std::is_same_v<T, string_t>) {
    TextVisit visit;
    auto present = for_each_present<T>(f, count, visit);
    // Texts are measured for the grid (binaries are drawn as their size).
    if (values.GetType().id() == duckdb::LogicalTypeId::VARCHAR) {
      shape.longest = visit.longest;
      shape.one_ascii_line = unicode::marks_one_ascii_line(visit.marks);
    }
    add_to_column(c, values.GetType(), present, visit.length, shape, visit.extremes);
  } else {
    ValueVisit<T> visit;
    auto present = for_each_present<T>(f, count, visit);
    add_to_column(c, values.GetType(), present, 0, shape, visit.extremes);
  }
}

void observe_any(Column& c, duckdb::Vector& values, idx_t count) {
  if (c.unobserved.load(std::memory_order_relaxed)) return;
  if (!with_physical_type(values.GetType(), [&](auto tag) { observe<decltype(tag)>(c, values, count); }))
    c.unobserved = true;
}

// Drops from the column's candidates those that refuse a text of the chunk.
void classify(Column& c, duckdb::Vector& texts, idx_t count) {
  std::uint64_t alive = c.alive.load(std::memory_order_relaxed);
  if (!alive || !c.plan.classifier) return;
  duckdb::UnifiedVectorFormat f;
  texts.ToUnifiedFormat(count, f);
  const auto* data = duckdb::UnifiedVectorFormat::GetData<string_t>(f);
  for (idx_t i = 0; i < count && alive; ++i) {
    auto k = f.sel->get_index(i);
    if (f.validity.RowIsValid(k))
      alive = c.plan.classifier->accepts(std::string_view(data[k].GetData(), data[k].GetSize()), alive);
  }
  c.alive.fetch_and(alive, std::memory_order_relaxed);
}

// The column a call of the statement observes, found once, when the call is bound.
struct ColumnBinding : duckdb::FunctionData {
  explicit ColumnBinding(Column* c) : column(c) {}
  Column* column;
  duckdb::unique_ptr<duckdb::FunctionData> Copy() const override { return duckdb::make_uniq<ColumnBinding>(column); }
  bool Equals(const duckdb::FunctionData& other) const override { return other.Cast<ColumnBinding>().column == column; }
};

Column& column_of(duckdb::ExpressionState& state) {
  return *state.expr.Cast<duckdb::BoundFunctionExpression>().bind_info->Cast<ColumnBinding>().column;
}

std::uint64_t constant_argument(duckdb::ClientContext& context, duckdb::Expression& e) {
  return constant_number(context, e, "a load observation is named by constants");
}

duckdb::unique_ptr<duckdb::FunctionData> bind_column(duckdb::ClientContext& context, duckdb::ScalarFunction&,
                                                     duckdb::vector<duckdb::unique_ptr<duckdb::Expression>>& args) {
  auto* observation = Loan<LoadObservation>::find(constant_argument(context, *args[1]));
  auto index = constant_argument(context, *args[2]);
  if (!observation) throw duckdb::InvalidInputException("no load observation is lent under this number");
  return duckdb::make_uniq<ColumnBinding>(observation->column_at(index));
}

duckdb::unique_ptr<duckdb::FunctionData> bind_pass_through(
    duckdb::ClientContext& context, duckdb::ScalarFunction& function,
    duckdb::vector<duckdb::unique_ptr<duckdb::Expression>>& args) {
  function.arguments[0] = args[0]->return_type;
  function.return_type = args[0]->return_type;
  return bind_column(context, function, args);
}

// The value itself, observed on its way.
void pass_through(Column& c, duckdb::Vector& values, idx_t count, duckdb::Vector& out) {
  c.rows.fetch_add(count, std::memory_order_relaxed);
  if (c.plan.classifier) classify(c, values, count);
  observe_any(c, values, count);
  out.Reference(values);
}

// The text read by the column's parser, stored as `T`.
template <typename T, auto store>
void read_as(Column& c, duckdb::Vector& values, idx_t count, duckdb::Vector& out) {
  c.rows.fetch_add(count, std::memory_order_relaxed);
  duckdb::UnifiedVectorFormat in;
  values.ToUnifiedFormat(count, in);
  const auto* texts = duckdb::UnifiedVectorFormat::GetData<string_t>(in);
  out.SetVectorType(duckdb::VectorType::FLAT_VECTOR);
  auto* data = duckdb::FlatVector::GetData<T>(out);
  auto& validity = duckdb::FlatVector::Validity(out);
  if (!validity.AllValid()) validity.Reset();  // a vector used for an earlier chunk
  ParsedScalar parsed;
  bool all_read = true;
  for (idx_t i = 0; i < count; ++i) {
    auto k = in.sel->get_index(i);
    if (!in.validity.RowIsValid(k)) {
      validity.SetInvalid(i);
      continue;
    }
    if (c.plan.parser->parse(std::string_view(texts[k].GetData(), texts[k].GetSize()), parsed)) {
      data[i] = store(parsed);
    } else {
      validity.SetInvalid(i);
      all_read = false;
    }
  }
  if (!all_read) c.all_read = false;
  observe_any(c, out, count);
}

// A column's values on their way into the table, as its plan has them: `out` receives what is stored.
using ColumnPass = void (*)(Column&, duckdb::Vector& values, idx_t count, duckdb::Vector& out);

template <ColumnPass pass>
void call_of(duckdb::DataChunk& args, duckdb::ExpressionState& state, duckdb::Vector& out) {
  pass(column_of(state), args.data[0], args.size(), out);
}

struct ReadFunction {
  const char* name;
  duckdb::LogicalType type;
  ColumnPass pass;
  duckdb::scalar_function_t call;  // velmor_read_as_<type>(text, observation, column)
};

template <typename T, auto store>
ReadFunction read_function(const char* name, duckdb::LogicalType type) {
  return {name, std::move(type), read_as<T, store>, call_of<read_as<T, store>>};
}

const std::vector<ReadFunction>& read_functions() {
  using duckdb::LogicalType;
  static const std::vector<ReadFunction> list = {
      read_function<std::int64_t, stored_integer>("velmor_read_as_bigint", LogicalType::BIGINT),
      read_function<double, stored_real>("velmor_read_as_double", LogicalType::DOUBLE),
      read_function<bool, stored_boolean>("velmor_read_as_boolean", LogicalType::BOOLEAN),
      read_function<duckdb::date_t, stored_date>("velmor_read_as_date", LogicalType::DATE),
      read_function<duckdb::timestamp_t, stored_timestamp>("velmor_read_as_timestamp_ms", LogicalType::TIMESTAMP_MS),
      read_function<duckdb::timestamp_t, stored_timestamp>("velmor_read_as_timestamp", LogicalType::TIMESTAMP),
      read_function<duckdb::timestamp_t, stored_timestamp>("velmor_read_as_timestamp_ns", LogicalType::TIMESTAMP_NS),
  };
  return list;
}

const ReadFunction* read_function_for(const DataType& target) {
  auto type = to_duck(target);
  for (const auto& f : read_functions())
    if (f.type == type) return &f;
  return nullptr;
}

// velmor_load_columns((rows), observation): the rows with each column passed as its plan has it, under its own
// name. One call per chunk does what one bound function per column would, whose binding costs a wide load more
// than its reading.
struct TableBinding : duckdb::TableFunctionData {
  std::vector<Column*> columns;
  std::vector<ColumnPass> passes;
  duckdb::unique_ptr<duckdb::FunctionData> Copy() const override { return duckdb::make_uniq<TableBinding>(*this); }
  bool Equals(const duckdb::FunctionData& other) const override {
    const auto& o = other.Cast<TableBinding>();
    return columns == o.columns && passes == o.passes;
  }
};

duckdb::unique_ptr<duckdb::FunctionData> bind_columns(duckdb::ClientContext&, duckdb::TableFunctionBindInput& input,
                                                      duckdb::vector<duckdb::LogicalType>& types,
                                                      duckdb::vector<std::string>& names) {
  // The rows' place among the inputs holds nothing.
  if (input.inputs.size() != 2 || input.inputs[1].IsNull())
    throw duckdb::InvalidInputException("a load observation is named by a constant");
  auto* observation = Loan<LoadObservation>::find(input.inputs[1].GetValue<std::uint64_t>());
  if (!observation) throw duckdb::InvalidInputException("no load observation is lent under this number");
  auto binding = duckdb::make_uniq<TableBinding>();
  for (std::size_t i = 0; i < input.input_table_types.size(); ++i) {
    Column* column = observation->column_at(i);
    const auto& type = input.input_table_types[i];
    ColumnPass pass = pass_through;
    duckdb::LogicalType stored = type;
    if (column->plan.parser) {
      const ReadFunction* read = read_function_for(column->plan.target);
      if (!read || type.id() != duckdb::LogicalTypeId::VARCHAR)
        throw duckdb::InvalidInputException("a load reads only texts by a parser");
      pass = read->pass;
      stored = read->type;
    }
    binding->columns.push_back(column);
    binding->passes.push_back(pass);
    types.push_back(std::move(stored));
  }
  if (!observation->has_columns(types.size()))
    throw duckdb::InvalidInputException("the load observes another number of columns");
  names = input.input_table_names;
  return binding;
}

duckdb::OperatorResultType load_columns(duckdb::ExecutionContext&, duckdb::TableFunctionInput& data,
                                        duckdb::DataChunk& input, duckdb::DataChunk& output) {
  const auto& binding = data.bind_data->Cast<TableBinding>();
  for (std::size_t c = 0; c < binding.columns.size(); ++c)
    binding.passes[c](*binding.columns[c], input.data[c], input.size(), output.data[c]);
  output.SetCardinality(input.size());
  return duckdb::OperatorResultType::NEED_MORE_INPUT;
}

void register_function(duckdb::Connection& con, duckdb::ScalarFunction function) {
  function.stability = duckdb::FunctionStability::VOLATILE;  // every call observes: none may be folded or merged
  function.null_handling = duckdb::FunctionNullHandling::SPECIAL_HANDLING;  // all-null chunks are counted too
  duckdb::CreateScalarFunctionInfo info(std::move(function));
  info.temporary = true;
  con.context->RegisterFunction(info);
}

}  // namespace

LoadObservation::LoadObservation(std::vector<ColumnPlan> plans) : loan_(*this) {
  for (auto& p : plans) columns_.push_back(std::make_unique<Column>(std::move(p)));
}

LoadObservation::~LoadObservation() = default;

bool LoadObservation::can_store_as(const DataType& target) { return read_function_for(target) != nullptr; }

LoadObservation::Column* LoadObservation::column_at(std::size_t column) {
  if (column >= columns_.size()) throw duckdb::InvalidInputException("no such observed column");
  return columns_[column].get();
}

bool LoadObservation::has_columns(std::size_t count) const { return columns_.size() == count; }

std::string LoadObservation::rows_through(const std::string& rows) const {
  return "SELECT * FROM velmor_load_columns((" + rows + "), " + std::to_string(loan_.id) + "::UBIGINT)";
}

std::string LoadObservation::expression(std::size_t column, const std::string& input) const {
  const auto& plan = columns_[column]->plan;
  const ReadFunction* read = plan.parser ? read_function_for(plan.target) : nullptr;
  if (plan.parser && !read) throw std::logic_error("a load cannot store " + plan.target.name());
  return std::string(read ? read->name : "velmor_observe") + "(" + input + ", " + std::to_string(loan_.id) +
         "::UBIGINT, " + std::to_string(column) + "::UBIGINT)";
}

std::uint64_t LoadObservation::rows(std::size_t column) const { return columns_[column]->rows.load(); }

bool LoadObservation::all_read(std::size_t column) const {
  const auto& c = *columns_[column];
  return c.plan.parser && c.all_read.load();
}

std::uint64_t LoadObservation::alive(std::size_t column) const { return columns_[column]->alive.load(); }

std::optional<ColumnTotals> LoadObservation::totals(std::size_t column) const {
  auto& c = *columns_[column];
  std::lock_guard lock(c.mutex);
  if (c.unobserved || c.type.id() == duckdb::LogicalTypeId::INVALID) return std::nullopt;
  ColumnTotals totals;
  totals.present = c.present;
  totals.length = c.length;
  if (c.type.id() == duckdb::LogicalTypeId::VARCHAR) totals.text_shape = c.shape;
  totals.min = totals.max = duckdb::Value(c.type);
  if (c.stored_extremes) {
    if (c.present && !c.stored) return std::nullopt;
    if (c.present) std::tie(totals.min, totals.max) = *c.stored;
  } else if (c.extremes.set) {
    with_physical_type(c.type, [&](auto tag) {
      using T = decltype(tag);
      for (bool low : {true, false}) {
        duckdb::Vector v(c.type, 1);
        duckdb::FlatVector::GetData<T>(v)[0] = read_extreme<T>(c.extremes, low);
        (low ? totals.min : totals.max) = v.GetValue(0);
      }
    });
  }
  return totals;
}

void LoadObservation::finish(duckdb::Connection& con, const std::string& schema, const std::string& table) {
  bool wanted = false;
  for (auto& c : columns_) wanted = wanted || (c->stored_extremes && c->present);
  if (!wanted) return;
  try {
    con.context->RunFunctionInTransaction([&] {
      auto& entry = duckdb::Catalog::GetEntry<duckdb::TableCatalogEntry>(*con.context, "", schema, table);
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        auto& c = *columns_[i];
        if (!c.stored_extremes || !c.present) continue;
        auto stats = entry.GetStatistics(*con.context, i);
        if (!stats || stats->GetStatsType() != duckdb::StatisticsType::NUMERIC_STATS ||
            !duckdb::NumericStats::HasMinMax(*stats))
          continue;
        auto low = duckdb::NumericStats::Min(*stats), high = duckdb::NumericStats::Max(*stats);
        if (low.type() == c.type && high.type() == c.type) c.stored.emplace(std::move(low), std::move(high));
      }
    });
  } catch (const std::exception&) {
    // Left to the aggregate query, as for any column without totals.
  }
}

void install_load_functions(duckdb::Connection& con) {
  using duckdb::LogicalType;
  register_function(
      con, duckdb::ScalarFunction("velmor_observe", {LogicalType::ANY, LogicalType::UBIGINT, LogicalType::UBIGINT},
                                  LogicalType::ANY, call_of<pass_through>, bind_pass_through));
  for (const auto& f : read_functions())
    register_function(
        con, duckdb::ScalarFunction(f.name, {LogicalType::VARCHAR, LogicalType::UBIGINT, LogicalType::UBIGINT}, f.type,
                                    f.call, bind_column));
  duckdb::TableFunction load("velmor_load_columns", {LogicalType::TABLE, LogicalType::UBIGINT}, nullptr, bind_columns);
  load.in_out_function = load_columns;
  duckdb::CreateTableFunctionInfo info(std::move(load));
  info.temporary = true;
  con.context->RegisterFunction(info);
}

}  // namespace velmor::engine::detail
