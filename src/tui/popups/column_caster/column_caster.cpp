/*
 * Runs a two-step modal: pick a column, then a target type, then cast and post the result. Whether
 * `column_` is set is the whole state; it selects the picker that is drawn and receives keys, and
 * nothing here clears it again. Both outcomes of a cast close the modal, followed by either the
 * new view with a status message or an error.
 */
#include "tui/popups/column_caster/column_caster.hpp"

#include <fmt/format.h>

#include "actions/action_queue.hpp"
#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

// The names serve as both values and labels, so they are copied before the first list is moved
// away.
SearchPicker<std::string> column_step(const engine::Frame& frame) {
  std::vector<std::string> names = frame.column_names();
  std::vector<std::string> labels = names;
  return SearchPicker<std::string>(std::move(names), std::move(labels), icon_title(0xF0DB, "Column"), 0);
}

// Values and labels are filled from the same array in the same order, which keeps each label
// beside its target.
SearchPicker<CastTarget> type_step() {
  std::vector<CastTarget> values(cast_targets.begin(), cast_targets.end());
  std::vector<std::string> labels;
  for (CastTarget t : cast_targets) labels.emplace_back(cast_target_name(t));
  return SearchPicker<CastTarget>(std::move(values), std::move(labels), icon_title(0xF0EC, "Type"), 0);
}

}  // namespace

// The column list is read from `frame_`, which therefore has to be declared before `columns_`.
ColumnCaster::ColumnCaster(engine::Frame frame)
    : frame_(std::move(frame)), columns_(column_step(frame_)), types_(type_step()) {}

void ColumnCaster::render(kit::Rect area, kit::Frame& frame, bool inactive) {
  if (column_)
    types_.render(area, frame, inactive);
  else
    columns_.render(area, frame, inactive);
}

// Needs `column_` to be set, as it is dereferenced without a test; `handle` calls this only in the
// type step.
void ColumnCaster::cast_to(CastTarget target) {
  post_action(AppAction::plain(ActionId::CloseTabModal));
  auto cast = cast_column(frame_, *column_, target);
  if (!cast.ok()) {
    post_action(AppAction::show_error(cast.error().message()));
    return;
  }
  std::string_view name = cast_target_name(target);
  // The frame is moved into the action, so `cast` must not be read after this.
  post_action(AppAction::push_view(std::move(*cast),
                                   StepDescription{StepKind::Cast, fmt::format("'{}' as {}", *column_, name)}));
  post_action(AppAction::show_status(fmt::format("Column '{}' were casted to '{}'", *column_, name)));
}

bool ColumnCaster::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  // The two pickers are different template instances; the cast to their common base gives both
  // branches one type.
  SearchPickerList& picker = column_ ? static_cast<SearchPickerList&>(types_) : columns_;
  // The picker sees the key first, so Esc and Enter below act only when it did not use them.
  if (picker_navigate(picker, key)) return true;
  if (key.is(K::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  if (!key.is(K::Enter)) return false;
  if (!column_) {
    // Setting the column is what moves on to the type step. With nothing selected the pointer is
    // null, and Enter is used up without effect.
    if (const std::string* name = columns_.selected_value()) column_ = *name;
  } else if (const CastTarget* target = types_.selected_value()) {
    cast_to(*target);
  }
  return true;
}

std::unique_ptr<ColumnCaster> new_column_caster(engine::Frame frame) {
  return std::make_unique<ColumnCaster>(std::move(frame));
}

}  // namespace velmor
