/*
 * Copies table and column names out of the shared catalogue, so that completion can work on them
 * without holding its lock. The full catalogue copy feeds the merged column list, which
 * completion_setup joins with the prefix, the frame's own columns and the history.
 */
#include "tui/popups/sql_input/completion_catalogue.hpp"

namespace velmor {
namespace {

sql_completion::CompletionCatalogue copy_catalogue(const sql::Catalogue& catalogue) {
  sql_completion::CompletionCatalogue out;
  out.tables.reserve(catalogue.tables().size());
  for (const auto& [name, info] : catalogue.tables()) {
    sql_completion::CompletionTable table{name, {}};
    table.columns.reserve(info.schema.size());
    for (const auto& column : info.schema) table.columns.push_back(column.first);
    out.tables.push_back(std::move(table));
  }
  return out;
}

}  // namespace

sql_completion::CompletionCatalogue read_completion_catalogue() {
  // The guard lives until the copy is complete, so the returned value refers to nothing that needs
  // the lock.
  sql::CatalogueGuard guard = sql::lock_catalogue();
  return copy_catalogue(*guard);
}

std::vector<std::string> build_completion_catalogue(const std::optional<engine::Frame>& frame) {
  std::optional<std::vector<std::string>> frame_columns;
  if (frame) frame_columns = frame->column_names();
  // A null pointer stands for no frame; the list then comes from the registered tables alone.
  return sql_completion::build_column_list(frame_columns ? &*frame_columns : nullptr, read_completion_catalogue());
}

sql_completion::CompletionSetup completion_setup(std::string prefix, const std::optional<engine::Frame>& frame,
                                                 std::vector<std::string> history) {
  sql_completion::CompletionSetup setup;
  setup.prefix = std::move(prefix);
  setup.column_list = build_completion_catalogue(frame);
  if (frame) setup.frame_columns = frame->column_names();
  setup.history = std::move(history);
  return setup;
}

const sql::TableInfo* find_table_info(const sql::Catalogue& catalogue, std::string_view name) {
  return catalogue.tables().find(name);
}

}  // namespace velmor
