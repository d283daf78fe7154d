/*
 * Builds a full SELECT around a typed clause, checks that it still has its template's shape, runs
 * it on the current view and posts the outcome. The template table supplies the fixed text on both
 * sides of the typed part, for the statement as well as the status message. The check works on the
 * parsed shape of the finished statement, not on the typed text, and must come before the query is
 * run.
 */
#include "tui/popups/clause_input/clause.hpp"

#include <array>

#include "actions/action_queue.hpp"
#include "engine/statement_shape.hpp"
#include "misc/sql/catalogue.hpp"

namespace velmor {
namespace {

// clang-format off
constexpr std::array<ClauseTemplate, 3> templates = {{
    {"Select", "SELECT ", "SELECT ", " FROM _", StepKind::Select, "Column selection '", "' occurred"},
    {"Filter", "SELECT * FROM _ WHERE ", "SELECT * FROM _ where ", "", StepKind::Filter, "Filter '", "' applied"},
    {"Order", "SELECT * FROM _ ORDER BY ", "SELECT * FROM _ ORDER BY ", "", StepKind::Order,
     "Data frame ordered by '", "'"},
}};
// clang-format on

std::string_view clause_rule(ClauseKind kind) {
  // Each sentence is the first half of an error; `check_clause_statement` adds what went wrong
  // after a semicolon.
  switch (kind) {
    case ClauseKind::Select: return "A column selection must be a list of columns of the current view";
    case ClauseKind::Filter: return "A filter must be one condition on the rows of the current view";
    case ClauseKind::Order: return "An order must be a list of ordering terms of the current view";
  }
  return {};
}

// The clauses only the kind itself may have; everything else of a SELECT over `_` is outside every clause input.
bool own_clauses_only(ClauseKind kind, const engine::StatementShape& s) {
  // Select does not test for a star or for DISTINCT, so both are allowed there. The other two
  // kinds need the template's star and refuse DISTINCT.
  switch (kind) {
    case ClauseKind::Select: return !s.where && s.order_by == 0;
    case ClauseKind::Filter: return s.select_star && s.where && !s.distinct && s.order_by == 0;
    case ClauseKind::Order: return s.select_star && !s.where && !s.distinct && s.order_by == 1;
  }
  return false;
}

// The clauses named here are refused for every kind. A filter text of "a > 1 LIMIT 5" parses well,
// but sets the limit and so fails.
bool keeps_shape(ClauseKind kind, const engine::StatementShape& s) {
  return s.query && !s.set_operation && !s.with_clause && s.from_table == "_" && !s.group_by && !s.having &&
         !s.qualify && !s.sample && !s.limit && own_clauses_only(kind, s);
}

}  // namespace

// The enum value is the index, so the table must keep the order of `ClauseKind`.
const ClauseTemplate& clause_template(ClauseKind kind) { return templates[static_cast<std::size_t>(kind)]; }

// The text goes in without quoting or trimming: "a, b" for Select becomes "SELECT a, b FROM _".
std::string clause_statement(ClauseKind kind, std::string_view text) {
  const ClauseTemplate& t = clause_template(kind);
  std::string out;
  out.reserve(t.statement_head.size() + text.size() + t.statement_tail.size());
  out.append(t.statement_head).append(text).append(t.statement_tail);
  return out;
}

std::string clause_status(ClauseKind kind, std::string_view text) {
  const ClauseTemplate& t = clause_template(kind);
  return std::string(t.status_head).append(text).append(t.status_tail);
}

Status check_clause_statement(ClauseKind kind, std::string_view statement) {
  Result<engine::StatementShape> shape = engine::statement_shape(statement);
  // A parse failure is passed on as it is, and the shape is read only after this.
  if (!shape.ok()) return std::move(shape).error();
  // Counted before the shape is compared: "a > 1; SELECT 2" makes two statements and gets this
  // message.
  if (shape->statements != 1)
    return Error::format("{}; it cannot end the statement or start another one", clause_rule(kind));
  if (!keeps_shape(kind, *shape))
    return Error::format("{}; it cannot add clauses or tables to the statement", clause_rule(kind));
  return ok_status();
}

void apply_clause(ClauseKind kind, std::string_view text, const engine::Frame& frame) {
  // Declared outside the block so that the result outlives the catalogue lock; it is filled
  // inside, and the actions are posted after the lock is released.
  std::optional<Result<engine::Frame>> result;
  {
    sql::CatalogueGuard catalogue = sql::lock_catalogue();
    std::string statement = clause_statement(kind, text);
    Status checked = check_clause_statement(kind, statement);
    // The query runs only if the check passed; otherwise the check's error takes the place of the
    // query's result, and both kinds of failure share one path below.
    result.emplace(checked.ok() ? catalogue->run_query(statement, frame) : Result<engine::Frame>(checked.error()));
  }
  // Posted first and for either outcome, so the typed text is not kept open after an error.
  post_action(AppAction::plain(ActionId::CloseTabModal));
  if (!result->ok()) {
    post_action(AppAction::show_error(result->error().message()));
    return;
  }
  post_action(
      AppAction::push_view(std::move(**result), StepDescription{clause_template(kind).step, std::string(text)}));
  post_action(AppAction::show_status(clause_status(kind, text)));
}

}  // namespace velmor
