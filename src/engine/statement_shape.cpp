/*
 * Parses an SQL text with DuckDB's parser and records its outline in a StatementShape, without
 * running it, so a table it names need not exist. statement_shape is the entry: it counts the
 * statements and goes on when there is exactly one and it is a SELECT. Modifiers and common table
 * expressions are read from whatever node is at the top, the select list, FROM and filters from a
 * plain SELECT node alone.
 */
#include "engine/statement_shape.hpp"

#include "duckdb/parser/expression/star_expression.hpp"
#include "duckdb/parser/parser.hpp"
#include "duckdb/parser/query_node/select_node.hpp"
#include "duckdb/parser/statement/select_statement.hpp"
#include "duckdb/parser/tableref/basetableref.hpp"
#include "engine/duck.hpp"

namespace velmor::engine {
namespace {

bool plain_star(const duckdb::SelectNode& node) {
  if (node.select_list.size() != 1 || node.select_list[0]->GetExpressionType() != duckdb::ExpressionType::STAR)
    return false;
  const auto& star = node.select_list[0]->Cast<duckdb::StarExpression>();
  // SELECT * passes. SELECT t.*, a star with EXCLUDE, REPLACE or RENAME, and COLUMNS(...) do not.
  return star.relation_name.empty() && star.exclude_list.empty() && star.replace_list.empty() &&
         star.rename_list.empty() && !star.columns && !star.expr;
}

// FROM t gives t; a join, a subquery, FROM s.t or FROM t AS x gives nothing.
std::optional<std::string> single_table(const duckdb::SelectNode& node) {
  if (!node.from_table || node.from_table->type != duckdb::TableReferenceType::BASE_TABLE) return std::nullopt;
  const auto& table = node.from_table->Cast<duckdb::BaseTableRef>();
  if (!table.catalog_name.empty() || !table.schema_name.empty() || !table.alias.empty() ||
      !table.column_name_alias.empty() || table.sample || table.at_clause)
    return std::nullopt;
  return table.table_name;
}

void describe_modifiers(const duckdb::QueryNode& node, StatementShape& shape) {
  for (const auto& modifier : node.modifiers) {
    switch (modifier->type) {
      case duckdb::ResultModifierType::ORDER_MODIFIER: ++shape.order_by; break;
      case duckdb::ResultModifierType::DISTINCT_MODIFIER: shape.distinct = true; break;
      case duckdb::ResultModifierType::LIMIT_MODIFIER:
      case duckdb::ResultModifierType::LIMIT_PERCENT_MODIFIER: shape.limit = true; break;
    }
  }
}

void describe_select(const duckdb::SelectNode& node, StatementShape& shape) {
  shape.select_star = plain_star(node);
  shape.from_table = single_table(node);
  shape.where = node.where_clause != nullptr;
  // GROUP BY ALL leaves no group expressions in the node and shows in aggregate_handling instead.
  shape.group_by = !node.groups.group_expressions.empty() || !node.groups.grouping_sets.empty() ||
                   node.aggregate_handling != duckdb::AggregateHandling::STANDARD_HANDLING;
  shape.having = node.having != nullptr;
  shape.qualify = node.qualify != nullptr;
  shape.sample = node.sample != nullptr;
}

}  // namespace

Result<StatementShape> statement_shape(std::string_view sql) {
  duckdb::Parser parser;
  try {
    parser.ParseQuery(std::string(sql));
  } catch (const std::exception& e) {
    return detail::error_of(e);
  }
  StatementShape shape;
  shape.statements = parser.statements.size();
  // Two statements, or one that is not a SELECT, return with the count alone; the other fields
  // keep their defaults.
  if (shape.statements != 1 || parser.statements[0]->type != duckdb::StatementType::SELECT_STATEMENT) return shape;
  shape.query = true;
  const duckdb::QueryNode& node = *parser.statements[0]->Cast<duckdb::SelectStatement>().node;
  shape.with_clause = !node.cte_map.map.empty();
  describe_modifiers(node, shape);
  // For a UNION the clauses inside its branches are not looked at.
  if (node.type == duckdb::QueryNodeType::SELECT_NODE)
    describe_select(node.Cast<duckdb::SelectNode>(), shape);
  else
    shape.set_operation = true;
  return shape;
}

}  // namespace velmor::engine
