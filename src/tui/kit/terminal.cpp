/*
 * Carries a frame from the drawing buffer to the backend. buffers_[current_] is the one being
 * drawn and the other holds what the screen shows; finish_frame writes their difference and then
 * swaps the roles. While repaint_ is set, the old buffer is not trusted to match the screen.
 */
#include "tui/kit/terminal.hpp"

#include <unistd.h>

#include "tui/kit/diff.hpp"
#include "tui/kit/tty.hpp"

namespace velmor::kit {

Terminal::Terminal(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Terminal::~Terminal() {
  if (!cursor_hidden_) return;
  Status s = show_cursor();
  if (!s.ok()) {
    std::string line = "Failed to show the cursor: " + s.error().message() + "\n";
    (void)tty::write_all(STDERR_FILENO, line);
  }
}

Status Terminal::autoresize() {
  auto size = backend_->size();
  if (!size.ok()) return std::move(size).error();
  Rect area(0, 0, size->width, size->height);
  // sized_ tells a terminal never measured from one measured as 0 by 0, since both have an empty
  // area_.
  if (sized_ && area == area_) return ok_status();
  bool was_sized = sized_;
  area_ = area;
  sized_ = true;
  buffers_[0].resize(area);
  buffers_[1].resize(area);
  if (was_sized) return clear();
  // The first frame cannot know what the screen shows.
  repaint_ = true;
  return ok_status();
}

Status Terminal::clear() {
  VELMOR_TRY(backend_->write("\x1b[0m\x1b[2J"));
  // The erased screen is blank, so the buffer that stands for it is blanked too.
  buffers_[1 - current_].reset();
  repaint_ = true;
  return backend_->flush();
}

Status Terminal::hide_cursor() {
  VELMOR_TRY(backend_->write(tty::HIDE_CURSOR));
  VELMOR_TRY(backend_->flush());
  // Set only once the flush has succeeded; after a failure the next finished frame tries again.
  cursor_hidden_ = true;
  return ok_status();
}

Status Terminal::show_cursor() {
  VELMOR_TRY(backend_->write(tty::SHOW_CURSOR));
  VELMOR_TRY(backend_->flush());
  cursor_hidden_ = false;
  return ok_status();
}

Status Terminal::finish_frame() {
  out_.clear();
  write_diff(buffers_[1 - current_], buffers_[current_], out_, repaint_);
  if (!out_.empty()) VELMOR_TRY(backend_->write(out_));
  repaint_ = false;
  // The frame just written becomes the previous one, and the older buffer is wiped for the next
  // drawing.
  current_ = 1 - current_;
  buffers_[current_].reset();
  if (!cursor_hidden_) VELMOR_TRY(hide_cursor());
  return backend_->flush();
}

Status TestBackend::write(std::string_view bytes) {
  // The failure text makes flush fail as well as write.
  if (!failure_.empty()) return Error(failure_);
  written_.append(bytes);
  return ok_status();
}

Status TestBackend::flush() {
  if (!failure_.empty()) return Error(failure_);
  ++flushes_;
  return ok_status();
}

std::string TestBackend::take_output() {
  std::string out;
  out.swap(written_);
  return out;
}

}  // namespace velmor::kit
