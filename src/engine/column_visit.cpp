#include "engine/column_visit.hpp"

#include <atomic>
#include <mutex>

#include "engine/duck.hpp"
#include "engine/loans.hpp"

namespace velmor::engine {

namespace {

// A visit in progress, handed to the SQL function by number for the length of its statement.
struct Visit {
  const ChunkVisitor* visitor;
  const DataType* dtype;
  std::atomic<bool> stopped{false};
  std::mutex error_mutex;
  std::optional<Error> error;
};

Visit* visit_of(duckdb::Vector& ids, duckdb::idx_t count) {
  duckdb::UnifiedVectorFormat f;
  ids.ToUnifiedFormat(count, f);
  return detail::Loan<Visit>::find(duckdb::UnifiedVectorFormat::GetData<std::uint64_t>(f)[f.sel->get_index(0)]);
}

// velmor_visit_column(value, visit id): hands each chunk to the visit's visitor; the result is a constant true.
void visit_chunk(duckdb::DataChunk& args, duckdb::ExpressionState&, duckdb::Vector& out) {
  auto count = args.size();
  out.SetVectorType(duckdb::VectorType::CONSTANT_VECTOR);
  duckdb::ConstantVector::GetData<bool>(out)[0] = true;
  Visit* visit = visit_of(args.data[1], count);
  if (!visit || visit->stopped.load(std::memory_order_relaxed)) return;
  // Flattening a reference leaves the scan's own vector as it is; texts stay where they are stored.
  duckdb::Vector flat(args.data[0].GetType());
  flat.Reference(args.data[0]);
  flat.Flatten(count);
  try {
    if (!(*visit->visitor)(ColumnChunk(&flat, 0, count, visit->dtype))) visit->stopped = true;
  } catch (const std::exception& e) {
    std::lock_guard lock(visit->error_mutex);
    if (!visit->error) visit->error = Error(e.what());
    visit->stopped = true;
  }
}

}  // namespace

namespace detail {
void install_visit_function(duckdb::Connection& con) {
  con.CreateVectorizedFunction("velmor_visit_column", {duckdb::LogicalType::ANY, duckdb::LogicalType::UBIGINT},
                               duckdb::LogicalType::BOOLEAN, visit_chunk);
}
}  // namespace detail

Status visit_column(const Frame& frame, std::size_t column, const ChunkVisitor& visitor) {
  if (column >= frame.width()) return Error::format("column index {} is out of range", column);
  const auto& d = detail::FrameAccess::data(frame);
  if (frame.height() == 0 || !d.table) return ok_status();
  Visit visit;
  visit.visitor = &visitor;
  visit.dtype = &d.columns[column].dtype;
  detail::Loan<Visit> registration(visit);
  auto done = detail::run("SELECT bool_and(velmor_visit_column(" + detail::quote_identifier(d.stored[column]) + ", " +
                          std::to_string(registration.id) + "::UBIGINT)) FROM " + d.table->qualified());
  if (!done.ok()) return std::move(done).error();
  if (visit.error) return *visit.error;
  return ok_status();
}

}  // namespace velmor::engine
