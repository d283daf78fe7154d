#pragma once
// The two places a modal component lives: the application's popup slot and each tab's modal slot. Each holds at
// most one component together with its kind; putting a new one in destroys the old one.
//
// To add a kind: implement it as a Component and put it in the slot with its kind, e.g.
//   app.popup = Popup(PopupKind::CommandPalette, std::make_unique<CommandPalette>(...));
// Kinds the run loop must reach beyond the Component interface get their own interface here (the search bar).

#include <cassert>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"

namespace velmor {

enum class PopupKind : std::uint8_t {
  About,
  Error,
  CommandPalette,
  ThemeSelector,
  PrecisionSelector,
  Query,
  ImportFormatPicker,
  // One import wizard per format, in the order of the import actions.
  ImportArrow,
  ImportAvro,
  ImportCsv,
  ImportExcel,
  ImportFwf,
  ImportHtml,
  ImportJson,
  ImportJsonl,
  ImportLogfmt,
  ImportMarkdown,
  ImportParquet,
  ImportSqlite,
  ImportTsv,
};

enum class TabModalKind : std::uint8_t {
  SearchBar,
  InfoPanel,
  ScatterPlot,
  HistogramPlot,
  ClauseInput,
  GoToLine,
  ExportFormatPicker,
  FileExportArrow,
  FileExportAvro,
  CsvExport,
  TargetExportJson,
  TargetExportJsonl,
  TargetExportMarkdown,
  FileExportParquet,
  TargetExportTsv,
  HistogramSetup,
  ScatterSetup,
  RegisterPopup,
  ColumnCaster,
};

// What the run loop needs of a search bar besides drawing and keys: on every tick it adopts the newest result.
class SearchBarComponent : public Component {
public:
  virtual bool fuzzy() const = 0;
  virtual std::string text() const = 0;
  // Takes the newest result frame out of the job's slot, leaving it empty; none when there is none or the slot
  // is poisoned (then it is left alone until the next tick).
  virtual std::optional<engine::Frame> take_result() = 0;
  // Whether a result (or a failure) is still to come or waits to be taken.
  virtual bool awaiting_result() const = 0;
  // The failure of the current search, once; the run loop shows it in the error popup.
  virtual std::optional<Error> take_error() = 0;
};

template <typename Kind>
class ModalSlotItem {
public:
  ModalSlotItem(Kind kind, std::unique_ptr<Component> component) : kind_(kind), component_(std::move(component)) {
    assert(component_ && "a slot holds a component");
  }
  Kind kind() const { return kind_; }
  Component& component() const { return *component_; }

private:
  Kind kind_;
  std::unique_ptr<Component> component_;
};

// The application's popup: drawn over everything, given every key while open.
using Popup = ModalSlotItem<PopupKind>;

// A tab's modal.
class TabModal : public ModalSlotItem<TabModalKind> {
public:
  TabModal(TabModalKind kind, std::unique_ptr<Component> component) : ModalSlotItem(kind, std::move(component)) {
    assert(kind != TabModalKind::SearchBar && "a search bar goes in through TabModal::search(...)");
  }
  static TabModal search(std::unique_ptr<SearchBarComponent> bar) { return TabModal(std::move(bar)); }

  // The search bar, when this is one.
  SearchBarComponent* search_bar() const {
    return kind() == TabModalKind::SearchBar ? static_cast<SearchBarComponent*>(&component()) : nullptr;
  }

private:
  explicit TabModal(std::unique_ptr<SearchBarComponent> bar) : ModalSlotItem(TabModalKind::SearchBar, std::move(bar)) {}
};

}  // namespace velmor
