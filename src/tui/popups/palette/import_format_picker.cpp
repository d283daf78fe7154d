/*
 * One constexpr table drives the format picker: its row order is the order of the entries, and the
 * labels and the actions are both taken from it in a single pass. The finished list is wrapped in
 * a ChoicePicker, which does the key handling.
 */
#include "tui/popups/palette/import_format_picker.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

// The table's size is fixed by import_format_count: a row too many does not compile, while a row
// too few leaves a slot with an empty name.
struct FormatEntry {
  std::string_view name;
  char32_t glyph;
  ActionId action;
};

// clang-format off
constexpr std::array<FormatEntry, import_format_count> formats = {{
    {"Csv", 0xF0CE, ActionId::ImportCsv},
    {"Tsv", 0xF0CE, ActionId::ImportTsv},
    {"Parquet", 0xF1C0, ActionId::ImportParquet},
    {"Jsonl", 0xE60B, ActionId::ImportJsonl},
    {"Json", 0xE60B, ActionId::ImportJson},
    {"Arrow", 0xF1C0, ActionId::ImportArrow},
    {"Avro", 0xF1C0, ActionId::ImportAvro},
    {"Fwf", 0xF0F6, ActionId::ImportFwf},
    {"Sqlite", 0xF1C0, ActionId::ImportSqlite},
    {"Excel", 0xF1C3, ActionId::ImportExcel},
    {"Logfmt", 0xF0F6, ActionId::ImportLogfmt},
    {"Html", 0xF121, ActionId::ImportHtml},
    {"Markdown", 0xEB1D, ActionId::ImportMarkdown},
}};
// clang-format on

constexpr char32_t format_title_glyph = 0xF016;

}  // namespace

std::string import_format_label(std::size_t position) {
  if (position >= formats.size()) return {};
  return icon_label(formats[position].glyph, formats[position].name);
}

SearchPicker<ActionId> import_format_items() {
  std::vector<ActionId> actions;
  std::vector<std::string> labels;
  // Both vectors grow in step, so index 3 is ImportJsonl in one and the Jsonl label in the other.
  for (std::size_t i = 0; i < formats.size(); ++i) {
    actions.push_back(formats[i].action);
    labels.push_back(import_format_label(i));
  }
  return SearchPicker<ActionId>(std::move(actions), std::move(labels), icon_title(format_title_glyph, "Format"), 0);
}

ChoicePicker import_format_picker() { return ChoicePicker(import_format_items(), ActionId::ClosePopup); }

}  // namespace velmor
