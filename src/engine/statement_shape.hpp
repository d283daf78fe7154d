#pragma once
// The outline of an SQL text as the parser sees it, without running it: how many statements it holds and, for one
// SELECT, which clauses it has. Callers that wrap typed text into a fixed statement use it to tell whether the text
// stayed inside its clause.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor::engine {

struct StatementShape {
  std::size_t statements = 0;
  // The rest describes the one statement when there is exactly one.
  bool query = false;          // a SELECT statement
  bool set_operation = false;  // UNION, INTERSECT or EXCEPT at the top
  bool with_clause = false;    // common table expressions at the top
  bool select_star = false;    // the select list is exactly a plain *
  // The FROM clause when it is exactly one table name, without catalogue, schema, alias or sample.
  std::optional<std::string> from_table;
  bool where = false;
  bool group_by = false;  // GROUP BY, GROUP BY ALL or grouping sets
  bool having = false;
  bool qualify = false;
  bool sample = false;
  bool distinct = false;
  std::size_t order_by = 0;  // ORDER BY clauses at the top
  bool limit = false;        // LIMIT or OFFSET
  bool operator==(const StatementShape&) const = default;
};

// Parses the text; a text the parser refuses gives its message.
Result<StatementShape> statement_shape(std::string_view sql);

}  // namespace velmor::engine
