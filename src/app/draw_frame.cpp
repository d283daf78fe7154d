/*
 * Paints the screen as layers in one buffer, where whatever is drawn later covers what lies
 * beneath. The terminal's draw calls back into the application drawing, which reads the state and
 * hands each layer the full area. Each layer then works out its own rectangle, so a resize needs
 * no stored positions.
 */
#include "app/draw_frame.hpp"

#include <algorithm>

#include "app/fatal.hpp"
#include "app/terminal.hpp"
#include "config/settings.hpp"
#include "tui/kit/clear.hpp"
#include "tui/kit/gauge.hpp"
#include "tui/kit/layout.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/tabs_view.hpp"
#include "tui/widgets/themed.hpp"

namespace velmor {
namespace {

using kit::Constraint;
using kit::Flex;
using kit::Layout;

constexpr std::uint16_t kDownloadColumn = 40;
constexpr std::uint16_t kDownloadBox = 3;
constexpr std::uint16_t kStatusMaxWidth = 64;

void render_download(const DownloadJob& job, kit::Rect box, kit::Buffer& buffer) {
  kit::Block block = titled_block(job.url());
  kit::Rect inner = block.inner(box);
  kit::Clear{}.render(box, buffer);  // nothing beneath shows beside a short text
  block.render(box, buffer);
  auto percent = net::percent_done(job.progress());
  // Without a percentage there is no ratio to draw, so a text takes the gauge's place.
  if (!percent) {
    kit::Line(std::string(net::DOWNLOADING)).render(inner, buffer);
    return;
  }
  kit::Gauge gauge;
  // The gauge takes a fraction: 45 percent becomes 0.45.
  gauge.ratio = double(*percent) / 100.0;
  gauge.gauge_style = current_theme().block();
  gauge.render(inner, buffer);
}

}  // namespace

void render_downloads(const std::vector<DownloadJob>& jobs, kit::Rect area, kit::Buffer& buffer) {
  if (jobs.empty()) return;
  // The column sits at the right edge inside a margin of one cell: in an area 100 wide it covers x
  // 59 to 98.
  kit::Rect column =
      Layout::horizontal({Constraint::length(kDownloadColumn)}).with_margin({1, 1}).with_flex(Flex::End).split(area)[0];
  std::vector<Constraint> boxes(jobs.size(), Constraint::length(kDownloadBox));
  // Boxes are packed against the bottom in job order, the newest lowest; three jobs take 9 rows.
  auto rects = Layout::vertical(std::move(boxes)).with_flex(Flex::End).split(column);
  for (std::size_t i = 0; i < jobs.size(); ++i) render_download(jobs[i], rects[i], buffer);
}

void render_status(const std::string& message, kit::Rect area, kit::Buffer& buffer) {
  kit::Paragraph paragraph{kit::Text(message, current_theme().text())};
  paragraph.wrap = kit::Wrap{true};
  paragraph.block = themed_block();
  // The width must be settled before the height, because wrapping at it decides the number of
  // lines. A line width of 20 is kept, one of 200 becomes 64 and wraps.
  auto width = std::uint16_t(std::min<std::size_t>(kStatusMaxWidth, paragraph.line_width()));
  // Capped before the cast, since 65537 lines would otherwise turn into a height of 1.
  auto height = std::uint16_t(std::min<std::size_t>(paragraph.line_count(width), 0xFFFF));
  kit::Rect row =
      Layout::vertical({Constraint::length(height)}).with_margin({0, 3}).with_flex(Flex::End).split(area)[0];
  kit::Rect box = Layout::horizontal({Constraint::length(width)}).with_flex(Flex::Center).split(row)[0];
  kit::Clear{}.render(box, buffer);
  paragraph.render(box, buffer);
}

void render_app(App& app, kit::Frame& frame) {
  kit::Rect area = frame.area();
  frame.buffer().set_style(area, current_theme().background());
  // An open popup receives the keys, so the view beneath is drawn as inactive.
  bool inactive = app.popup.has_value();
  if (app.schema_view)
    render_schema_view(*app.schema_view, area, frame, inactive);
  else
    render_tabs_view(app, area, frame, inactive);
  if (app.popup) app.popup->component().render(area, frame, false);
  render_downloads(app.jobs, area, frame.buffer());
  if (app.status) render_status(app.status->text, area, frame.buffer());
}

Status draw_frame(App& app, kit::Terminal& terminal) {
  if (take_full_redraw()) {
    if (Status cleared = terminal.clear(); !cleared.ok()) fatal_exit(cleared.error());
  }
  return terminal.draw([&](kit::Frame& frame) { render_app(app, frame); });
}

}  // namespace velmor
