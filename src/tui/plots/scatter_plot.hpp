#pragma once
// The scatter chart of two columns of a view, one data set per colour group, over the tab. The plot keeps its own
// points: it never follows later changes of the view.

#include <vector>

#include "tui/component.hpp"
#include "tui/kit/chart.hpp"
#include "tui/plots/scatter_data.hpp"

namespace velmor {

// One data set per group of `data`, in order: its points (borrowed from `data`), its name when there are group
// names, the theme's chart style of its position, dots.
std::vector<kit::Dataset> scatter_datasets(const ScatterData& data);

class ScatterPlot : public Component {
public:
  explicit ScatterPlot(ScatterData data) : data_(std::move(data)) {}

  // Within the area less 7 columns on each side and 3 rows at the top and the bottom (nothing below 14 x 6): the
  // "Scatter Plot" box, both axes titled by their columns with the bounds as labels, the legend while it fits.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  // Esc and q post CloseTabModal; Enter does nothing.
  bool handle(const kit::KeyEvent& key) override;

  const ScatterData& data() const { return data_; }

private:
  ScatterData data_;
};

}  // namespace velmor
