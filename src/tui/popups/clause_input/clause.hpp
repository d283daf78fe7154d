#pragma once
// A clause typed by the user and the statement built around it. The statement must keep the shape of its
// template: the typed text can neither end the statement, start another one, nor add clauses or tables outside
// its own place, so a filter stays a filter of the current view.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "actions/step.hpp"
#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor {

enum class ClauseKind : std::uint8_t { Select, Filter, Order };

struct ClauseTemplate {
  std::string_view title;           // "Select", "Filter", "Order"
  std::string_view prefix;          // what completion reads before the typed text
  std::string_view statement_head;  // the statement up to the typed text
  std::string_view statement_tail;  // the statement after it
  StepKind step;
  std::string_view status_head;  // the status message up to the typed text
  std::string_view status_tail;
};

const ClauseTemplate& clause_template(ClauseKind kind);

// "SELECT {} FROM _", "SELECT * FROM _ where {}" or "SELECT * FROM _ ORDER BY {}" with the text as it is.
std::string clause_statement(ClauseKind kind, std::string_view text);

// "Column selection '{}' occurred", "Filter '{}' applied" or "Data frame ordered by '{}'".
std::string clause_status(ClauseKind kind, std::string_view text);

// Whether the statement built from the text has the shape of the kind's template; a text the parser refuses gives
// the parser's message.
Status check_clause_statement(ClauseKind kind, std::string_view statement);

// Checks the statement, runs it under the catalogue lock with `frame` as `_`, and posts the outcome once the lock
// is released: CloseTabModal, then PushView with the step and ShowStatus, or ShowError with the failure's text.
void apply_clause(ClauseKind kind, std::string_view text, const engine::Frame& frame);

}  // namespace velmor
