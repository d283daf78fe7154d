// velmor_row_list(id): a list of row numbers of ours read by SQL as the table (pos BIGINT, r BIGINT), the row r at
// position pos, in parallel and without copying the list into a table first. velmor_row_listed(id, rowid): whether
// an ascending list holds the row, which filters a table's scan to the listed rows without a join.

#include <algorithm>
#include <atomic>

#include "duckdb/parser/parsed_data/create_scalar_function_info.hpp"
#include "duckdb/parser/parsed_data/create_table_function_info.hpp"
#include "duckdb/planner/expression/bound_function_expression.hpp"
#include "engine/duck.hpp"
#include "engine/loans.hpp"

namespace velmor::engine::detail {

namespace {

struct RowListData : duckdb::TableFunctionData {
  RowList rows;
  explicit RowListData(RowList r) : rows(r) {}
  duckdb::unique_ptr<duckdb::FunctionData> Copy() const override { return duckdb::make_uniq<RowListData>(rows); }
  bool Equals(const duckdb::FunctionData& other) const override {
    const auto& o = other.Cast<RowListData>();
    return o.rows.data() == rows.data() && o.rows.size() == rows.size();
  }
};

struct RowListState : duckdb::GlobalTableFunctionState {
  std::atomic<std::size_t> next{0};
  duckdb::idx_t threads = 1;
  duckdb::idx_t MaxThreads() const override { return threads; }
};

duckdb::unique_ptr<RowListData> lent_rows(std::uint64_t id) {
  const RowList* rows = Loan<const RowList>::find(id);
  if (!rows) throw duckdb::InvalidInputException("no row list is lent under this number");
  return duckdb::make_uniq<RowListData>(*rows);
}

duckdb::unique_ptr<duckdb::FunctionData> bind(duckdb::ClientContext&, duckdb::TableFunctionBindInput& input,
                                              duckdb::vector<duckdb::LogicalType>& types,
                                              duckdb::vector<std::string>& names) {
  types = {duckdb::LogicalType::BIGINT, duckdb::LogicalType::BIGINT};
  names = {"pos", "r"};
  return lent_rows(input.inputs[0].GetValue<std::uint64_t>());
}

duckdb::unique_ptr<duckdb::GlobalTableFunctionState> init(duckdb::ClientContext&,
                                                          duckdb::TableFunctionInitInput& input) {
  auto state = duckdb::make_uniq<RowListState>();
  state->threads =
      std::max<duckdb::idx_t>(1, input.bind_data->Cast<RowListData>().rows.size() / (STANDARD_VECTOR_SIZE * 8));
  return state;
}

void produce(duckdb::ClientContext&, duckdb::TableFunctionInput& input, duckdb::DataChunk& out) {
  const auto rows = input.bind_data->Cast<RowListData>().rows;
  auto start = input.global_state->Cast<RowListState>().next.fetch_add(STANDARD_VECTOR_SIZE);
  if (start >= rows.size()) {
    out.SetCardinality(0);
    return;
  }
  std::size_t n = std::min<std::size_t>(STANDARD_VECTOR_SIZE, rows.size() - start);
  auto* pos = duckdb::FlatVector::GetData<std::int64_t>(out.data[0]);
  auto* row = duckdb::FlatVector::GetData<std::int64_t>(out.data[1]);
  for (std::size_t i = 0; i < n; ++i) {
    pos[i] = static_cast<std::int64_t>(start + i);
    row[i] = static_cast<std::int64_t>(rows[start + i]);
  }
  out.SetCardinality(n);
}

// Tells the planner how many rows come, so that the join builds its table on the smaller side.
duckdb::unique_ptr<duckdb::NodeStatistics> cardinality(duckdb::ClientContext&, const duckdb::FunctionData* data) {
  auto n = data->Cast<RowListData>().rows.size();
  return duckdb::make_uniq<duckdb::NodeStatistics>(n, n);
}

// The list a call tests against is found once, when the call is bound.
duckdb::unique_ptr<duckdb::FunctionData> bind_listed(duckdb::ClientContext& context, duckdb::ScalarFunction&,
                                                     duckdb::vector<duckdb::unique_ptr<duckdb::Expression>>& args) {
  return lent_rows(constant_number(context, *args[0], "a row list is named by a constant"));
}

void listed(duckdb::DataChunk& args, duckdb::ExpressionState& state, duckdb::Vector& out) {
  const RowList rows = state.expr.Cast<duckdb::BoundFunctionExpression>().bind_info->Cast<RowListData>().rows;
  auto count = args.size();
  duckdb::UnifiedVectorFormat ids;
  args.data[1].ToUnifiedFormat(count, ids);
  const auto* id = duckdb::UnifiedVectorFormat::GetData<std::int64_t>(ids);
  out.SetVectorType(duckdb::VectorType::FLAT_VECTOR);
  auto* result = duckdb::FlatVector::GetData<bool>(out);
  // A scan hands its rows on in ascending order, so the list is walked along with them; a step back searches again.
  const auto* at = rows.data();
  const auto* end = rows.data() + rows.size();
  std::int64_t previous = -1;
  for (duckdb::idx_t i = 0; i < count; ++i) {
    auto row = id[ids.sel->get_index(i)];
    if (i == 0 || row < previous)
      at = std::lower_bound(rows.data(), end, static_cast<std::uint64_t>(std::max<std::int64_t>(row, 0)));
    while (at != end && *at < static_cast<std::uint64_t>(row)) ++at;
    result[i] = row >= 0 && at != end && *at == static_cast<std::uint64_t>(row);
    previous = row;
  }
}

}  // namespace

void install_row_list_function(duckdb::Connection& con) {
  duckdb::TableFunction function("velmor_row_list", {duckdb::LogicalType::UBIGINT}, produce, bind, init);
  function.cardinality = cardinality;
  duckdb::CreateTableFunctionInfo info(function);
  con.context->RegisterFunction(info);
  duckdb::ScalarFunction test("velmor_row_listed", {duckdb::LogicalType::UBIGINT, duckdb::LogicalType::BIGINT},
                              duckdb::LogicalType::BOOLEAN, listed, bind_listed);
  duckdb::CreateScalarFunctionInfo test_info(std::move(test));
  test_info.temporary = true;
  con.context->RegisterFunction(test_info);
}

}  // namespace velmor::engine::detail
