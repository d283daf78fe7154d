/*
 * Reads the table names from the catalogue, then turns each name into a tab by querying the whole
 * table, in the order given.
 */
#include "app/startup_tabs.hpp"

#include "misc/sql/catalogue.hpp"

namespace velmor {

std::vector<std::string> registered_table_names() {
  auto catalogue = sql::lock_catalogue();
  std::vector<std::string> names;
  for (const auto& entry : catalogue->tables()) names.push_back(entry.first);
  return names;
}

Result<std::vector<Tab>> open_initial_tabs(const std::vector<std::string>& names) {
  std::vector<Tab> tabs;
  for (const auto& name : names) {
    Result<engine::Frame> frame = [&] {
      // The lock covers just this query; it is released before new_tab runs and before the next
      // name.
      auto catalogue = sql::lock_catalogue();
      return catalogue->run_query(select_all_statement(name));
    }();
    if (!frame.ok()) return std::move(frame).error();
    tabs.push_back(new_tab(std::move(*frame), StepDescription{StepKind::Table, name}));
  }
  return tabs;
}

}  // namespace velmor
