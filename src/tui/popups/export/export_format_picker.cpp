/*
 * Keeps what differs between the export formats in one table and answers every question about a
 * format by looking up its row. The enum value is the row index, and the picker's rows are built
 * from the same table in the same order, so the picker and the lookups cannot disagree.
 */
#include "tui/popups/export/export_format_picker.hpp"

#include <array>
#include <vector>

#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

// Rows must stand in the order of ExportFormat. A missing row would still compile and leave the
// last one zero-filled.
struct FormatEntry {
  std::string_view label;
  char32_t glyph;
  ActionId action;
  std::string_view message_name;
};

// clang-format off
constexpr std::array<FormatEntry, export_format_count> formats = {{
    {"Csv", 0xF0CE, ActionId::ExportCsv, "CSV"},
    {"Tsv", 0xF0CE, ActionId::ExportTsv, "TSV"},
    {"Parquet", 0xF1C0, ActionId::ExportParquet, "Parquet"},
    {"Json", 0xE60B, ActionId::ExportJson, "JSON"},
    {"JsonL", 0xE60B, ActionId::ExportJsonl, "JSON Line"},
    {"Markdown", 0xEB1D, ActionId::ExportMarkdown, "Markdown"},
    {"Arrow", 0xF1C0, ActionId::ExportArrow, "Arrow"},
    {"Avro", 0xF1C0, ActionId::ExportAvro, "Avro"},
}};
// clang-format on

constexpr char32_t format_title_glyph = 0xF016;

// There is no range check, so the value must be a real enumerator: JsonLines is 4 and finds the
// fifth row, "JsonL".
const FormatEntry& entry(ExportFormat format) { return formats[static_cast<std::size_t>(format)]; }

}  // namespace

std::string export_format_label(ExportFormat format) { return icon_label(entry(format).glyph, entry(format).label); }

ActionId export_format_action(ExportFormat format) { return entry(format).action; }

std::string_view export_format_message_name(ExportFormat format) { return entry(format).message_name; }

SearchPicker<ActionId> export_format_items() {
  // Both lists are filled in step, as a label and its action are matched by position.
  std::vector<ActionId> actions;
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    actions.push_back(formats[i].action);
    labels.push_back(export_format_label(static_cast<ExportFormat>(i)));
  }
  return SearchPicker<ActionId>(std::move(actions), std::move(labels), icon_title(format_title_glyph, "Format"), 0);
}

ChoicePicker export_format_picker() { return ChoicePicker(export_format_items(), ActionId::CloseTabModal); }

}  // namespace velmor
