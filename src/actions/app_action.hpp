#pragma once
// Requests applied by the run loop, in posting order. The numeric ids order the kinds and decide the level
// that handles them: application 0x00-0x19 and 0x3b (tab management 0x1a-0x1f), tab 0x20-0x3a.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "actions/step.hpp"
#include "engine/frame.hpp"
#include "readers/reader.hpp"
#include "readers/source.hpp"

namespace velmor {

enum class ActionId : std::uint8_t {
  ClosePopup = 0x00,
  ShowAbout = 0x01,
  ShowCommandPalette = 0x02,
  ShowError = 0x03,
  ShowStatus = 0x04,
  ShowThemeSelector = 0x05,
  ShowPrecisionSelector = 0x06,
  ShowSchema = 0x07,
  ShowImportPicker = 0x08,
  ImportArrow = 0x09,
  ImportAvro = 0x0a,
  ImportCsv = 0x0b,
  ImportExcel = 0x0c,
  ImportFwf = 0x0d,
  ImportHtml = 0x0e,
  ImportJson = 0x0f,
  ImportJsonl = 0x10,
  ImportLogfmt = 0x11,
  ImportMarkdown = 0x12,
  ImportParquet = 0x13,
  ImportSqlite = 0x14,
  ImportTsv = 0x15,
  HideSchema = 0x16,
  ShowQuery = 0x17,
  StartDownload = 0x18,
  ReloadSettings = 0x19,
  SelectTab = 0x1a,
  CloseTabSwitcher = 0x1b,
  OpenTableTab = 0x1c,
  OpenQueryTab = 0x1d,
  CloseCurrentTab = 0x1e,
  CloseTab = 0x1f,
  EditInEditor = 0x20,
  ShowExportPicker = 0x21,
  ExportArrow = 0x22,
  ExportAvro = 0x23,
  ExportCsv = 0x24,
  ExportJson = 0x25,
  ExportJsonl = 0x26,
  ExportMarkdown = 0x27,
  ExportParquet = 0x28,
  ExportTsv = 0x29,
  ShowFuzzySearch = 0x2a,
  ShowFilter = 0x2b,
  ShowOrder = 0x2c,
  ShowHistogram = 0x2d,
  SetupHistogram = 0x2e,
  ShowScatter = 0x2f,
  SetupScatter = 0x30,
  ShowSearch = 0x31,
  CloseTabModal = 0x32,
  CloseRowInspector = 0x33,
  PushView = 0x34,
  PopView = 0x35,
  SelectRow = 0x36,
  ShowSelect = 0x37,
  ShowRegister = 0x38,
  ShowInfo = 0x39,
  ShowCaster = 0x3a,
  QuitApp = 0x3b,
};

inline constexpr std::size_t action_kind_count = 0x3c;

enum class ActionLevel { App, TabManagement, Tab };
ActionLevel action_level(ActionId id);
std::string_view action_name(ActionId id);

namespace payload {
struct Text { std::string text; };                                  // ShowError, ShowStatus
struct Index { std::size_t index = 0; };                            // SelectTab, CloseTab, SelectRow
struct NamedFrame { std::string name; engine::Frame frame; };      // OpenTableTab (table), OpenQueryTab (query)
struct FrameStep { engine::Frame frame; StepDescription step; };    // PushView
struct Histogram { std::string column; std::size_t buckets = 0; };  // ShowHistogram
struct Scatter { std::string x; std::string y; std::optional<std::string> color_by; };  // ShowScatter
struct Download {                                                   // StartDownload
  readers::Url url;
  std::shared_ptr<const readers::ReaderConfig> reader;
};
}  // namespace payload

using ActionPayload = std::variant<std::monostate, payload::Text, payload::Index, payload::NamedFrame,
                                   payload::FrameStep, payload::Histogram, payload::Scatter, payload::Download>;

struct AppAction {
  ActionId id = ActionId::ClosePopup;
  ActionPayload payload;

  // Kinds without a payload.
  static AppAction plain(ActionId id) { return AppAction{id, std::monostate{}}; }
  static AppAction show_error(std::string text) { return {ActionId::ShowError, payload::Text{std::move(text)}}; }
  static AppAction show_status(std::string text) { return {ActionId::ShowStatus, payload::Text{std::move(text)}}; }
  static AppAction select_tab(std::size_t index) { return {ActionId::SelectTab, payload::Index{index}}; }
  static AppAction close_tab(std::size_t index) { return {ActionId::CloseTab, payload::Index{index}}; }
  static AppAction select_row(std::size_t row) { return {ActionId::SelectRow, payload::Index{row}}; }
  static AppAction open_table_tab(std::string name, engine::Frame frame) {
    return {ActionId::OpenTableTab, payload::NamedFrame{std::move(name), std::move(frame)}};
  }
  static AppAction open_query_tab(std::string query, engine::Frame frame) {
    return {ActionId::OpenQueryTab, payload::NamedFrame{std::move(query), std::move(frame)}};
  }
  static AppAction push_view(engine::Frame frame, StepDescription step) {
    return {ActionId::PushView, payload::FrameStep{std::move(frame), std::move(step)}};
  }
  static AppAction show_histogram(std::string column, std::size_t buckets) {
    return {ActionId::ShowHistogram, payload::Histogram{std::move(column), buckets}};
  }
  static AppAction show_scatter(std::string x, std::string y, std::optional<std::string> color_by) {
    return {ActionId::ShowScatter, payload::Scatter{std::move(x), std::move(y), std::move(color_by)}};
  }
  static AppAction start_download(readers::Url url, std::shared_ptr<const readers::ReaderConfig> reader) {
    return {ActionId::StartDownload, payload::Download{std::move(url), std::move(reader)}};
  }

  // The payload of the kind; asserting on a mismatch is a bug of the poster, not of input.
  template <typename P>
  const P& as() const { return std::get<P>(payload); }
};

}  // namespace velmor
