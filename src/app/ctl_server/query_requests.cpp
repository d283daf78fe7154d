// The requests that run SQL: a query that opens a tab, and the filter, column selection and order that push a
// view on the current tab.

#include <fmt/format.h>

#include "actions/action_queue.hpp"
#include "app/ctl_server/handlers.hpp"
#include "misc/sql/catalogue.hpp"
#include "tui/popups/clause_input/clause.hpp"

namespace velmor::ctl_server {
namespace {

ctl::TableShape shape_of(const engine::Frame& frame) { return {frame.height(), frame.width()}; }

// Works like the clause inputs of a tab: the text must stay inside its clause of the fixed statement, so a
// filter stays a filter of the current view.
Result<engine::Frame> run_clause(const TabsState& state, ClauseKind kind, std::string_view text) {
  if (!current_view_of(state)) return Error(std::string(no_tab_text));
  std::string statement = clause_statement(kind, text);
  VELMOR_TRY(check_clause_statement(kind, statement));
  return query_current_view(state, statement);
}

ctl::Outcome<ctl::TableShape> apply_clause_request(const TabsState& state, ClauseKind kind, const std::string& text,
                                                   std::string_view failure_head) {
  auto result = run_clause(state, kind, text);
  if (!result.ok())
    return ctl::Failure{fmt::format("{} '{}' failed: {}", failure_head, text, result.error().message())};
  ctl::TableShape shape = shape_of(*result);
  post_action(AppAction::push_view(std::move(*result), StepDescription{clause_template(kind).step, text}));
  post_action(AppAction::show_status(clause_status(kind, text)));
  return shape;
}

}  // namespace

Result<engine::Frame> query_current_view(const TabsState& state, std::string_view sql) {
  const TableView* view = current_view_of(state);
  if (!view) return Error(std::string(no_tab_text));
  sql::CatalogueGuard catalogue = sql::lock_catalogue();
  return catalogue->run_query(sql, view->frame);
}

// `_` is the view on screen, as in the query popup; without a tab it names nothing rather than a view that has
// gone.
ctl::Outcome<ctl::TableShape> run_sql(const TabsState& state, const std::string& query) {
  const TableView* view = current_view_of(state);
  sql::CatalogueGuard catalogue = sql::lock_catalogue();
  if (!view) catalogue->unregister_table("_");
  auto result = catalogue->run_query(query, view ? std::optional(view->frame) : std::nullopt);
  if (!result.ok()) return ctl::Failure{fmt::format("Query {} failed: {}", query, result.error().message())};
  ctl::TableShape shape = shape_of(*result);
  post_action(AppAction::open_query_tab(query, std::move(*result)));
  return shape;
}

ctl::Outcome<ctl::TableShape> filter_view(const TabsState& state, const std::string& filter) {
  return apply_clause_request(state, ClauseKind::Filter, filter, "Filter");
}

ctl::Outcome<ctl::TableShape> select_columns(const TabsState& state, const std::string& columns) {
  return apply_clause_request(state, ClauseKind::Select, columns, "Column selection");
}

ctl::Outcome<ctl::TableShape> order_view(const TabsState& state, const std::string& order_by) {
  return apply_clause_request(state, ClauseKind::Order, order_by, "Ordering by");
}

}  // namespace velmor::ctl_server
