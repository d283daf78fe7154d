/*
 * Shows histogram bars in a box over the tab and builds that view from a column. build_histogram
 * picks the counting method by column type, turns the buckets into bars and hands them to the
 * plot, which owns them from then on. Keys only move the scroll position or post a close action;
 * the next draw brings the position back into range, because only drawing knows how many bars fit.
 */
#include "tui/plots/histogram_plot.hpp"

#include <algorithm>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "tui/kit/barchart.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/widgets/modal_area.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

using Kind = kit::KeyCode::Kind;
using engine::TypeId;
constexpr std::uint8_t SHIFT = kit::KeyModifiers::SHIFT;

enum class HistogramPath { Numbers, Values, Unsupported };

// Decides how a column is counted; a type not listed here ends as the "Unsupported column type"
// error of build_histogram.
HistogramPath path_of(const engine::DataType& type) {
  switch (type.id()) {
    case TypeId::UInt8:
    case TypeId::UInt16:
    case TypeId::UInt32:
    case TypeId::UInt64:
    case TypeId::Int8:
    case TypeId::Int16:
    case TypeId::Int32:
    case TypeId::Int64:
    case TypeId::Int128:
    case TypeId::Float32:
    case TypeId::Float64:
    case TypeId::Decimal: return HistogramPath::Numbers;
    case TypeId::Boolean:
    case TypeId::String: return HistogramPath::Values;
    default: return HistogramPath::Unsupported;
  }
}

kit::Block plot_box() {
  kit::Block box = titled_block("Histogram Plot");
  box.add_title(hint_line({{use_nerd_font() ? "\uf07d" : "Scroll", "Shift+↓↑/JK"}}), kit::TitlePosition::Bottom);
  return box;
}

}  // namespace

HistogramPlot::HistogramPlot(std::vector<HistogramBar> bars) : bars_(std::move(bars)) {
  // Computed once, since the bars do not change after construction; with no bars it stays 0.
  for (const auto& bar : bars_) max_count_ = std::max(max_count_, bar.value);
}

void HistogramPlot::render(kit::Rect area, kit::Frame& frame, bool) {
  kit::Rect popup = modal_area(area);
  if (popup.is_empty()) return;
  frame.buffer().clear(popup);
  kit::Block box = plot_box();
  kit::Rect inner = box.inner(popup);
  frame.render_widget(box, popup);

  std::size_t visible = inner.height;
  // With 24 bars and 10 rows the position stops at 14, showing bars 14 to 23. When all bars fit it
  // returns to 0, also after the terminal has grown.
  scroll_ = std::min(scroll_, bars_.size() > visible ? bars_.size() - visible : 0);
  kit::BarChart chart;
  // One row per bar and no gap is what lets the inner height serve as the number of visible bars.
  chart.bar_width = 1;
  chart.bar_gap = 0;
  // Scaled to the largest of all bars, not of those in view, so that a bar keeps its length while
  // scrolling.
  chart.max = max_count_;
  chart.style = current_theme().text();
  std::size_t end = std::min(bars_.size(), scroll_ + visible);
  for (std::size_t i = scroll_; i < end; ++i) {
    const HistogramBar& bar = bars_[i];
    chart.bars.push_back({bar.value, kit::Line(bar.label), bar.value_text, bar.style, {}});
  }
  frame.render_widget(chart, inner);
}

bool HistogramPlot::handle_histogram_keys(const kit::KeyEvent& key) {
  if (key.is(Kind::Up, SHIFT) || key.is_char(U'K', SHIFT)) {
    if (scroll_ > 0) --scroll_;
  } else if (key.is(Kind::Down, SHIFT) || key.is_char(U'J', SHIFT)) {
    // Not limited here, as the visible height is unknown; render clamps it before use.
    ++scroll_;
  } else if (key.is_char(U'q') || key.is(Kind::Esc)) {
    post_action(AppAction::plain(ActionId::CloseTabModal));
  } else if (!key.is(Kind::Enter)) {
    return false;
  }
  return true;
}

Result<std::unique_ptr<HistogramPlot>> build_histogram(const engine::Frame& frame, std::string_view column,
                                                       std::size_t buckets) {
  std::optional<std::size_t> index = frame.column_index(column);
  if (!index) return Error::format("column '{}' not found", column);
  // Starts as the error, so the unsupported case can just leave the switch and share the check
  // below.
  Result<std::vector<HistogramBucket>> counted = Error("Unsupported column type");
  switch (path_of(frame.schema()[*index].dtype)) {
    case HistogramPath::Numbers: counted = histogram_buckets(frame, *index, buckets); break;
    // The bucket number is not read on this path, which is why HistogramSetup can send 0 for a
    // text column.
    case HistogramPath::Values: counted = value_buckets(frame, *index); break;
    case HistogramPath::Unsupported: break;
  }
  if (!counted.ok()) return std::move(counted).error();
  return std::make_unique<HistogramPlot>(histogram_bars(*counted));
}

}  // namespace velmor
