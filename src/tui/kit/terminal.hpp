#pragma once
// Double-buffered drawing: each frame is drawn whole into the back buffer, then only what changed since the
// previous frame is written to the backend.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tui/kit/buffer.hpp"
#include "tui/kit/rect.hpp"
#include "util/error.hpp"

namespace velmor::kit {

// Where frames go: a real terminal, or memory in tests.
class Backend {
public:
  virtual ~Backend() = default;
  virtual Result<Size> size() = 0;
  // Bytes may be held until flush.
  virtual Status write(std::string_view bytes) = 0;
  virtual Status flush() = 0;
};

// A frame being drawn: the area of the whole screen and the buffer behind it.
class Frame {
public:
  Frame(Buffer& buffer, Rect area) : buffer_(buffer), area_(area) {}
  Rect area() const { return area_; }
  Buffer& buffer() { return buffer_; }

  template <typename W>
  void render_widget(const W& widget, Rect area) {
    widget.render(area, buffer_);
  }
  template <typename W, typename S>
  void render_stateful_widget(const W& widget, Rect area, S& state) {
    widget.render(area, buffer_, state);
  }

private:
  Buffer& buffer_;
  Rect area_;
};

class Terminal {
public:
  explicit Terminal(std::unique_ptr<Backend> backend);
  // Shows the cursor again if this terminal hid it; when that fails, says so on standard error.
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // One frame: follows the backend's size (a new size resizes both buffers and clears the screen), lets `render`
  // draw into a fresh buffer, writes the changed cells, hides the cursor if it is shown, flushes. An unchanged
  // frame writes nothing at all.
  template <typename F>
  Status draw(F&& render) {
    VELMOR_TRY(autoresize());
    Frame frame(buffers_[current_], area_);
    render(frame);
    return finish_frame();
  }

  // Erases the screen and forgets what it showed: the next frame writes every cell.
  Status clear();
  Status hide_cursor();
  Status show_cursor();
  bool cursor_hidden() const { return cursor_hidden_; }
  // Brings the buffers to the backend's size; clears the screen when it changed.
  Status autoresize();

  Rect area() const { return area_; }
  Backend& backend() { return *backend_; }
  // What the screen shows after the last frame.
  const Buffer& last_frame() const { return buffers_[1 - current_]; }

private:
  Status finish_frame();

  std::unique_ptr<Backend> backend_;
  Buffer buffers_[2];
  int current_ = 0;
  Rect area_;
  bool sized_ = false;
  bool repaint_ = false;
  bool cursor_hidden_ = false;
  std::string out_;
};

// A backend in memory: a settable size, and every byte written kept for inspection.
class TestBackend : public Backend {
public:
  explicit TestBackend(Size size) : size_(size) {}
  Result<Size> size() override { return size_; }
  Status write(std::string_view bytes) override;
  Status flush() override;

  void set_size(Size s) { size_ = s; }
  // Bytes written since the last call.
  std::string take_output();
  int flushes() const { return flushes_; }
  // Makes every later write fail with this text (empty: succeed again).
  void fail_writes(std::string message) { failure_ = std::move(message); }

private:
  Size size_;
  std::string written_;
  int flushes_ = 0;
  std::string failure_;
};

}  // namespace velmor::kit
