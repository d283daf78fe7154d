/*
 * Maps the kind of a step to the label shown for it.
 */
#include "actions/step.hpp"

namespace velmor {

std::string_view step_kind_label(StepKind kind) {
  switch (kind) {
    case StepKind::Table: return "Table";
    case StepKind::Query: return "Query";
    case StepKind::Filter: return "Filter";
    case StepKind::Order: return "Order";
    case StepKind::Select: return "Select";
    case StepKind::Cast: return "Cast";
    case StepKind::Search: return "Search";
    case StepKind::FuzzySearch: return "Fuzzy Search";
  }
  // Reached only by a value outside the enumerators; without a default case, compilers can warn
  // about a new kind that lacks a label.
  return "Table";
}

}  // namespace velmor
