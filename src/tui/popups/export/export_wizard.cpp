/*
 * Leads the user through the export options and then writes the held frame to a file or the
 * clipboard. The variant step_ is the wizard's state: its current alternative owns the widget that
 * is drawn and gets each key first, and enter() replaces it with the next one, saving the
 * separator and quote on the way. Formats with fewer questions simply start at a later step. A
 * finished run ends in export_to, which closes the wizard only after a successful write.
 */
#include "tui/popups/export/export_wizard.hpp"

#include <fmt/format.h>

#include "actions/action_queue.hpp"
#include "tui/kit/utf8.hpp"
#include "tui/popups/inputs/icons.hpp"
#include "writers/arrow_ipc_writer.hpp"
#include "writers/avro_writer.hpp"
#include "writers/csv_writer.hpp"
#include "writers/json_writer.hpp"
#include "writers/markdown_writer.hpp"
#include "writers/parquet_writer.hpp"

namespace velmor {
namespace {

constexpr char32_t target_glyph = 0xF08B;
constexpr char32_t file_glyph = 0xF15B;
constexpr char32_t clipboard_glyph = 0xF0EA;

// Empty text gives none, which keeps enter() on the same step. Only the first code point counts:
// "ab" would give 'a'.
std::optional<char32_t> first_char(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return kit::decode_utf8(text, 0).code_point;
}

// The starting step is all that sets the groups apart; from there enter() takes the same way for
// each of them.
ExportWizard::Step first_step(ExportFormat format) {
  switch (export_wizard_group(format)) {
    case ExportWizardGroup::Csv:
      return ExportWizard::SeparatorStep{icon_text_dialog(separator_glyph, "Separator", ",")};
    case ExportWizardGroup::Target: return ExportWizard::TargetStep{new_export_target_picker()};
    case ExportWizardGroup::File: break;
  }
  return ExportWizard::PathStep{new_target_path_input()};
}

// The reference points into the variant and dies when step_ is assigned, so use it for one call
// and do not keep it. A new step whose widget is not named `dialog` needs its own branch here.
Component& widget(ExportWizard::Step& step) {
  return std::visit(
      [](auto& s) -> Component& {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, ExportWizard::TargetStep>)
          return s.picker;
        else if constexpr (std::is_same_v<S, ExportWizard::PathStep>)
          return s.input;
        else
          return s.dialog;
      },
      step);
}

}  // namespace

ListPicker<ExportTargetKind> new_export_target_picker() {
  return ListPicker<ExportTargetKind>({ExportTargetKind::File, ExportTargetKind::Clipboard},
                                      {icon_label(file_glyph, "File"), icon_label(clipboard_glyph, "Clipboard")},
                                      icon_title(target_glyph, "Export Target"), 0);
}

// The formats that leave the switch go to a file only: their wizard starts at the path, so the
// clipboard is never offered.
ExportWizardGroup export_wizard_group(ExportFormat format) {
  switch (format) {
    case ExportFormat::Csv: return ExportWizardGroup::Csv;
    case ExportFormat::Tsv:
    case ExportFormat::Json:
    case ExportFormat::JsonLines:
    case ExportFormat::Markdown: return ExportWizardGroup::Target;
    case ExportFormat::Parquet:
    case ExportFormat::Arrow:
    case ExportFormat::Avro: break;
  }
  return ExportWizardGroup::File;
}

// The separator and quote count for Csv alone; the other formats ignore what is passed, and Tsv
// uses its own fixed pair.
Status write_export(ExportFormat format, char32_t separator, char32_t quote, writers::ExportTarget target,
                    const engine::Frame& frame) {
  using writers::JsonLayout;
  switch (format) {
    case ExportFormat::Csv:
      return writers::write_csv({.separator = separator, .quote_char = quote, .has_header = true}, std::move(target),
                                frame);
    case ExportFormat::Tsv:
      return writers::write_csv({.separator = U'\t', .quote_char = U'"', .has_header = false}, std::move(target),
                                frame);
    case ExportFormat::Json: return writers::write_json(JsonLayout::Array, std::move(target), frame);
    case ExportFormat::JsonLines: return writers::write_json(JsonLayout::Lines, std::move(target), frame);
    case ExportFormat::Markdown: return writers::write_markdown(std::move(target), frame);
    case ExportFormat::Parquet: return writers::write_parquet(std::move(target), frame);
    case ExportFormat::Arrow: return writers::write_arrow_ipc(std::move(target), frame);
    // Avro is written after the switch, so that every path returns. A format added to the enum
    // without a case here would end up there too.
    case ExportFormat::Avro: break;
  }
  return writers::write_avro(std::move(target), frame);
}

