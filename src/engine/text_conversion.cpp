#include "engine/text_conversion.hpp"

#include <map>
#include <mutex>

#include "engine/duck.hpp"

namespace velmor::engine {

namespace {

std::mutex& parsers_mutex() {
  static std::mutex m;
  return m;
}

// Parsers and classifiers are handed to the SQL functions by a number, valid while their statement runs.
std::map<std::uint64_t, std::shared_ptr<const void>>& parsers() {
  static std::map<std::uint64_t, std::shared_ptr<const void>> map;
  return map;
}

struct ParserRegistration {
  explicit ParserRegistration(std::shared_ptr<const void> p) {
    static std::atomic<std::uint64_t> counter{0};
    id = ++counter;
    std::lock_guard lock(parsers_mutex());
    parsers().emplace(id, std::move(p));
  }
  ~ParserRegistration() {
    std::lock_guard lock(parsers_mutex());
    parsers().erase(id);
  }
  std::uint64_t id;
};

std::uint64_t constant_of(duckdb::Vector& v, duckdb::idx_t count) {
  duckdb::UnifiedVectorFormat f;
  v.ToUnifiedFormat(count, f);
  return duckdb::UnifiedVectorFormat::GetData<std::uint64_t>(f)[f.sel->get_index(0)];
}

template <typename T>
std::shared_ptr<const T> registered(duckdb::Vector& ids, duckdb::idx_t count) {
  auto id = constant_of(ids, count);
  std::lock_guard lock(parsers_mutex());
  auto it = parsers().find(id);
  if (it == parsers().end()) throw duckdb::InternalException("text parser %llu is gone", (unsigned long long)id);
  return std::static_pointer_cast<const T>(it->second);
}

void check(duckdb::DataChunk& args, duckdb::ExpressionState&, duckdb::Vector& out) {
  auto count = args.size();
  auto classifier = registered<TextClassifier>(args.data[1], count);
  std::uint64_t alive = constant_of(args.data[2], count);
  duckdb::UnifiedVectorFormat in;
  args.data[0].ToUnifiedFormat(count, in);
  const auto* texts = duckdb::UnifiedVectorFormat::GetData<duckdb::string_t>(in);
  out.SetVectorType(duckdb::VectorType::FLAT_VECTOR);
  auto* data = duckdb::FlatVector::GetData<std::uint64_t>(out);
  auto& validity = duckdb::FlatVector::Validity(out);
  // Candidates only ever drop out, so later texts of the chunk are tried against the survivors alone.
  for (duckdb::idx_t i = 0; i < count; ++i) {
    auto k = in.sel->get_index(i);
    if (!in.validity.RowIsValid(k)) {
      validity.SetInvalid(i);
      continue;
    }
    if (alive) alive = classifier->accepts(std::string_view(texts[k].GetData(), texts[k].GetSize()), alive);
    data[i] = alive;
  }
}

template <typename T, typename Store>
void convert(duckdb::DataChunk& args, duckdb::Vector& out, Store store) {
  auto count = args.size();
  auto parser = registered<TextParser>(args.data[1], count);
  duckdb::UnifiedVectorFormat in;
  args.data[0].ToUnifiedFormat(count, in);
  const auto* texts = duckdb::UnifiedVectorFormat::GetData<duckdb::string_t>(in);
  out.SetVectorType(duckdb::VectorType::FLAT_VECTOR);
  auto* data = duckdb::FlatVector::GetData<T>(out);
  auto& validity = duckdb::FlatVector::Validity(out);
  ParsedScalar parsed;
  for (duckdb::idx_t i = 0; i < count; ++i) {
    auto k = in.sel->get_index(i);
    if (!in.validity.RowIsValid(k)) {
      validity.SetInvalid(i);
      continue;
    }
    const auto& s = texts[k];
    if (parser->parse(std::string_view(s.GetData(), s.GetSize()), parsed)) data[i] = store(parsed);
    else validity.SetInvalid(i);
  }
}

struct Target {
  const char* function;
  duckdb::LogicalType type;
  duckdb::scalar_function_t body;
};

const std::vector<Target>& targets() {
  static const std::vector<Target> list = {
      {"velmor_text_to_bigint", duckdb::LogicalType::BIGINT,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<std::int64_t>(a, o, [](const ParsedScalar& p) { return p.integer; });
       }},
      {"velmor_text_to_double", duckdb::LogicalType::DOUBLE,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<double>(a, o, [](const ParsedScalar& p) { return p.real; });
       }},
      {"velmor_text_to_boolean", duckdb::LogicalType::BOOLEAN,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<bool>(a, o, [](const ParsedScalar& p) { return p.boolean; });
       }},
      {"velmor_text_to_date", duckdb::LogicalType::DATE,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<duckdb::date_t>(a, o, [](const ParsedScalar& p) { return duckdb::date_t(static_cast<std::int32_t>(p.integer)); });
       }},
      {"velmor_text_to_timestamp_ms", duckdb::LogicalType::TIMESTAMP_MS,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<duckdb::timestamp_t>(a, o, [](const ParsedScalar& p) { return duckdb::timestamp_t(p.integer); });
       }},
      {"velmor_text_to_timestamp_us", duckdb::LogicalType::TIMESTAMP,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<duckdb::timestamp_t>(a, o, [](const ParsedScalar& p) { return duckdb::timestamp_t(p.integer); });
       }},
      {"velmor_text_to_timestamp_ns", duckdb::LogicalType::TIMESTAMP_NS,
       [](duckdb::DataChunk& a, duckdb::ExpressionState&, duckdb::Vector& o) {
         convert<duckdb::timestamp_t>(a, o, [](const ParsedScalar& p) { return duckdb::timestamp_t(p.integer); });
       }},
  };
  return list;
}

