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

// The statistics of columns [begin, end) from one aggregate query.
Status group_statistics(const detail::FrameData& d, std::size_t begin, std::size_t end,
                        std::vector<ColumnStatistics>& stats) {
  const std::uint64_t h = d.height;
  // Per column: count, then min/max when ordered, then a byte or element total when variable-width.
  // A list of ours may be stored as a map, whose entries the engine counts by another name.
  std::vector<bool> stored_as_map(d.columns.size(), false);
  try {
    if (auto description = detail::connection().TableInfo(detail::FRAME_SCHEMA, d.table->name)) {
      std::set<std::string> maps;
      for (const auto& c : description->columns)
        if (c.GetType().id() == duckdb::LogicalTypeId::MAP) maps.insert(c.GetName());
      for (std::size_t i = begin; i < end; ++i) stored_as_map[i] = maps.count(d.stored[i]) > 0;
    }
  } catch (const std::exception& ex) {
    return detail::error_of(ex);
  }
  std::string list;
  std::vector<std::size_t> first_expr(end - begin);
  std::size_t exprs = 0;
  auto add = [&](const std::string& e) { list += (exprs++ ? ", " : "") + e; };
  for (std::size_t i = begin; i < end; ++i) {
    const auto& t = d.columns[i].dtype;
    std::string c = detail::quote_identifier(d.stored[i]);
    first_expr[i - begin] = exprs;
    if (t.id() == TypeId::Null) continue;
    add("count(" + c + ")");
    if (t.has_order()) {
      add("min(" + c + ")");
      add("max(" + c + ")");
    }
    if (variable_bytes(t))
      add(std::string(t.id() == TypeId::Binary || t.id() == TypeId::BinaryOffset ? "sum(octet_length(" : "sum(strlen(") + c + "))");
    else if (t.id() == TypeId::List || t.id() == TypeId::Array)
      add(std::string(stored_as_map[i] ? "sum(cardinality(" : "sum(len(") + c + "))");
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
        s.null_count = h;
        continue;
      }
      std::size_t e = first_expr[i - begin];
      auto count = static_cast<std::uint64_t>(result->GetValue(e++, 0).GetValue<std::int64_t>());
      s.null_count = h - count;
      if (t.has_order()) {
        s.min = detail::value_from_duck(result->GetValue(e++, 0), t);
        s.max = detail::value_from_duck(result->GetValue(e++, 0), t);
      }
      std::uint64_t bytes = 0;
      if (t.id() == TypeId::Boolean) bytes = (h + 7) / 8;
      else if (auto w = fixed_width(t)) bytes = w * h;
      if (variable_bytes(t) || t.id() == TypeId::List || t.id() == TypeId::Array) {
        auto total = result->GetValue(e++, 0);
        std::uint64_t n = total.IsNull() ? 0 : static_cast<std::uint64_t>(total.GetValue<double>());
        std::uint64_t element = variable_bytes(t) ? 1 : std::max<std::uint64_t>(fixed_width(t.inner()), 8);
        bytes = n * element + 8 * (h + 1);
      }
      if (s.null_count > 0) bytes += (h + 7) / 8;
      s.est_size = bytes;
    }
  } catch (const std::exception& ex) {
    return detail::error_of(ex);
  }
  return ok_status();
}

}  // namespace

Result<std::vector<ColumnStatistics>> column_statistics(const Frame& frame) {
  std::vector<ColumnStatistics> stats(frame.width());
  const auto& d = detail::FrameAccess::data(frame);
  // DuckDB compares a statement's aggregates pairwise, so wide frames go a group of columns at a time.
  constexpr std::size_t GROUP = 256;
  for (std::size_t begin = 0; begin < frame.width(); begin += GROUP)
    VELMOR_TRY(group_statistics(d, begin, std::min(frame.width(), begin + GROUP), stats));
  return stats;
}

}  // namespace velmor::engine
