#pragma once
// One frame of the whole screen, drawn from the application state: background, the main view, the popup, one
// progress box per download, then the status message over everything. The terminal writes only what changed.

#include "app/app.hpp"
#include "tui/kit/terminal.hpp"
#include "util/error.hpp"

namespace velmor {

// Repaints every cell when a full redraw was requested (a failure there is fatal), then draws and writes the
// frame. Returns the terminal's error.
Status draw_frame(App& app, kit::Terminal& terminal);

// The drawing itself, into a frame of any size.
void render_app(App& app, kit::Frame& frame);

void render_downloads(const std::vector<DownloadJob>& jobs, kit::Rect area, kit::Buffer& buffer);
void render_status(const std::string& message, kit::Rect area, kit::Buffer& buffer);

}  // namespace velmor
