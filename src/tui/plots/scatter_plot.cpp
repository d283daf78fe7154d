#include "tui/plots/scatter_plot.hpp"

#include <fmt/format.h>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/widgets/modal_area.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

using Kind = kit::KeyCode::Kind;

kit::Axis axis(const std::string& title, const AxisBounds& bounds) {
  kit::Style text = current_theme().text();
  kit::Axis a;
  a.title = kit::Line(kit::Span(title, text));
  a.bounds[0] = bounds[0];
  a.bounds[1] = bounds[1];
  a.labels = {kit::Span(fmt::format("{:.2f}", bounds[0]), text), kit::Span(fmt::format("{:.2f}", bounds[1]), text)};
  a.style = text;
  return a;
}

}  // namespace

std::vector<kit::Dataset> scatter_datasets(const ScatterData& data) {
  std::vector<kit::Dataset> sets;
  for (std::size_t i = 0; i < data.points.group_count(); ++i) {
    kit::Dataset set;
    if (data.groups && i < data.groups->size()) set.name = kit::Line((*data.groups)[i]);
    set.data = data.points.group(i);
    set.marker = kit::Marker::Dot;
    set.style = current_theme().chart(i);
    sets.push_back(std::move(set));
  }
  return sets;
}

void ScatterPlot::render(kit::Rect area, kit::Frame& frame, bool) {
  kit::Rect popup = modal_area(area);
  if (popup.is_empty()) return;
  frame.buffer().clear(popup);
  kit::Chart chart;
  chart.datasets = scatter_datasets(data_);
  chart.x_axis = axis(data_.x_column, data_.x_bounds);
  chart.y_axis = axis(data_.y_column, data_.y_bounds);
  kit::Block box = titled_block("Scatter Plot");
  box.title_alignment = kit::Alignment::Center;
  box.padding = kit::Padding{1, 2, 0, 0};
  chart.block = std::move(box);
  chart.style = current_theme().text();
  chart.legend = true;
  chart.hidden_legend_constraints = {kit::Constraint::min(0), kit::Constraint::min(0)};
  frame.render_widget(chart, popup);
}

bool ScatterPlot::handle(const kit::KeyEvent& key) {
  if (key.is_char(U'q') || key.is(Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
    return true;
  }
  return key.is(Kind::Enter);
}

}  // namespace velmor
