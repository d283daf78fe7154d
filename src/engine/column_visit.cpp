#include "engine/column_visit.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "duckdb/parser/parsed_data/create_scalar_function_info.hpp"
#include "duckdb/planner/expression/bound_function_expression.hpp"
#include "engine/duck.hpp"
#include "engine/loans.hpp"

namespace velmor::engine {

namespace {

// A visit in progress, handed to the SQL function by number for the length of its statement.
struct Visit {
  const ColumnsVisitor* visitor;
  std::vector<const DataType*> dtypes;
  std::unique_ptr<std::atomic<bool>[]> stopped;
  std::atomic<std::size_t> running;  // columns not stopped yet
  std::mutex error_mutex;
  std::optional<Error> error;

  void stop(std::size_t k) {
    if (!stopped[k].exchange(true)) running.fetch_sub(1, std::memory_order_relaxed);
  }
};

// The visit a call of the statement serves, found once, when the call is bound: a lookup per chunk would make every
// thread of the scan queue for one lock.
struct VisitBinding : duckdb::FunctionData {
  explicit VisitBinding(Visit* v) : visit(v) {}
  Visit* visit;
  duckdb::unique_ptr<duckdb::FunctionData> Copy() const override { return duckdb::make_uniq<VisitBinding>(visit); }
  bool Equals(const duckdb::FunctionData& other) const override { return other.Cast<VisitBinding>().visit == visit; }
};

duckdb::unique_ptr<duckdb::FunctionData> bind_visit(duckdb::ClientContext& context, duckdb::ScalarFunction&,
                                                    duckdb::vector<duckdb::unique_ptr<duckdb::Expression>>& args) {
  if (args.empty()) throw duckdb::InvalidInputException("a visit is named by a constant");
  auto id = detail::constant_number(context, *args[0], "a visit is named by a constant");
  return duckdb::make_uniq<VisitBinding>(detail::Loan<Visit>::find(id));
}

// velmor_visit_columns(visit id, value, ...): hands each column's chunk to the visit's visitor; the result is a
// constant true.
void visit_chunk(duckdb::DataChunk& args, duckdb::ExpressionState& state, duckdb::Vector& out) {
  auto count = args.size();
  out.SetVectorType(duckdb::VectorType::CONSTANT_VECTOR);
  duckdb::ConstantVector::GetData<bool>(out)[0] = true;
  Visit* visit = state.expr.Cast<duckdb::BoundFunctionExpression>().bind_info->Cast<VisitBinding>().visit;
  if (!visit) return;
  for (std::size_t k = 0; k + 1 < args.ColumnCount() && visit->running.load(std::memory_order_relaxed); ++k) {
    if (visit->stopped[k].load(std::memory_order_relaxed)) continue;
    // Flattening a reference leaves the scan's own vector as it is; texts stay where they are stored.
    duckdb::Vector flat(args.data[k + 1].GetType());
    flat.Reference(args.data[k + 1]);
    flat.Flatten(count);
    try {
      if (!(*visit->visitor)(k, ColumnChunk(&flat, 0, count, visit->dtypes[k]))) visit->stop(k);
    } catch (const std::exception& e) {
      std::lock_guard lock(visit->error_mutex);
      if (!visit->error) visit->error = Error(e.what());
      for (std::size_t j = 0; j < visit->dtypes.size(); ++j) visit->stop(j);
    }
  }
}

}  // namespace

namespace detail {
void install_visit_function(duckdb::Connection& con) {
  duckdb::ScalarFunction function("velmor_visit_columns", {duckdb::LogicalType::UBIGINT}, duckdb::LogicalType::BOOLEAN,
                                  visit_chunk, bind_visit, nullptr, nullptr, nullptr, duckdb::LogicalType::ANY,
                                  duckdb::FunctionStability::VOLATILE, duckdb::FunctionNullHandling::SPECIAL_HANDLING);
  duckdb::CreateScalarFunctionInfo info(std::move(function));
  info.temporary = true;
  con.context->RegisterFunction(info);
}
}  // namespace detail

namespace detail {

Status visit_rows(const std::string& from, std::span<const std::string> columns,
                  std::span<const DataType* const> dtypes, const ColumnsVisitor& visitor) {
  if (columns.empty()) return ok_status();
  Visit visit;
  visit.visitor = &visitor;
  visit.dtypes.assign(dtypes.begin(), dtypes.end());
  visit.stopped = std::make_unique<std::atomic<bool>[]>(columns.size());
  visit.running = columns.size();
  std::string list;
  for (const auto& c : columns) list += ", " + c;
  Loan<Visit> registration(visit);
  auto done = run("SELECT bool_and(velmor_visit_columns(" + std::to_string(registration.id) + "::UBIGINT" + list +
                  ")) FROM " + from);
  if (!done.ok()) return std::move(done).error();
  if (visit.error) return *visit.error;
  return ok_status();
}

}  // namespace detail

Status visit_columns(const Frame& frame, std::span<const std::size_t> columns, const ColumnsVisitor& visitor,
                     std::optional<std::size_t> rows) {
  for (auto c : columns)
    if (c >= frame.width()) return Error::format("column index {} is out of range", c);
  const auto& d = detail::FrameAccess::data(frame);
  if (frame.height() == 0 || !d.table) return ok_status();
  std::vector<std::string> stored;
  std::vector<const DataType*> dtypes;
  for (auto c : columns) {
    stored.push_back(detail::quote_identifier(d.stored[c]));
    dtypes.push_back(&d.columns[c].dtype);
  }
  std::string from = d.table->qualified();
  // The rows are chosen by a condition on the table itself: a subquery of all its columns would be bound again for
  // every group of columns. A selection is read where its rows lie, by a scan that keeps the listed rows.
  std::optional<detail::Loan<const detail::RowList>> chosen;
  detail::RowList selected;
  if (d.selection) {
    selected = d.selection->rows;
    if (rows) selected = selected.first(std::min(*rows, selected.size()));
    chosen.emplace(selected);
    from += " WHERE velmor_row_listed(" + std::to_string(chosen->id) + "::UBIGINT, rowid)";
  } else if (rows) {
    from += " WHERE rowid < " + std::to_string(*rows);
  }
  // The engine spreads a scan over stretches of rows; a wide frame with few rows has few of them, so its columns are
  // also split into groups scanned side by side, each on a thread of the pool.
  constexpr std::size_t COLUMNS_PER_SCAN = 64;
  std::size_t groups = std::clamp<std::size_t>(columns.size() / COLUMNS_PER_SCAN, 1,
                                               static_cast<std::size_t>(tbb::this_task_arena::max_concurrency()));
  if (groups == 1) return detail::visit_rows(from, stored, dtypes, visitor);
  std::size_t per_group = (columns.size() + groups - 1) / groups;
  std::mutex error_mutex;
  std::optional<Error> first_error;
  tbb::parallel_for(std::size_t(0), groups, [&](std::size_t g) {
    std::size_t first = std::min(g * per_group, columns.size());
    std::size_t count = std::min(per_group, columns.size() - first);
    auto visited =
        detail::visit_rows(from, std::span(stored).subspan(first, count), std::span(dtypes).subspan(first, count),
                           [&](std::size_t k, const ColumnChunk& chunk) { return visitor(first + k, chunk); });
    std::lock_guard lock(error_mutex);
    if (!visited.ok() && !first_error) first_error = visited.error();
  });
  if (first_error) return *first_error;
  return ok_status();
}

Status visit_column(const Frame& frame, std::size_t column, const ChunkVisitor& visitor) {
  std::size_t columns[] = {column};
  return visit_columns(frame, columns, [&](std::size_t, const ColumnChunk& chunk) { return visitor(chunk); });
}

}  // namespace velmor::engine
