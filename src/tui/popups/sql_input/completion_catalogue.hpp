#pragma once
// What SQL completion reads of the process-wide catalogue. Each call takes the catalogue lock for its own reading
// and releases it before it returns, so none may be made while the caller holds the lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "misc/sql/catalogue.hpp"
#include "sql_completion/extraction.hpp"
#include "sql_completion/suggestion.hpp"

namespace velmor {

// The distinct column names an input completes from: the frame's columns (when given), then the columns of every
// registered table in catalogue order; the first occurrence of a name stays.
std::vector<std::string> build_completion_catalogue(const std::optional<engine::Frame>& frame);

// A copy of the registered tables' names and columns, for the contexts that need them.
sql_completion::CompletionCatalogue read_completion_catalogue();

// The completion sources of an input over `frame` (none without a view).
sql_completion::CompletionSetup completion_setup(std::string prefix, const std::optional<engine::Frame>& frame,
                                                 std::vector<std::string> history = {});

// The table registered under exactly `name` (bytes compared), or null. The caller holds the catalogue lock.
const sql::TableInfo* find_table_info(const sql::Catalogue& catalogue, std::string_view name);

}  // namespace velmor
