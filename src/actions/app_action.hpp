#pragma once
// Requests applied by the run loop, in posting order. The numeric ids order the kinds and decide the level
// that handles them: application 0x00-0x19 and 0x3b (tab management 0x1a-0x1f), tab 0x20-0x3a.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
struct None {};
// clang-format off
struct Text { std::string text; };                                  // ShowError, ShowStatus
struct Index { std::size_t index = 0; };                            // SelectTab, CloseTab, SelectRow
struct NamedFrame { std::string name; engine::Frame frame; };      // OpenTableTab (table), OpenQueryTab (query)
struct FrameStep { engine::Frame frame; StepDescription step; };    // PushView
struct Histogram { std::string column; std::size_t buckets = 0; };  // ShowHistogram
struct Scatter { std::string x; std::string y; std::optional<std::string> color_by; };  // ShowScatter
struct Download { readers::Url url; std::shared_ptr<const readers::ReaderConfig> reader; };  // StartDownload
// clang-format on
}  // namespace payload

// The payload each kind carries; a kind not named here carries none.
// clang-format off
template <ActionId Id> struct PayloadOf { using type = payload::None; };
template <> struct PayloadOf<ActionId::ShowError> { using type = payload::Text; };
template <> struct PayloadOf<ActionId::ShowStatus> { using type = payload::Text; };
template <> struct PayloadOf<ActionId::SelectTab> { using type = payload::Index; };
template <> struct PayloadOf<ActionId::CloseTab> { using type = payload::Index; };
template <> struct PayloadOf<ActionId::SelectRow> { using type = payload::Index; };
template <> struct PayloadOf<ActionId::OpenTableTab> { using type = payload::NamedFrame; };
template <> struct PayloadOf<ActionId::OpenQueryTab> { using type = payload::NamedFrame; };
template <> struct PayloadOf<ActionId::PushView> { using type = payload::FrameStep; };
template <> struct PayloadOf<ActionId::ShowHistogram> { using type = payload::Histogram; };
template <> struct PayloadOf<ActionId::ShowScatter> { using type = payload::Scatter; };
template <> struct PayloadOf<ActionId::StartDownload> { using type = payload::Download; };
// clang-format on

// One kind of action with its payload. Kinds that carry the same payload are still distinct types.
template <ActionId Id>
struct ActionKind : PayloadOf<Id>::type {
  static constexpr ActionId id = Id;
};

namespace detail {
template <std::size_t... I>
auto action_kinds(std::index_sequence<I...>) -> std::variant<ActionKind<static_cast<ActionId>(I)>...>;
}  // namespace detail

// Every kind, at the index of its id.
using ActionKinds = decltype(detail::action_kinds(std::make_index_sequence<action_kind_count>{}));

// An action is only its kind: the id is the index of the alternative, so a kind and its payload cannot disagree.
class AppAction {
public:
  AppAction() = default;  // ClosePopup
  template <ActionId Id>
  AppAction(ActionKind<Id> kind) : kind_(std::in_place_index<static_cast<std::size_t>(Id)>, std::move(kind)) {}

  // A kind without a payload (a kind with one gets it empty: a bug of the poster).
  static AppAction plain(ActionId id);
  static AppAction show_error(std::string text) { return ActionKind<ActionId::ShowError>{{std::move(text)}}; }
  static AppAction show_status(std::string text) { return ActionKind<ActionId::ShowStatus>{{std::move(text)}}; }
  static AppAction select_tab(std::size_t index) { return ActionKind<ActionId::SelectTab>{{index}}; }
  static AppAction close_tab(std::size_t index) { return ActionKind<ActionId::CloseTab>{{index}}; }
  static AppAction select_row(std::size_t row) { return ActionKind<ActionId::SelectRow>{{row}}; }
  static AppAction open_table_tab(std::string name, engine::Frame frame) {
    return ActionKind<ActionId::OpenTableTab>{{std::move(name), std::move(frame)}};
  }
  static AppAction open_query_tab(std::string query, engine::Frame frame) {
    return ActionKind<ActionId::OpenQueryTab>{{std::move(query), std::move(frame)}};
  }
  static AppAction push_view(engine::Frame frame, StepDescription step) {
    return ActionKind<ActionId::PushView>{{std::move(frame), std::move(step)}};
  }
  static AppAction show_histogram(std::string column, std::size_t buckets) {
    return ActionKind<ActionId::ShowHistogram>{{std::move(column), buckets}};
  }
  static AppAction show_scatter(std::string x, std::string y, std::optional<std::string> color_by) {
    return ActionKind<ActionId::ShowScatter>{{std::move(x), std::move(y), std::move(color_by)}};
  }
  static AppAction start_download(readers::Url url, std::shared_ptr<const readers::ReaderConfig> reader) {
    return ActionKind<ActionId::StartDownload>{{std::move(url), std::move(reader)}};
  }

  ActionId id() const { return static_cast<ActionId>(kind_.index()); }
  const ActionKinds& kind() const { return kind_; }

  // The payload of the kind; asking for one the kind does not carry is a bug of the caller, not of input, and
  // throws std::bad_variant_access.
  template <typename P>
  const P& as() const {
    const P* p = std::visit(
        [](const auto& kind) -> const P* {
          if constexpr (std::is_base_of_v<P, std::decay_t<decltype(kind)>>)
            return &kind;
          else
            return nullptr;
        },
        kind_);
    if (!p) throw std::bad_variant_access();
    return *p;
  }

private:
  ActionKinds kind_;
};

}  // namespace velmor
