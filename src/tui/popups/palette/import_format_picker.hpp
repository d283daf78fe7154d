#pragma once
// The choice of an input format for an import: a search picker titled "Format" over the 13 formats; Enter closes
// it and posts the format's import action, which opens that format's wizard.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "actions/app_action.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

// In the order of the picker's rows.
enum class ImportFormat : std::uint8_t {
  Csv,
  Tsv,
  Parquet,
  Jsonl,
  Json,
  Arrow,
  Avro,
  Fwf,
  Sqlite,
  Excel,
  Logfmt,
  Html,
  Markdown
};

inline constexpr std::size_t import_format_count = 13;

std::string_view import_format_name(ImportFormat format);
ActionId import_format_action(ImportFormat format);

// The picker label of the format at `position` (0 to 12, in the picker's order): the name alone, or with Nerd Font
// icons on a space, the format's icon text, a space and the name. An out-of-range position gives "".
std::string import_format_label(std::size_t position);

// Every format in order, Csv selected, an empty query, the title "Format" (with its icon when icons are on).
SearchPicker<ImportFormat> import_format_items();

class ImportFormatPicker : public Component {
 public:
  ImportFormatPicker() : picker_(import_format_items()) {}

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override { picker_.render(area, frame, inactive); }
  bool handle(const kit::KeyEvent& key) override;

  SearchPicker<ImportFormat>& picker() { return picker_; }

 private:
  SearchPicker<ImportFormat> picker_;
};

}  // namespace velmor
