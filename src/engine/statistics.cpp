#include "engine/statistics.hpp"

#include <set>

#include "engine/duck.hpp"

namespace velmor::engine {

namespace {

// Bytes per value of fixed-width types; 0 for the variable-width ones.
std::uint64_t fixed_width(const DataType& t) {
  switch (t.id()) {
    case TypeId::Int8: case TypeId::UInt8: return 1;
    case TypeId::Int16: case TypeId::UInt16: case TypeId::Float16: return 2;
    case TypeId::Int32: case TypeId::UInt32: case TypeId::Float32: case TypeId::Date: case TypeId::Enum:
    case TypeId::Categorical: return 4;
    case TypeId::Int64: case TypeId::UInt64: case TypeId::Float64: case TypeId::Datetime: case TypeId::Duration:
    case TypeId::Time: return 8;
    case TypeId::Int128: case TypeId::UInt128: case TypeId::Decimal: return 16;
    case TypeId::Struct: {
      std::uint64_t sum = 0;
      for (const auto& f : t.fields()) sum += std::max<std::uint64_t>(fixed_width(f.dtype), 8);
      return sum;
    }
    default: return 0;
  }
}

bool variable_bytes(const DataType& t) {
  return t.id() == TypeId::String || t.id() == TypeId::Binary || t.id() == TypeId::BinaryOffset ||
         t.id() == TypeId::Unknown;
}

}  // namespace

namespace {

// The aggregates of one column's statistics: count, then min/max when ordered, then a byte or element total when
// variable-width. None for a null-typed column.
std::vector<std::string> column_aggregates(const DataType& t, const std::string& stored, bool stored_as_map,
                                           bool with_sizes) {
  if (t.id() == TypeId::Null) return {};
  std::string c = detail::quote_identifier(stored);
  std::vector<std::string> out{"count(" + c + ")"};
  if (!with_sizes) return out;
  if (t.has_order()) {
    out.push_back("min(" + c + ")");
    out.push_back("max(" + c + ")");
  }
  if (variable_bytes(t))
    out.push_back(std::string(t.id() == TypeId::Binary || t.id() == TypeId::BinaryOffset ? "sum(octet_length("
                                                                                            : "sum(strlen(") +
                  c + "))");
  else if (t.id() == TypeId::List || t.id() == TypeId::Array)
    out.push_back(std::string(stored_as_map ? "sum(cardinality(" : "sum(len(") + c + "))");
  return out;
}

// Fills one column's statistics from the aggregates of column_aggregates, read from `result` at column `e` on.
void read_statistics(duckdb::MaterializedQueryResult& result, std::size_t e, const DataType& t, std::uint64_t h,
                     bool with_sizes, ColumnStatistics& s) {
  auto count = static_cast<std::uint64_t>(result.GetValue(e++, 0).GetValue<std::int64_t>());
  s.null_count = h - count;
  if (!with_sizes) return;
  if (t.has_order()) {
    s.min = detail::value_from_duck(result.GetValue(e++, 0), t);
    s.max = detail::value_from_duck(result.GetValue(e++, 0), t);
  }
  std::uint64_t bytes = 0;
  if (t.id() == TypeId::Boolean) bytes = (h + 7) / 8;
  else if (auto w = fixed_width(t)) bytes = w * h;
  if (variable_bytes(t) || t.id() == TypeId::List || t.id() == TypeId::Array) {
    auto total = result.GetValue(e++, 0);
    std::uint64_t n = total.IsNull() ? 0 : static_cast<std::uint64_t>(total.GetValue<double>());
    std::uint64_t element = variable_bytes(t) ? 1 : std::max<std::uint64_t>(fixed_width(t.inner()), 8);
    bytes = n * element + 8 * (h + 1);
  }
  if (s.null_count > 0) bytes += (h + 7) / 8;
  s.est_size = bytes;
}

// The statistics of columns [begin, end) from one aggregate query. `with_sizes` false asks for the null counts
// alone.
Status group_statistics(const detail::FrameData& d, const std::set<std::string>& maps, std::size_t begin,
                        std::size_t end, bool with_sizes, std::vector<ColumnStatistics>& stats) {
  std::string list;
  std::vector<std::size_t> first_expr(end - begin);
  std::size_t exprs = 0;
  for (std::size_t i = begin; i < end; ++i) {
    first_expr[i - begin] = exprs;
    for (const auto& e : column_aggregates(d.columns[i].dtype, d.stored[i], maps.contains(d.stored[i]), with_sizes)) {
      list += (exprs++ ? ", " : "") + e;
    }
  }
  duckdb::unique_ptr<duckdb::MaterializedQueryResult> result;
  if (exprs > 0) {
    auto r = detail::run("SELECT " + list + " FROM " + d.table->qualified());
    if (!r.ok()) return std::move(r).error();
    result = std::move(*r);
  }
  try {
    for (std::size_t i = begin; i < end; ++i) {
      const auto& t = d.columns[i].dtype;
      auto& s = stats[i];
      s.min = s.max = Value::null(t);
      if (t.id() == TypeId::Null) {
        s.null_count = d.height;
        continue;
      }
      read_statistics(*result, first_expr[i - begin], t, d.height, with_sizes, s);
    }
  } catch (const std::exception& ex) {
    return detail::error_of(ex);
  }
  return ok_status();
}

// A group whose query fails (a stored type that an aggregate does not take, such as the length of a map) goes
// again a column at a time, so that only the column at fault goes without what it could not give.
void column_by_column(const detail::FrameData& d, const std::set<std::string>& maps, std::size_t begin,
                      std::size_t end, std::vector<ColumnStatistics>& stats) {
  for (std::size_t i = begin; i < end; ++i) {
    if (group_statistics(d, maps, i, i + 1, true, stats).ok()) continue;
    stats[i] = ColumnStatistics{};
    stats[i].min = stats[i].max = Value::null(d.columns[i].dtype);
    (void)group_statistics(d, maps, i, i + 1, false, stats);
  }
}

// The stored columns that the engine holds as maps: a list of ours may be one, whose entries the engine counts by
// another name.
std::set<std::string> columns_stored_as_maps(const detail::FrameData& d) {
  std::set<std::string> maps;
  if (!d.table) return maps;
  try {
    if (auto description = detail::connection().TableInfo(detail::FRAME_SCHEMA, d.table->name))
      for (const auto& c : description->columns)
        if (c.GetType().id() == duckdb::LogicalTypeId::MAP) maps.insert(c.GetName());
  } catch (const std::exception&) {
    // Without the description every list is counted as a list; a map among them then goes column by column.
  }
  return maps;
}

}  // namespace

Result<std::vector<ColumnStatistics>> column_statistics(const Frame& frame) {
  std::vector<ColumnStatistics> stats(frame.width());
  const auto& d = detail::FrameAccess::data(frame);
  // DuckDB compares a statement's aggregates pairwise, so wide frames go a group of columns at a time.
  constexpr std::size_t GROUP = 256;
  const auto maps = columns_stored_as_maps(d);
  for (std::size_t begin = 0; begin < frame.width(); begin += GROUP) {
    std::size_t end = std::min(frame.width(), begin + GROUP);
    if (!group_statistics(d, maps, begin, end, true, stats).ok()) column_by_column(d, maps, begin, end, stats);
  }
  return stats;
}

}  // namespace velmor::engine
