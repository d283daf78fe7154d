/*
 * Answers questions that depend only on an action's number: which level handles it, what it is
 * called and what the action looks like when built without arguments. The level comes from two
 * numeric ranges, the name and the maker from tables indexed by the id, so all three rely on the
 * order of the enum. An id beyond the tables gets a fallback value.
 */
#include "actions/app_action.hpp"

#include <array>

namespace velmor {

// Both ranges are inclusive and must move with the enum: 0x1f is still tab management, 0x20 is the
// first tab id, and 0x3b lies past both and falls back to the application.
ActionLevel action_level(ActionId id) {
  const auto n = static_cast<std::uint8_t>(id);
  if (n >= 0x1a && n <= 0x1f) return ActionLevel::TabManagement;
  if (n >= 0x20 && n <= 0x3a) return ActionLevel::Tab;
  return ActionLevel::App;
}

// Entry n names id n, so a new kind needs its name at the same position. A surplus name fails to
// compile, but a missing one only leaves an empty name at the end.
std::string_view action_name(ActionId id) {
  static constexpr std::array<std::string_view, action_kind_count> names = {
      "ClosePopup",
      "ShowAbout",
      "ShowCommandPalette",
      "ShowError",
      "ShowStatus",
      "ShowThemeSelector",
      "ShowPrecisionSelector",
      "ShowSchema",
      "ShowImportPicker",
      "ImportArrow",
      "ImportAvro",
      "ImportCsv",
      "ImportExcel",
      "ImportFwf",
      "ImportHtml",
      "ImportJson",
      "ImportJsonl",
      "ImportLogfmt",
      "ImportMarkdown",
      "ImportParquet",
      "ImportSqlite",
      "ImportTsv",
      "HideSchema",
      "ShowQuery",
      "StartDownload",
      "ReloadSettings",
      "SelectTab",
      "CloseTabSwitcher",
      "OpenTableTab",
      "OpenQueryTab",
      "CloseCurrentTab",
      "CloseTab",
      "EditInEditor",
      "ShowExportPicker",
      "ExportArrow",
      "ExportAvro",
      "ExportCsv",
      "ExportJson",
      "ExportJsonl",
      "ExportMarkdown",
      "ExportParquet",
      "ExportTsv",
      "ShowFuzzySearch",
      "ShowFilter",
      "ShowOrder",
      "ShowHistogram",
      "SetupHistogram",
      "ShowScatter",
      "SetupScatter",
      "ShowSearch",
      "CloseTabModal",
      "CloseRowInspector",
      "PushView",
      "PopView",
      "SelectRow",
      "ShowSelect",
      "ShowRegister",
      "ShowInfo",
      "ShowCaster",
      "QuitApp",
  };
  const auto n = static_cast<std::size_t>(id);
  return n < names.size() ? names[n] : std::string_view("Unknown");
}

namespace {

// Makes one captureless lambda per index; as plain function pointers they fit a constexpr table,
// although the actions they build can hold strings.
template <std::size_t... I>
constexpr std::array<AppAction (*)(), sizeof...(I)> plain_makers(std::index_sequence<I...>) {
  return {[]() -> AppAction { return ActionKind<static_cast<ActionId>(I)>{}; }...};
}

}  // namespace

// An id past the last kind, such as 0x3c, gives the default action, which is ClosePopup.
AppAction AppAction::plain(ActionId id) {
  static constexpr auto makers = plain_makers(std::make_index_sequence<action_kind_count>{});
  const auto n = static_cast<std::size_t>(id);
  return n < makers.size() ? makers[n]() : AppAction();
}

}  // namespace velmor
