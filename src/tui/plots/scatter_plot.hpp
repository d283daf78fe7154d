#pragma once
// The scatter chart of two columns of a view, one data set per colour group, over the tab. The plot keeps its own
// points: it never follows later changes of the view.

#include <optional>
#include <vector>

#include "tui/component/component.hpp"
#include "tui/kit/chart.hpp"
#include "tui/plots/scatter_data.hpp"

namespace velmor {

// One data set per group of `data`, in order: its points (borrowed from `data`), its name when there are group
// names, the theme's chart style of its position, dots.
std::vector<kit::Dataset> scatter_datasets(const ScatterData& data);

// The chart of the plot, with every point: the box, both axes titled by their columns with the bounds as labels,
// the legend while it fits.
kit::Chart scatter_chart(const ScatterData& data);

class ScatterPlot : public Component {
public:
  explicit ScatterPlot(ScatterData data) : data_(std::move(data)) {}

  // The chart within the area less 7 columns on each side and 3 rows at the top and the bottom (nothing below
  // 14 x 6).
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // Esc and q post CloseTabModal; Enter does nothing.
  bool handle(const kit::KeyEvent& key) override;

  const ScatterData& data() const { return data_; }

private:
  // What a graph of `size` cells shows of the points: of each group, the first point of every cell it takes. Made
  // again only when the size changes, so a frame of millions of points costs a pass over the cells.
  struct Shown {
    std::optional<kit::Size> size;
    ScatterPoints points;
  };
  const ScatterPoints& shown_points(const kit::Chart& chart, kit::Size size);

  ScatterData data_;
  Shown shown_;
};

}  // namespace velmor
