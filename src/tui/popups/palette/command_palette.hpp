#pragma once
// The application's menu: a search picker over 23 fixed commands. Enter closes it and posts the command's action
// (the two toggles flip their setting and save the configuration instead); the queries "f ", "s ", "o " and
// "q " act at once.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "actions/app_action.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/pickers/search_picker.hpp"

namespace velmor {

// In the order of the palette's rows.
enum class PaletteCommand : std::uint8_t {
  About,
  Cast,
  Edit,
  Export,
  Filter,
  FloatingPointPrecision,
  FuzzySearch,
  Histogram,
  Import,
  Info,
  Order,
  Query,
  Quit,
  Register,
  ReloadConfig,
  ScatterPlot,
  Search,
  Schema,
  Select,
  Sort,
  ThemeSelector,
  ToggleNerdFont,
  ToggleRowNumbers,
};

inline constexpr std::size_t palette_command_count = 23;

std::string_view palette_command_name(PaletteCommand command);
// The action Enter posts; none for the two toggles.
std::optional<ActionId> palette_command_action(PaletteCommand command);

// The action a query of exactly two characters triggers without Enter: "q " query, "s " select, "o " order,
// "f " filter.
std::optional<ActionId> palette_quick_action(std::string_view query);

// The palette's picker: every command in order, labelled with its icon when Nerd Font icons are on, About
// selected, no title, an empty query.
SearchPicker<PaletteCommand> command_palette_items();

class CommandPalette : public Component {
public:
  CommandPalette() : picker_(command_palette_items()) {}

  void render(kit::Rect area, kit::Frame& frame, bool inactive) override { picker_.render(area, frame, inactive); }
  bool handle(const kit::KeyEvent& key) override;

  SearchPicker<PaletteCommand>& picker() { return picker_; }

private:
  void run_selected();
  SearchPicker<PaletteCommand> picker_;
};

}  // namespace velmor
