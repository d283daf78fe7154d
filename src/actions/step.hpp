#pragma once
// The step that produced a view: its kind and its text (a table name, a query, a clause...).

#include <string>
#include <string_view>

namespace velmor {

enum class StepKind { Table, Query, Filter, Order, Select, Cast, Search, FuzzySearch };

struct StepDescription {
  StepKind kind = StepKind::Table;
  std::string text;
  bool operator==(const StepDescription&) const = default;
};

// "Table", "Query", ..., "Fuzzy Search".
std::string_view step_kind_label(StepKind kind);

}  // namespace velmor
