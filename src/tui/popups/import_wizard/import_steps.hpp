#pragma once
// The steps of the import wizards. A wizard's whole state is its current step, which carries what the earlier
// steps collected; Enter replaces it by its successor. Every wizard starts with the same source steps ("Import
// Source": File, Stdin or Url, then the path or the URL); what follows once the source is settled is the format's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "readers/source.hpp"
#include "tui/component/component.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"
#include "tui/popups/pickers/list_picker.hpp"

namespace velmor {

enum class SourceKind : std::uint8_t { File, Stdin, Url };

class ImportStep {
public:
  virtual ~ImportStep() = default;
  // What the step draws and offers keys to first.
  virtual Component& component() = 0;
  // The step's name: SourcePick, PathInput, UrlInput, Password, HasHeader, Separator...
  virtual std::string_view name() const = 0;
  // Enter with no modifier that the component did not take: the next step, `self` to stay, or none once the
  // wizard has loaded (it then starts over; the ClosePopup it posted ends it before that is ever drawn).
  virtual std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) = 0;
};

// What a wizard does once its source is settled: its first option step, or none after loading at once.
using SourceSettled = std::function<std::unique_ptr<ImportStep>(readers::Source)>;

// The "Import Source" list: File, Stdin and Url, File selected.
ListPicker<SourceKind> new_import_source_picker();

// The first step of a wizard: the source list.
std::unique_ptr<ImportStep> new_source_step(std::shared_ptr<const SourceSettled> settled);

}  // namespace velmor