std::string export_file_name(const std::filesystem::path& path) {
  // Trailing separators and "." components name the same file, as ".." and a root name none.
  std::string text = path.string();
  // Each round drops the trailing slashes and then one "." component: "/tmp/out.csv/./" becomes
  // "/tmp/out.csv/.", then "/tmp/out.csv/", and the next round leaves "/tmp/out.csv". The size
  // check keeps a lone "/" from being emptied.
  for (;;) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == "." || text.ends_with("/.")) {
      text.pop_back();
      continue;
    }
    break;
  }
  // For "/" the slash is at 0 and nothing follows it, so the name is empty; text without a slash
  // is taken whole.
  std::size_t slash = text.rfind('/');
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  if (last == ".." || last == ".") return {};
  return unicode::replace_invalid_utf8(last);
}

std::string export_success_message(ExportFormat format, const writers::ExportTarget& target) {
  std::string_view name = export_format_message_name(format);
  if (const auto* file = std::get_if<writers::ExportTarget::File>(&target.kind))
    return fmt::format("Data frame exported to '{}' in {} format", export_file_name(file->path), name);
  return fmt::format("Data frame exported to clipboard in {} format", name);
}

// The inverse of export_format_action, found by searching the same table, so the two cannot drift
// apart.
std::optional<ExportFormat> export_format_of_action(ActionId action) {
  for (std::size_t i = 0; i < export_format_count; ++i)
    if (export_format_action(static_cast<ExportFormat>(i)) == action) return static_cast<ExportFormat>(i);
  return std::nullopt;
}

ExportWizard::ExportWizard(ExportFormat format, engine::Frame frame)
    : format_(format), frame_(std::move(frame)), step_(first_step(format)) {}

void ExportWizard::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  widget(step_).render(area, frame, inactive);
}

bool ExportWizard::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  // The widget comes first, so an Enter that it uses itself, such as one moving into a directory,
  // never reaches enter().
  if (widget(step_).handle(key)) return true;
  // Without this, the release of Enter could advance the wizard a second time on terminals that
  // report releases.
  if (key.kind == kit::KeyEventKind::Release) return false;
  if (key.is(K::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  if (!key.is(K::Enter)) return false;
  enter();
  return true;
}

// With empty text or no selected row the step stays as it is, yet handle() still reports the key
// as used.
void ExportWizard::enter() {
  if (auto* s = std::get_if<SeparatorStep>(&step_)) {
    if (std::optional<char32_t> c = first_char(s->dialog.input.value())) {
      // The character is saved before step_ is assigned: the assignment destroys the dialog, and
      // `s` must not be used after it.
      separator_ = *c;
      step_ = QuoteStep{icon_text_dialog(quote_glyph, "Quote", "\"")};
    }
  } else if (auto* q = std::get_if<QuoteStep>(&step_)) {
    if (std::optional<char32_t> c = first_char(q->dialog.input.value())) {
      quote_ = *c;
      step_ = TargetStep{new_export_target_picker()};
    }
  } else if (auto* t = std::get_if<TargetStep>(&step_)) {
    if (const ExportTargetKind* kind = t->picker.selected_value()) {
      // The clipboard needs no path, so the export runs at once; a file takes one more step.
      if (*kind == ExportTargetKind::Clipboard)
        export_to(writers::ExportTarget::clipboard());
      else
        step_ = PathStep{new_target_path_input()};
    }
  } else {
    // The path input kept every Enter that moved into a directory: the text now names something else.
    export_to(writers::ExportTarget::file(std::get<PathStep>(step_).input.value()));
  }
}

void ExportWizard::export_to(writers::ExportTarget target) {
  // Built before the write, because `target` is moved away in the next statement.
  std::string success = export_success_message(format_, target);
  if (Status written = write_export(format_, separator_, quote_, std::move(target), frame_); !written.ok()) {
    // The wizard stays as it is: once the error is read, Enter tries again.
    post_action(AppAction::show_error(written.error().message()));
    return;
  }
  post_action(AppAction::plain(ActionId::CloseTabModal));
  post_action(AppAction::show_status(std::move(success)));
}

}  // namespace velmor
