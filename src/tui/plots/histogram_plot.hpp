#pragma once
// The histogram of one column of a view, drawn as horizontal bars over the tab; the bars scroll when they do not
// fit. The plot keeps its own bars: it never follows later changes of the view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "tui/component/component.hpp"
#include "tui/plots/histogram_buckets.hpp"
#include "util/error.hpp"

namespace velmor {

class HistogramPlot : public Component {
public:
  explicit HistogramPlot(std::vector<HistogramBar> bars);

  // Within the area less 7 columns on each side and 3 rows at the top and the bottom (nothing below 14 x 6): the
  // "Histogram Plot" box with its scroll hint, the bars from `scroll` on. Drawing pulls `scroll` back so that the
  // last page stays full.
  void render(kit::Rect area, kit::Frame& frame, bool inactive) override;
  bool handle(const kit::KeyEvent& key) override { return handle_histogram_keys(key); }

  // Shift+Up/Shift+K and Shift+Down/Shift+J scroll one bar; q and Esc post CloseTabModal; Enter does nothing.
  bool handle_histogram_keys(const kit::KeyEvent& key);

  const std::vector<HistogramBar>& bars() const { return bars_; }
  std::size_t scroll() const { return scroll_; }
  std::uint64_t max_count() const { return max_count_; }

private:
  std::vector<HistogramBar> bars_;
  std::size_t scroll_ = 0;
  std::uint64_t max_count_ = 0;
};

// The histogram of `column`: `buckets` equal buckets for a number column; one bar per distinct value, most
// frequent first, for a boolean or text column (`buckets` is not used). Errors: the column is missing, its type is
// not one of those ("Unsupported column type"), and those of histogram_buckets.
Result<std::unique_ptr<HistogramPlot>> build_histogram(const engine::Frame& frame, std::string_view column,
                                                       std::size_t buckets);

}  // namespace velmor
