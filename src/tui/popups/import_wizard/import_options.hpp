#pragma once
// The option steps of the CSV and fixed-width import wizards, and the fixed reader of the TSV wizard.

#include <cstdint>
#include <memory>

#include "readers/reader.hpp"
#include "readers/source.hpp"
#include "tui/popups/import_wizard/import_steps.hpp"
#include "tui/popups/pickers/list_picker.hpp"

namespace velmor {

enum class YesNo : std::uint8_t { Yes = 0, No = 1 };

// "Yes" and "No" with their icons when Nerd Font icons are on, Yes selected, untitled.
ListPicker<YesNo> new_yes_no_list();

// CSV: HasHeader, Separator, Quote, then the load with the source carried along.
std::unique_ptr<ImportStep> csv_option_steps(readers::Source source);
// Fixed width: Widths, HasHeader, SeparatorLength, FlexibleWidth, then the load.
std::unique_ptr<ImportStep> fwf_option_steps(readers::Source source);
// TSV asks nothing: tab separated, double-quote quoting, the first line is data.
readers::CsvToDataFrame tsv_reader();

}  // namespace velmor
