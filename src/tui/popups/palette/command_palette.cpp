/*
 * Offers the commands in a searchable list and turns the chosen one into queued actions. One
 * table, indexed by PaletteCommand, supplies name, icon and action. A key goes to the query first,
 * then to the Enter and Esc checks, then to list navigation; when the query or the navigation took
 * it, the query text is compared with the short forms that skip the list. Commands without an
 * action change a display setting directly and save it.
 */
#include "tui/popups/palette/command_palette.hpp"

#include "actions/action_queue.hpp"
#include "config/config_file.hpp"
#include "config/settings.hpp"
#include "tui/popups/error.hpp"
#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

// An empty action marks a command carried out by toggle_and_save. The rows must stand in the order
// of the enumerators, since both lookups cast between index and PaletteCommand.
struct CommandEntry {
  std::string_view name;
  char32_t glyph;
  std::optional<ActionId> action;
};

// clang-format off
constexpr std::array<CommandEntry, palette_command_count> commands = {{
    {"About", 0xF05A, ActionId::ShowAbout},
    {"Cast", 0xF0EC, ActionId::ShowCaster},
    {"Edit", 0xF040, ActionId::EditInEditor},
    {"Export", 0xF08B, ActionId::ShowExportPicker},
    {"Filter", 0xF0B0, ActionId::ShowFilter},
    {"FloatingPointPrecision", 0xF1EC, ActionId::ShowPrecisionSelector},
    {"FuzzySearch", 0xED23, ActionId::ShowFuzzySearch},
    {"Histogram", 0xF080, ActionId::SetupHistogram},
    {"Import", 0xF090, ActionId::ShowImportPicker},
    {"Info", 0xF05A, ActionId::ShowInfo},
    {"Order", 0xF0DC, ActionId::ShowOrder},
    {"Query", 0xF1C0, ActionId::ShowQuery},
    {"Quit", 0xF011, ActionId::QuitApp},
    {"Register", 0xF02B, ActionId::ShowRegister},
    {"ReloadConfig", 0xF021, ActionId::ReloadSettings},
    {"ScatterPlot", 0xF192, ActionId::SetupScatter},
    {"Search", 0xF002, ActionId::ShowSearch},
    {"Schema", 0xF0E8, ActionId::ShowSchema},
    {"Select", 0xF0DB, ActionId::ShowSelect},
    {"Sort", 0xF0DC, ActionId::ShowOrder},
    {"ThemeSelector", 0xF1FC, ActionId::ShowThemeSelector},
    {"ToggleNerdFont", 0xF031, std::nullopt},
    {"ToggleRowNumbers", 0xF0CB, std::nullopt},
}};
// clang-format on

const CommandEntry& entry(PaletteCommand command) { return commands[static_cast<std::size_t>(command)]; }

// Flips a display setting and writes the whole configuration; a failed save shows its text in the error popup.
void toggle_and_save(PaletteCommand command) {
  // Everything but ToggleNerdFont takes the else branch, so another command without an action
  // needs a branch of its own here.
  if (command == PaletteCommand::ToggleNerdFont)
    toggle_use_nerd_font();
  else
    toggle_show_table_row_numbers();
  post_error(save_config());
}

}  // namespace

std::string_view palette_command_name(PaletteCommand command) { return entry(command).name; }

std::optional<ActionId> palette_command_action(PaletteCommand command) { return entry(command).action; }

// The whole query has to match, space included: "s" goes on as a search, "s " jumps to Select, and
// "as " matches nothing.
std::optional<ActionId> palette_quick_action(std::string_view query) {
  if (query == "q ") return ActionId::ShowQuery;
  if (query == "s ") return ActionId::ShowSelect;
  if (query == "o ") return ActionId::ShowOrder;
  if (query == "f ") return ActionId::ShowFilter;
  return std::nullopt;
}

SearchPicker<PaletteCommand> command_palette_items() {
  std::vector<PaletteCommand> values;
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    values.push_back(static_cast<PaletteCommand>(i));
    // The icon setting is read while the labels are built, so a list made earlier keeps its old
    // labels after a toggle.
    labels.push_back(icon_label(commands[i].glyph, commands[i].name));
  }
  return SearchPicker<PaletteCommand>(std::move(values), std::move(labels), std::nullopt, 0);
}

void CommandPalette::run_selected() {
  // Queued ahead of the command's own action, so that the close is meant for the palette and not
  // for a popup the action opens.
  post_action(AppAction::plain(ActionId::ClosePopup));
  const PaletteCommand* command = picker_.selected_value();
  // With nothing selected, Enter just closes the palette.
  if (!command) return;
  if (std::optional<ActionId> action = palette_command_action(*command))
    post_action(AppAction::plain(*action));
  else
    toggle_and_save(*command);
}

bool CommandPalette::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  // The query has first claim on every key, so only those it leaves alone can run a command, close
  // the palette or move the selection.
  if (!picker_.query_input.handle(key)) {
    if (key.is(K::Enter)) {
      run_selected();
      return true;
    }
    if (key.is(K::Esc)) {
      post_action(AppAction::plain(ActionId::ClosePopup));
      return true;
    }
    if (!picker_.navigate(key)) return false;
  }
  if (std::optional<ActionId> quick = palette_quick_action(picker_.query_input.value())) {
    post_action(AppAction::plain(ActionId::ClosePopup));
    post_action(AppAction::plain(*quick));
  }
  return true;
}

}  // namespace velmor
