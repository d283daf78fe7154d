#include "engine/statistics.hpp"

#include <set>

#include "engine/column_totals.hpp"

namespace velmor::engine {

namespace {

// Bytes per value of fixed-width types; 0 for the variable-width ones.
std::uint64_t fixed_width(const DataType& t) {
  switch (t.id()) {
    case TypeId::Int8:
    case TypeId::UInt8: return 1;
    case TypeId::Int16:
    case TypeId::UInt16:
    case TypeId::Float16: return 2;
    case TypeId::Int32:
    case TypeId::UInt32:
    case TypeId::Float32:
    case TypeId::Date:
    case TypeId::Enum:
    case TypeId::Categorical: return 4;
    case TypeId::Int64:
    case TypeId::UInt64:
    case TypeId::Float64:
    case TypeId::Datetime:
    case TypeId::Duration:
    case TypeId::Time: return 8;
    case TypeId::Int128:
    case TypeId::UInt128:
    case TypeId::Decimal: return 16;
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

bool counts_elements(const DataType& t) { return t.id() == TypeId::List || t.id() == TypeId::Array; }

// The aggregates of one column's statistics: count, then min/max when ordered, then a byte or element total when
// variable-width. `with_sizes` false asks for the count alone.
std::vector<std::string> column_aggregates(const DataType& t, const std::string& stored, bool stored_as_map,
                                           bool with_sizes) {
  std::string c = detail::quote_identifier(stored);
  std::vector<std::string> out{"count(" + c + ")"};
  if (!with_sizes) return out;
  if (t.has_order()) {
    out.push_back("min(" + c + ")");
    out.push_back("max(" + c + ")");
  }
  if (variable_bytes(t))
    out.push_back(
        std::string(t.id() == TypeId::Binary || t.id() == TypeId::BinaryOffset ? "sum(octet_length(" : "sum(strlen(") +
        c + "))");
  else if (counts_elements(t))
    out.push_back(std::string(stored_as_map ? "sum(cardinality(" : "sum(len(") + c + "))");
  return out;
}

// The totals of the listed columns (none of them null-typed) from one aggregate query.
Result<std::vector<detail::ColumnTotals>> query_totals(const detail::FrameData& d, const std::set<std::string>& maps,
                                                       std::span<const std::size_t> columns, bool with_sizes) {
  std::string list;
  std::size_t exprs = 0;
  for (auto i : columns)
    for (const auto& e : column_aggregates(d.columns[i].dtype, d.stored[i], maps.contains(d.stored[i]), with_sizes))
      list += (exprs++ ? ", " : "") + e;
  auto result = detail::run("SELECT " + list + " FROM " + d.table->qualified());
  if (!result.ok()) return std::move(result).error();
  std::vector<detail::ColumnTotals> out;
  try {
    std::size_t e = 0;
    for (auto i : columns) {
      const auto& t = d.columns[i].dtype;
      detail::ColumnTotals totals;
      totals.present = static_cast<std::uint64_t>((*result)->GetValue(e++, 0).GetValue<std::int64_t>());
      if (with_sizes && t.has_order()) {
        totals.min = (*result)->GetValue(e++, 0);
        totals.max = (*result)->GetValue(e++, 0);
      }
      if (with_sizes && (variable_bytes(t) || counts_elements(t))) {
        auto total = (*result)->GetValue(e++, 0);
        totals.length = total.IsNull() ? 0 : static_cast<std::uint64_t>(total.GetValue<double>());
      }
      out.push_back(std::move(totals));
    }
  } catch (const std::exception& ex) {
    return detail::error_of(ex);
  }
  return out;
}

// A group whose query fails (a stored type that an aggregate does not take, such as the length of a map) goes
// again a column at a time, so that only the column at fault goes without what it could not give.
void column_by_column(const detail::FrameData& d, const std::set<std::string>& maps,
                      std::span<const std::size_t> columns, std::vector<ColumnStatistics>& stats) {
  for (auto i : columns) {
    const auto& t = d.columns[i].dtype;
    std::size_t one[] = {i};
    if (auto totals = query_totals(d, maps, one, true); totals.ok()) {
      stats[i] = detail::statistics_of(totals->front(), t, d.height);
      continue;
    }
    stats[i] = ColumnStatistics{};
    stats[i].min = stats[i].max = Value::null(t);
    if (auto counted = query_totals(d, maps, one, false); counted.ok())
      stats[i].null_count = d.height - counted->front().present;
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

namespace detail {

ColumnStatistics statistics_of(const ColumnTotals& totals, const DataType& t, std::uint64_t h) {
  ColumnStatistics s;
  s.min = s.max = Value::null(t);
  if (t.id() == TypeId::Null) {
    s.null_count = h;
    return s;
  }
  s.null_count = h - totals.present;
  if (t.has_order()) {
    s.min = value_from_duck(totals.min, t);
    s.max = value_from_duck(totals.max, t);
  }
  std::uint64_t bytes = 0;
  if (t.id() == TypeId::Boolean)
    bytes = (h + 7) / 8;
  else if (auto w = fixed_width(t))
    bytes = w * h;
  if (variable_bytes(t) || counts_elements(t)) {
    std::uint64_t element = variable_bytes(t) ? 1 : std::max<std::uint64_t>(fixed_width(t.inner()), 8);
    bytes = totals.length * element + 8 * (h + 1);
  }
  if (s.null_count > 0) bytes += (h + 7) / 8;
  s.est_size = bytes;
  if (t.id() == TypeId::String) s.text_shape = totals.text_shape;
  return s;
}

Frame with_known_statistics(const Frame& frame, KnownStatistics statistics) {
  auto data = std::make_shared<FrameData>(FrameAccess::data(frame));
  data->statistics = std::make_shared<const KnownStatistics>(std::move(statistics));
  return Frame(std::move(data));
}

void forget_statistics(FrameData& data, std::size_t column) {
  if (!data.statistics || !(*data.statistics)[column]) return;
  auto known = *data.statistics;
  known[column].reset();
  data.statistics = std::make_shared<const KnownStatistics>(std::move(known));
}

}  // namespace detail

Result<std::vector<ColumnStatistics>> column_statistics(const Frame& frame) {
  std::vector<ColumnStatistics> stats(frame.width());
  const auto& d = detail::FrameAccess::data(frame);
  std::vector<std::size_t> unknown;
  for (std::size_t i = 0; i < frame.width(); ++i) {
    if (d.statistics && (*d.statistics)[i])
      stats[i] = *(*d.statistics)[i];
    else if (d.columns[i].dtype.id() == TypeId::Null)
      stats[i] = detail::statistics_of(detail::ColumnTotals(), d.columns[i].dtype, d.height);
    else
      unknown.push_back(i);
  }
  if (unknown.empty()) return stats;
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::move(whole).error();
  // DuckDB compares a statement's aggregates pairwise, so wide frames go a group of columns at a time.
  constexpr std::size_t GROUP = 256;
  const auto maps = columns_stored_as_maps(**whole);
  for (std::size_t begin = 0; begin < unknown.size(); begin += GROUP) {
    auto group = std::span<const std::size_t>(unknown).subspan(begin, std::min(GROUP, unknown.size() - begin));
    auto totals = query_totals(**whole, maps, group, true);
    if (!totals.ok()) {
      column_by_column(**whole, maps, group, stats);
      continue;
    }
    for (std::size_t k = 0; k < group.size(); ++k)
      stats[group[k]] = detail::statistics_of((*totals)[k], d.columns[group[k]].dtype, d.height);
  }
  return stats;
}

std::optional<ColumnStatistics> known_statistics(const Frame& frame, std::size_t column) {
  const auto& d = detail::FrameAccess::data(frame);
  if (column >= frame.width() || !d.statistics) return std::nullopt;
  return (*d.statistics)[column];
}

}  // namespace velmor::engine
