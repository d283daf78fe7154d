// Query execution: statement checks, the replacement scan that resolves our names, and result materialisation.

#include "engine/sql_context.hpp"

#include <set>
#include <unordered_map>

#include "duckdb/parser/expression/cast_expression.hpp"
#include "duckdb/parser/expression/columnref_expression.hpp"
#include "duckdb/parser/expression/constant_expression.hpp"
#include "duckdb/parser/expression/star_expression.hpp"
#include "duckdb/parser/parsed_data/create_table_info.hpp"
#include "duckdb/parser/parser.hpp"
#include "duckdb/parser/query_node/select_node.hpp"
#include "duckdb/parser/statement/create_statement.hpp"
#include "duckdb/parser/statement/select_statement.hpp"
#include "duckdb/parser/tableref/basetableref.hpp"
#include "duckdb/parser/tableref/subqueryref.hpp"
#include "engine/duck.hpp"

namespace velmor::engine {

namespace {

thread_local const SqlContext* active_context = nullptr;
// The frames the statement being bound refers to.
thread_local std::vector<Frame>* referenced_frames = nullptr;
// The selections it refers to whose rows have no table of their own yet: the binding stops at the first, since
// a table made while a statement is bound is not visible to it, and starts again once they have one.
thread_local std::vector<Frame>* unstored_selections = nullptr;

struct ActiveContext {
  ActiveContext(const SqlContext* c, std::vector<Frame>& referenced, std::vector<Frame>& unstored)
      : previous(active_context), previous_referenced(referenced_frames), previous_unstored(unstored_selections) {
    active_context = c;
    referenced_frames = &referenced;
    unstored_selections = &unstored;
  }
  ~ActiveContext() {
    active_context = previous;
    referenced_frames = previous_referenced;
    unstored_selections = previous_unstored;
  }
  const SqlContext* previous;
  std::vector<Frame>* previous_referenced;
  std::vector<Frame>* previous_unstored;
};

// A subquery of the frame's columns under their names; with `row_id`, also the row id of its table under that name.
duckdb::unique_ptr<duckdb::TableRef> frame_subquery(const detail::FrameData& d, const std::string& alias,
                                                    const std::string& row_id = {}) {
  if (d.columns.empty()) throw duckdb::BinderException("table \"" + alias + "\" has no columns");
  auto node = duckdb::make_uniq<duckdb::SelectNode>();
  for (std::size_t i = 0; i < d.columns.size(); ++i) {
    duckdb::unique_ptr<duckdb::ParsedExpression> e;
    if (d.columns[i].dtype.id() == TypeId::Null)
      e = duckdb::make_uniq<duckdb::ConstantExpression>(duckdb::Value());
    else
      e = duckdb::make_uniq<duckdb::ColumnRefExpression>(d.stored[i]);
    e->alias = d.columns[i].name;
    node->select_list.push_back(std::move(e));
  }
  if (!row_id.empty()) {
    auto e = duckdb::make_uniq<duckdb::ColumnRefExpression>("rowid");
    e->alias = row_id;
    node->select_list.push_back(std::move(e));
  }
  auto base = duckdb::make_uniq<duckdb::BaseTableRef>();
  base->schema_name = detail::FRAME_SCHEMA;
  base->table_name = d.table->name;
  node->from_table = std::move(base);
  auto stmt = duckdb::make_uniq<duckdb::SelectStatement>();
  stmt->node = std::move(node);
  auto sub = duckdb::make_uniq<duckdb::SubqueryRef>(std::move(stmt));
  sub->alias = alias;
  return sub;
}

duckdb::unique_ptr<duckdb::TableRef> resolve_name(duckdb::ClientContext&, duckdb::ReplacementScanInput& input,
                                                  duckdb::optional_ptr<duckdb::ReplacementScanData>) {
  if (!active_context || !input.catalog_name.empty() || !input.schema_name.empty()) return nullptr;
  auto frame = active_context->find(input.table_name);
  if (!frame) return nullptr;
  if (referenced_frames) referenced_frames->push_back(*frame);
  auto stored = detail::stored_whole_table(*frame);
  if (!stored) {
    if (unstored_selections) unstored_selections->push_back(*frame);
    throw duckdb::BinderException("the rows of \"" + input.table_name + "\" are not stored yet");
  }
  return frame_subquery(*stored, input.table_name);
}

// The table of a "SELECT * FROM name" (or "FROM name") with at most a WHERE clause, else null.
const duckdb::BaseTableRef* every_column_of_one_table(const duckdb::SelectStatement& stmt) {
  if (stmt.node->type != duckdb::QueryNodeType::SELECT_NODE) return nullptr;
  const auto& node = stmt.node->Cast<duckdb::SelectNode>();
  if (node.select_list.size() != 1 || node.having || node.qualify || node.sample ||
      !node.groups.group_expressions.empty() || !node.modifiers.empty() || !node.cte_map.map.empty())
    return nullptr;
  if (node.select_list[0]->GetExpressionType() != duckdb::ExpressionType::STAR) return nullptr;
  const auto& star = node.select_list[0]->Cast<duckdb::StarExpression>();
  if (!star.relation_name.empty() || !star.exclude_list.empty() || !star.replace_list.empty() ||
      !star.rename_list.empty() || star.columns || star.expr)
    return nullptr;
  if (!node.from_table || node.from_table->type != duckdb::TableReferenceType::BASE_TABLE) return nullptr;
  const auto& table = node.from_table->Cast<duckdb::BaseTableRef>();
  if (!table.catalog_name.empty() || !table.schema_name.empty() || !table.column_name_alias.empty() || table.sample)
    return nullptr;
  return &table;
}

bool has_where(const duckdb::SelectStatement& stmt) {
  return stmt.node->Cast<duckdb::SelectNode>().where_clause != nullptr;
}

// The name of a plain "SELECT * FROM name" (or "FROM name"), else nothing.
std::optional<std::string> select_all_name(const duckdb::SelectStatement& stmt) {
  const auto* table = every_column_of_one_table(stmt);
  if (!table || has_where(stmt)) return std::nullopt;
  return table->table_name;
}

Result<duckdb::unique_ptr<duckdb::SelectStatement>> parse_one_query(std::string_view sql) {
  duckdb::Parser parser;
  try {
    parser.ParseQuery(std::string(sql));
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  if (parser.statements.empty()) return Error("there is no statement to run");
  if (parser.statements.size() > 1)
    return Error::format("only one statement can be run at a time (found {})", parser.statements.size());
  auto& stmt = parser.statements[0];
  if (stmt->type != duckdb::StatementType::SELECT_STATEMENT)
    return Error::format("only queries can be run here, not {} statements", duckdb::StatementTypeToString(stmt->type));
  return duckdb::unique_ptr_cast<duckdb::SQLStatement, duckdb::SelectStatement>(std::move(stmt));
}

// CREATE TABLE <new> AS SELECT q.c0, ... FROM (<query>) q(c0, ...), storing what DuckDB cannot hold as text.
duckdb::unique_ptr<duckdb::CreateStatement> materialise(duckdb::unique_ptr<duckdb::SelectStatement> query,
                                                        const std::vector<duckdb::LogicalType>& types,
                                                        const std::string& table) {
  auto sub = duckdb::make_uniq<duckdb::SubqueryRef>(std::move(query), "q");
  auto outer = duckdb::make_uniq<duckdb::SelectNode>();
  for (std::size_t i = 0; i < types.size(); ++i) {
    sub->column_name_alias.push_back(detail::stored_name(i));
    duckdb::unique_ptr<duckdb::ParsedExpression> e =
        duckdb::make_uniq<duckdb::ColumnRefExpression>(detail::stored_name(i));
    if (types[i].id() == duckdb::LogicalTypeId::SQLNULL)
      e = duckdb::make_uniq<duckdb::CastExpression>(duckdb::LogicalType::INTEGER, std::move(e));
    else if (detail::needs_text_storage(types[i]))
      e = duckdb::make_uniq<duckdb::CastExpression>(duckdb::LogicalType::VARCHAR, std::move(e));
    e->alias = detail::stored_name(i);
    outer->select_list.push_back(std::move(e));
  }
  outer->from_table = std::move(sub);
  auto select = duckdb::make_uniq<duckdb::SelectStatement>();
  select->node = std::move(outer);
  auto info = duckdb::make_uniq<duckdb::CreateTableInfo>();
  info->schema = detail::FRAME_SCHEMA;
  info->table = table;
  info->query = std::move(select);
  auto create = duckdb::make_uniq<duckdb::CreateStatement>();
  create->info = std::move(info);
  return create;
}

// Result columns of the same name (a join of two tables with a column x) are told apart as x, x_1, x_2...:
// a frame's names are unique, compared byte for byte.
std::vector<std::string> unique_names(std::vector<std::string> names) {
  std::set<std::string> taken(names.begin(), names.end());
  std::set<std::string> seen;
  for (auto& name : names) {
    if (seen.insert(name).second) continue;
    std::string candidate;
    for (std::size_t n = 1;; ++n) {
      candidate = name + "_" + std::to_string(n);
      if (!taken.count(candidate)) break;
    }
    taken.insert(candidate);
    seen.insert(candidate);
    name = std::move(candidate);
  }
  return names;
}

// The engine keeps a datetime's zone only in microseconds: a result column that carries a column of a frame the
// statement reads, under its name and in its stored type, keeps that column's own datetime type. The datetime
// columns of the sources are gathered once, so that a wide result costs no pass over the sources per column.
class KeptTypes {
public:
  explicit KeptTypes(const std::vector<Frame>& sources) {
    for (const auto& frame : sources)
      for (const auto& column : frame.schema())
        if (column.dtype.id() == TypeId::Datetime) instants_.emplace(column.name, column.dtype);
  }

  DataType of(const std::string& name, const duckdb::LogicalType& stored) const {
    DataType engine_type = detail::from_duck(stored);
    std::optional<DataType> kept;
    auto [begin, end] = instants_.equal_range(name);
    for (auto it = begin; it != end; ++it) {
      const auto& t = it->second;
      if (detail::to_duck(t) != stored) continue;
      if (kept && *kept != t) return engine_type;  // two frames disagree: the engine's type
      kept = t;
    }
    return kept ? *kept : engine_type;
  }

private:
  std::unordered_multimap<std::string, DataType> instants_;
};

// From this many columns on, a filter of every column of one frame keeps the row ids of the rows it passes, not a
// copy of them: storing a table costs the engine about 0.1 ms a column, whatever its rows.
constexpr std::size_t SELECTION_COLUMNS = 128;

// Whether the frame's columns would come out of a stored result with the types they have.
bool types_survive_storing(const detail::FrameData& d) {
  for (const auto& column : d.columns) {
    const auto& t = column.dtype;
    if (t.id() == TypeId::Null || t.id() == TypeId::Datetime) continue;  // Null stays Null; datetimes are kept
    auto stored = detail::to_duck(t);
    if (detail::needs_text_storage(stored) || detail::from_duck(stored) != t) return false;
  }
  return true;
}

std::string name_not_among(const Schema& columns, std::string name) {
  std::set<std::string> taken;
  for (const auto& c : columns) taken.insert(c.name);
  while (taken.count(name)) name += "_";
  return name;
}

// A filter of every column of a wide frame, as the selection of the rows it passes; nothing when the filter does
// not run that way (its statement then runs as any other, which also gives its errors their usual words).
std::optional<Frame> filter_as_selection(const duckdb::SelectStatement& stmt, const duckdb::BaseTableRef& table,
                                         const Frame& frame) {
  if (frame.width() < SELECTION_COLUMNS) return std::nullopt;
  auto whole = detail::whole_table(frame);
  if (!whole.ok()) return std::nullopt;
  const auto& d = **whole;
  if (!types_survive_storing(d)) return std::nullopt;
  std::string row_id = name_not_among(d.columns, "velmor_row");
  auto query = duckdb::unique_ptr_cast<duckdb::SQLStatement, duckdb::SelectStatement>(stmt.Copy());
  auto& node = query->node->Cast<duckdb::SelectNode>();
  node.select_list.clear();
  node.select_list.push_back(duckdb::make_uniq<duckdb::ColumnRefExpression>(row_id));
  node.from_table = frame_subquery(d, table.alias.empty() ? table.table_name : table.alias, row_id);
  auto result = detail::connection().Query(std::move(query));
  if (result->HasError()) return std::nullopt;
  std::vector<std::uint64_t> rows;
  rows.reserve(result->RowCount());
  for (auto& chunk : result->Collection().Chunks()) {
    const auto* ids = duckdb::FlatVector::GetData<std::int64_t>(chunk.data[0]);
    for (duckdb::idx_t i = 0; i < chunk.size(); ++i) rows.push_back(static_cast<std::uint64_t>(ids[i]));
  }
  // A filter keeps the order of its rows.
  if (!std::is_sorted(rows.begin(), rows.end())) std::sort(rows.begin(), rows.end());
  if (rows.size() == frame.height()) return frame;  // frames never change
  return detail::select_rows(d, std::move(rows));
}

}  // namespace

namespace detail {
void install_replacement_scan(duckdb::DBConfig& config) { config.replacement_scans.emplace_back(resolve_name); }
}  // namespace detail

void SqlContext::register_frame(std::string name, Frame frame) {
  tables_.insert_or_assign(std::move(name), std::move(frame));
}

void SqlContext::unregister(std::string_view name) {
  auto it = tables_.find(name);
  if (it != tables_.end()) tables_.erase(it);
}

std::optional<Frame> SqlContext::find(std::string_view name) const {
  auto it = tables_.find(name);
  if (it == tables_.end()) return std::nullopt;
  return it->second;
}

namespace {

// The statement's result as a frame; `unstored` gathers the selections it reads whose rows need a table first.
Result<Frame> store_query(const SqlContext& context, const duckdb::SelectStatement& statement,
                          std::vector<Frame>& unstored) {
  std::vector<Frame> referenced;
  ActiveContext active(&context, referenced, unstored);
  try {
    if (const auto* table = every_column_of_one_table(statement)) {
      if (auto frame = context.find(table->table_name))
        if (auto selected = filter_as_selection(statement, *table, *frame)) return *selected;
      if (!unstored.empty()) return Error("the statement reads rows that are not stored yet");
    }
    auto& con = detail::connection();
    auto stmt = duckdb::unique_ptr_cast<duckdb::SQLStatement, duckdb::SelectStatement>(statement.Copy());
    auto prepared = con.Prepare(stmt->Copy());
    if (prepared->HasError()) return detail::error_of(prepared->error);
    auto names = unique_names(prepared->GetNames());
    auto types = prepared->GetTypes();
    std::string table = detail::new_table_name();
    auto result = con.Query(materialise(std::move(stmt), types, table));
    if (result->HasError()) return detail::error_of(result->GetErrorObject());
    auto height = static_cast<std::size_t>(result->GetValue(0, 0).GetValue<std::int64_t>());
    Schema columns;
    std::vector<std::string> stored;
    const auto& bound_names = prepared->GetNames();
    KeptTypes kept(referenced);
    for (std::size_t i = 0; i < names.size(); ++i) {
      columns.push_back({names[i], detail::needs_text_storage(types[i]) ? DataType(TypeId::String)
                                                                        : kept.of(bound_names[i], types[i])});
      stored.push_back(detail::stored_name(i));
    }
    return detail::adopt_table(std::move(table), std::move(columns), std::move(stored), height);
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
}

}  // namespace

Result<Frame> SqlContext::query(std::string_view sql) const {
  release_dropped_tables();
  auto parsed = parse_one_query(sql);
  if (!parsed.ok()) return std::move(parsed).error();
  auto stmt = std::move(*parsed);
  if (auto name = select_all_name(*stmt)) {
    if (auto frame = find(*name)) return *frame;
  }
  for (;;) {
    std::vector<Frame> unstored;
    auto stored = store_query(*this, *stmt, unstored);
    if (stored.ok() || unstored.empty()) return stored;
    for (const auto& frame : unstored) VELMOR_TRY(detail::whole_table(frame));
  }
}

}  // namespace velmor::engine
