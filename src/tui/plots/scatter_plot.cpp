/*
 * Turns grouped points into a chart and draws it in a popup over the tab until q or Esc asks to
 * close it. `scatter_chart` builds the complete chart; `render` uses that one to learn the size of
 * the graph, then swaps its data sets for a thinned copy made by `shown_points` and kept per graph
 * size. Data sets borrow their points, so `data_` and `shown_` must stay unchanged while the chart
 * is drawn.
 */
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

std::vector<kit::Dataset> datasets_of(const ScatterPoints& points,
                                      const std::optional<std::vector<std::string>>& groups) {
  std::vector<kit::Dataset> sets;
  for (std::size_t i = 0; i < points.group_count(); ++i) {
    kit::Dataset set;
    // A group without a matching name still gets its data set, only unnamed.
    if (groups && i < groups->size()) set.name = kit::Line((*groups)[i]);
    set.data = points.group(i);
    set.marker = kit::Marker::Dot;
    // The style follows the group's position, so thinning must keep empty groups or the later ones
    // would change colour.
    set.style = current_theme().chart(i);
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace

std::vector<kit::Dataset> scatter_datasets(const ScatterData& data) { return datasets_of(data.points, data.groups); }

const ScatterPoints& ScatterPlot::shown_points(const kit::Chart& chart, kit::Size size) {
  // The size alone is enough as a key because the points and bounds stay as constructed. It starts
  // unset, so the first call always builds.
  if (shown_.size == size) return shown_.points;
  std::vector<ScatterPoint> values;
  std::vector<std::size_t> starts;
  // One mark per graph cell, holding the last group that took it; 0 means none yet.
  std::vector<std::uint32_t> stamp(std::size_t(size.width) * size.height, 0);
  for (std::size_t g = 0; g < data_.points.group_count(); ++g) {
    // Pushed even when the group adds no point, so group numbers still match the names and styles.
    starts.push_back(values.size());
    // Counted from 1 to differ from the initial 0. Distinct marks save clearing the table between
    // groups: if groups 0 and 1 both hit cell 5, its mark goes 0, 1, 2 and both points stay, while
    // a second point of group 0 there is skipped.
    auto group_mark = static_cast<std::uint32_t>(g + 1);
    for (const ScatterPoint& p : data_.points.group(g)) {
      std::optional<std::uint32_t> cell = chart.cell_of(p, size);
      if (!cell || stamp[*cell] == group_mark) continue;
      stamp[*cell] = group_mark;
      values.push_back(p);
    }
  }
  shown_ = Shown{size, ScatterPoints(std::move(values), std::move(starts))};
  return shown_.points;
}

kit::Chart scatter_chart(const ScatterData& data) {
  kit::Chart chart;
  chart.datasets = scatter_datasets(data);
  chart.x_axis = axis(data.x_column, data.x_bounds);
  chart.y_axis = axis(data.y_column, data.y_bounds);
  kit::Block box = titled_block("Scatter Plot");
  box.title_alignment = kit::Alignment::Center;
  box.padding = kit::Padding{1, 2, 0, 0};
  chart.block = std::move(box);
  chart.style = current_theme().text();
  chart.legend = true;
  chart.hidden_legend_constraints = {kit::Constraint::min(0), kit::Constraint::min(0)};
  return chart;
}

void ScatterPlot::render(kit::Rect area, kit::Frame& frame, bool) {
  kit::Rect popup = modal_area(area);
  if (popup.is_empty()) return;
  frame.buffer().clear(popup);
  kit::Chart chart = scatter_chart(data_);
  // Measured before the data sets are replaced, since the thinning needs the final size in cells.
  kit::Rect graph = chart.graph_area(popup);
  chart.datasets = datasets_of(shown_points(chart, kit::Size{graph.width, graph.height}), data_.groups);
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
