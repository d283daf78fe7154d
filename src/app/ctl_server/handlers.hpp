#pragma once
// The handlers of the request server, one per request kind, and the helpers they share. Each answers with the
// reply's payload; the dispatcher adds the process id.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/types.hpp"
#include "engine/frame.hpp"
#include "readers/reader.hpp"
#include "tui/tabs.hpp"
#include "util/error.hpp"

namespace velmor::ctl_server {

inline constexpr std::string_view no_tab_text = "no tab is open";

// The selected tab's current view; none when the selected index is not below the number of tabs.
const TableView* current_view_of(const TabsState& state);

// Runs `sql` under the catalogue lock with a copy of the current view's frame bound to `_`; fails with "no tab
// is open" without a current view.
Result<engine::Frame> query_current_view(const TabsState& state, std::string_view sql);

std::vector<ctl::TabInfo> tab_infos(const TabsState& state);
std::optional<std::uint64_t> row_to_select(const TabsState& state, std::uint64_t row);
ctl::Outcome<ctl::RowsPage> rows_page(const TabsState& state, std::optional<std::uint64_t> offset,
                                      std::optional<std::uint64_t> count);

ctl::Outcome<ctl::TableShape> run_sql(const TabsState& state, const std::string& query);
ctl::Outcome<ctl::TableShape> filter_view(const TabsState& state, const std::string& filter);
ctl::Outcome<ctl::TableShape> select_columns(const TabsState& state, const std::string& columns);
ctl::Outcome<ctl::TableShape> order_view(const TabsState& state, const std::string& order_by);

ctl::Outcome<std::vector<std::string>> import_tables(const ctl::ImportSpec& spec);
ctl::Outcome<std::string> export_view(const TabsState& state, const ctl::ExportSpec& spec);

// The reader a remote import runs; fails when the fixed-width widths text does not parse.
Result<readers::ReaderConfig> reader_config(const ctl::ImportSpec& spec);

// One step of the fixed-width widths parser: the next width from `text` at `pos` (pieces split at ",", trimmed,
// empty ones skipped), none at the end, or the error of the first piece that is no unsigned 64-bit number.
Result<std::optional<std::uint64_t>> next_fwf_width(std::string_view text, std::size_t& pos);
Result<std::vector<std::size_t>> parse_fwf_widths(std::string_view text);

// Reads the source as a file and registers every table it holds; the names registered, in order.
Result<std::vector<std::string>> import_with(const readers::ReaderConfig& reader, const std::string& source);
Result<std::vector<std::string>> import_sqlite_for_ctl(const readers::SqliteToDataFrames& reader,
                                                       const std::string& source);

// "Import failed: " and the error in its alternate form.
std::string import_failed_message(const Error& error);

}  // namespace velmor::ctl_server
