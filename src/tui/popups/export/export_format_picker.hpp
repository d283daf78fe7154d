#pragma once
// The first step of every export: a search picker titled "Format" over the eight output formats, in the tab's
// modal slot. Enter closes it and posts the chosen format's action, which opens that format's wizard.

#include <cstdint>
#include <string>
#include <string_view>

#include "actions/app_action.hpp"
#include "tui/popups/pickers/choice_picker.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

// In the order of the picker's rows.
enum class ExportFormat : std::uint8_t { Csv, Tsv, Parquet, Json, JsonLines, Markdown, Arrow, Avro };

inline constexpr std::size_t export_format_count = 8;

// The picker label: "Csv", "Tsv", "Parquet", "Json", "JsonL", "Markdown", "Arrow", "Avro"; with Nerd Font icons on
// (read at every call) a space, the format's icon text, a space and the label.
std::string export_format_label(ExportFormat format);
// ExportCsv ... ExportAvro.
ActionId export_format_action(ExportFormat format);
// The name in the wizard's messages: "CSV", "TSV", "Parquet", "JSON", "JSON Line", "Markdown", "Arrow", "Avro".
std::string_view export_format_message_name(ExportFormat format);

// Every format's action in order, Csv selected, an empty query, titled "Format" (with its icon when icons are on).
SearchPicker<ActionId> export_format_items();

// The tab modal: the items above, closed by CloseTabModal.
ChoicePicker export_format_picker();

}  // namespace velmor
