/*
 * Asks for two number columns and an optional grouping column, one picker at a time. `step_` holds
 * the current picker together with the choices made before it, and each Enter builds the next
 * alternative out of the present one, with no step back. The frame travels along until the last
 * list is built from it; the final Enter posts the choices as an action.
 */
#include "tui/plots/scatter_setup.hpp"

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "tui/plots/plot_columns.hpp"
#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

using Kind = kit::KeyCode::Kind;

std::vector<std::string> names_where(const engine::Frame& frame, bool (*keep)(const engine::DataType&)) {
  std::vector<std::string> names;
  for (const engine::Column& column : frame.schema())
    if (keep(column.dtype)) names.push_back(column.name);
  return names;
}

// The Axis Y icon stands without a space of its own: one space before the word.
std::string axis_y_title() { return use_nerd_font() ? "\uf07d Axis Y" : "Axis Y"; }

}  // namespace

// Braced initialisers run left to right, so the names are read from `frame` before it is moved
// into the step.
ScatterSetup::ScatterSetup(engine::Frame frame)
    : step_(AxisX{SearchPickerList(names_where(frame, is_plot_number), icon_title(0xF07E, "Axis X"), 0),
                  std::move(frame)}) {}

// Gives the current step's picker whichever alternative is active. The reference dies when `step_`
// is assigned, so fetch it again after a step change.
SearchPickerList& ScatterSetup::picker() {
  return std::visit([](auto& step) -> SearchPickerList& { return step.picker; }, step_);
}

void ScatterSetup::render(kit::Rect area, kit::Frame& frame, bool inactive) { picker().render(area, frame, inactive); }

bool ScatterSetup::handle(const kit::KeyEvent& key) {
  if (picker_navigate(picker(), key)) return true;
  if (key.is(Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    post_action(AppAction::plain(ActionId::ClosePopup));
    return true;
  }
  if (!key.is(Kind::Enter)) return false;
  std::optional<std::size_t> item = picker().selected_item();
  // With nothing selected, Enter is used up and the step stays.
  if (!item) return true;
  // A copy, because replacing `step_` destroys the list it comes from.
  std::string chosen = picker().items[*item];
  if (auto* x = std::get_if<AxisX>(&step_)) {
    std::vector<std::string> names;
    // Leaves out the column taken for X, so the same name cannot be picked for both axes.
    for (const std::string& name : x->picker.items)
      if (name != chosen) names.push_back(name);
    // The new step is complete, with the frame moved out of the old one, before the assignment
    // destroys what `x` points to.
    step_ = AxisY{SearchPickerList(std::move(names), axis_y_title(), 0), std::move(x->frame), std::move(chosen)};
  } else if (auto* y = std::get_if<AxisY>(&step_)) {
    std::vector<std::string> names = {"None"};
    for (std::string& name : names_where(y->frame, is_plot_group)) names.push_back(std::move(name));
    step_ = ColorBy{SearchPickerList(std::move(names), icon_title(0xF1FC, "Color By"), 0), std::move(y->x),
                    std::move(chosen)};
  } else {
    const ColorBy& by = std::get<ColorBy>(step_);
    // The position decides, not the text: entry 0 means no grouping, while a column that is itself
    // called "None" sits further down and is passed on by name.
    post_action(AppAction::show_scatter(by.x, by.y, *item == 0 ? std::nullopt : std::optional(chosen)));
  }
  return true;
}

std::optional<std::string> ScatterSetup::x_column() const {
  if (const auto* y = std::get_if<AxisY>(&step_)) return y->x;
  if (const auto* by = std::get_if<ColorBy>(&step_)) return by->x;
  return std::nullopt;
}

std::optional<std::string> ScatterSetup::y_column() const {
  if (const auto* by = std::get_if<ColorBy>(&step_)) return by->y;
  return std::nullopt;
}

}  // namespace velmor
