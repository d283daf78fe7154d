/*
 * Asks in up to two steps what a histogram should count. The variant holds the current step: the
 * column picker at first, then the bucket input together with the chosen column. A key goes to the
 * step's own widget first, and only what that leaves unused can choose or cancel. The result
 * leaves as a posted action; nothing is counted here.
 */
#include "tui/plots/histogram_setup.hpp"

#include <limits>

#include "actions/action_queue.hpp"
#include "tui/plots/plot_columns.hpp"
#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

using Kind = kit::KeyCode::Kind;

SearchPicker<engine::DataType> column_picker_of(const engine::Frame& frame) {
  std::vector<engine::DataType> types;
  std::vector<std::string> names;
  // Types and names are pushed in pairs, so that one index finds both; choose_column relies on
  // this.
  for (const engine::Column& column : frame.schema()) {
    if (!is_histogram_column(column.dtype)) continue;
    types.push_back(column.dtype);
    names.push_back(column.name);
  }
  return SearchPicker<engine::DataType>(std::move(types), std::move(names), icon_title(0xF0DB, "Column"));
}

TextInputDialog bucket_dialog_of() {
  TextInput input("24");
  input.char_filter = InputFilter::Digits;
  return TextInputDialog(std::move(input), icon_title(0xF080, "Buckets"));
}

}  // namespace

std::uint64_t read_bucket_count(std::string_view text) {
  // This lies inside the range choose_buckets accepts, so an emptied input asks for two buckets
  // and shows no message.
  constexpr std::uint64_t UNREADABLE = 2;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return UNREADABLE;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return UNREADABLE;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so n never wraps. After 1844674407370955161 a digit 5 still fits,
    // giving the largest 64-bit value, while a 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return UNREADABLE;
    n = n * 10 + digit;
  }
  return n;
}

HistogramSetup::HistogramSetup(const engine::Frame& frame) : step_(column_picker_of(frame)) {}

void HistogramSetup::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  if (auto* picker = std::get_if<ColumnStep>(&step_)) return picker->render(area, frame, inactive);
  std::get<BucketsStep>(step_).dialog.render(area, frame, inactive);
}

bool HistogramSetup::handle(const kit::KeyEvent& key) {
  auto* picker = std::get_if<ColumnStep>(&step_);
  // The widget comes first, so Esc and Enter act below only when it has not used them.
  if (picker ? picker_navigate(*picker, key) : std::get<BucketsStep>(step_).dialog.handle(key)) return true;
  if (key.is(Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  if (!key.is(Kind::Enter)) return false;
  // The pointer is null in the bucket step. choose_column may destroy the picker it points to, so
  // it must not be used after that call.
  if (picker) {
    choose_column(*picker);
  } else {
    choose_buckets(std::get<BucketsStep>(step_));
  }
  return true;
}

void HistogramSetup::choose_column(ColumnStep& step) {
  std::optional<std::size_t> item = step.selected_item();
  // With no item selected, Enter is consumed and the step stays.
  if (!item) return;
  // Copied, because assigning step_ below destroys the picker that owns the string.
  std::string column = step.items[*item];
  if (step.values[*item].is_text()) {
    // Texts are counted by distinct value, so there is no bucket number to ask for and 0 fills its
    // place.
    post_action(AppAction::show_histogram(std::move(column), 0));
    return;
  }
  step_ = BucketsStep{bucket_dialog_of(), std::move(column)};  // `step` is gone from here on
}

void HistogramSetup::choose_buckets(const BucketsStep& step) {
  std::uint64_t count = read_bucket_count(step.dialog.input.value());
  if (count < 2 || count > 99) {
    post_action(AppAction::show_status("Bucket count must be between 2 and 100"));
    return;
  }
  // The step stays as it is after posting, so the input keeps its text for as long as this modal
  // remains.
  post_action(AppAction::show_histogram(step.column, static_cast<std::size_t>(count)));
}

std::optional<std::string> HistogramSetup::bucket_column() const {
  if (const auto* step = std::get_if<BucketsStep>(&step_)) return step->column;
  return std::nullopt;
}

// The pointer leads into the variant and is valid only while the bucket step is held.
TextInputDialog* HistogramSetup::bucket_dialog() {
  auto* step = std::get_if<BucketsStep>(&step_);
  return step ? &step->dialog : nullptr;
}

}  // namespace velmor