Result<const char*> function_for(const DataType& target) {
  switch (target.id()) {
    case TypeId::Int64: return "velmor_text_to_bigint";
    case TypeId::Float64: return "velmor_text_to_double";
    case TypeId::Boolean: return "velmor_text_to_boolean";
    case TypeId::Date: return "velmor_text_to_date";
    case TypeId::Datetime:
      if (target.time_zone()) break;
      switch (target.time_unit()) {
        case TimeUnit::Milliseconds: return "velmor_text_to_timestamp_ms";
        case TimeUnit::Microseconds: return "velmor_text_to_timestamp_us";
        case TimeUnit::Nanoseconds: return "velmor_text_to_timestamp_ns";
      }
      break;
    default: break;
  }
  return Error::format("text cannot be converted to {} here", target.name());
}

}  // namespace

namespace detail {
void install_functions(duckdb::Connection& con) {
  for (const auto& t : targets())
    con.CreateVectorizedFunction(t.function, {duckdb::LogicalType::VARCHAR, duckdb::LogicalType::UBIGINT}, t.type, t.body);
  con.CreateVectorizedFunction("velmor_text_check",
                               {duckdb::LogicalType::VARCHAR, duckdb::LogicalType::UBIGINT, duckdb::LogicalType::UBIGINT},
                               duckdb::LogicalType::UBIGINT, check);
  install_visit_function(con);
}
}  // namespace detail

Result<Frame> convert_text_columns(const Frame& frame, std::span<const TextColumnConversion> conversions) {
  if (conversions.empty()) return frame;
  const auto& d = detail::FrameAccess::data(frame);
  std::vector<const TextColumnConversion*> by_column(frame.width(), nullptr);
  for (const auto& c : conversions) {
    if (c.column >= frame.width() || !frame.schema()[c.column].dtype.is_text())
      return Error::format("column {} is not a text column", c.column);
    by_column[c.column] = &c;
  }
  std::vector<std::unique_ptr<ParserRegistration>> registrations;
  Schema columns = frame.schema();
  std::vector<std::string> stored;
  std::string list;
  for (std::size_t i = 0; i < frame.width(); ++i) {
    std::string source = detail::quote_identifier(d.stored[i]);
    if (const auto* c = by_column[i]) {
      auto fn = function_for(c->target);
      if (!fn.ok()) return std::move(fn).error();
      registrations.push_back(std::make_unique<ParserRegistration>(c->parser));
      source = std::string(*fn) + "(" + source + ", " + std::to_string(registrations.back()->id) + "::UBIGINT)";
      columns[i].dtype = c->target;
    }
    stored.push_back(detail::stored_name(i));
    list += (i ? ", " : "") + source + " AS " + stored.back();
  }
  std::string table = detail::new_table_name();
  // The common-subexpression pass compares the projections pairwise: quadratic on wide frames, and
  // there is nothing in common here to find.
  static_cast<void>(detail::run("SET disabled_optimizers = 'common_subexpressions'"));
  auto done = detail::run("CREATE TABLE " + std::string(detail::FRAME_SCHEMA) + "." + table + " AS SELECT " + list +
                          " FROM " + d.table->qualified());
  static_cast<void>(detail::run("RESET disabled_optimizers"));
  if (!done.ok()) return std::move(done).error();
  return detail::adopt_table(std::move(table), std::move(columns), std::move(stored), frame.height());
}

Result<std::vector<std::uint64_t>> check_text_columns(const Frame& frame, std::span<const TextColumnCheck> checks,
                                                      std::optional<std::size_t> rows) {
  std::vector<std::uint64_t> masks;
  const auto& d = detail::FrameAccess::data(frame);
  std::string where = rows ? " WHERE rowid < " + std::to_string(*rows) : "";
  // DuckDB compares a statement's aggregates pairwise, so wide frames are checked a group of columns at a time.
  constexpr std::size_t GROUP = 512;
  for (std::size_t start = 0; start < checks.size(); start += GROUP) {
    auto group = checks.subspan(start, std::min(GROUP, checks.size() - start));
    std::vector<std::unique_ptr<ParserRegistration>> registrations;
    std::string list;
    for (const auto& c : group) {
      if (c.column >= frame.width() || !frame.schema()[c.column].dtype.is_text())
        return Error::format("column {} is not a text column", c.column);
      registrations.push_back(std::make_unique<ParserRegistration>(c.classifier));
      list += (list.empty() ? "" : ", ") + std::string("bit_and(velmor_text_check(") +
              detail::quote_identifier(d.stored[c.column]) + ", " + std::to_string(registrations.back()->id) +
              "::UBIGINT, " + std::to_string(c.candidates) + "::UBIGINT))";
    }
    auto result = detail::run("SELECT " + list + " FROM " + d.table->qualified() + where);
    if (!result.ok()) return std::move(result).error();
    try {
      for (std::size_t i = 0; i < group.size(); ++i) {
        auto v = (*result)->GetValue(i, 0);
        masks.push_back(v.IsNull() ? group[i].candidates : v.GetValue<std::uint64_t>());
      }
    } catch (const std::exception& e) {
      return detail::error_of(e);
    }
  }
  return masks;
}

}  // namespace velmor::engine
