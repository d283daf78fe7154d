#pragma once
// The tabs the viewer starts with: one per registered table, in catalogue order.

#include <string>
#include <vector>

#include "tui/tabs.hpp"
#include "util/error.hpp"

namespace velmor {

// The names of every registered table, in catalogue order.
std::vector<std::string> registered_table_names();

// One tab per name, its base view the whole table (step Table with the name); the first error stops it.
Result<std::vector<Tab>> open_initial_tabs(const std::vector<std::string>& names);

}  // namespace velmor
