#pragma once
// A rectangle of cells that widgets draw into. Writes outside the area are dropped; a wide cluster is always
// followed by its continuation cell, and overwriting either half of it blanks the other.

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tui/kit/cell.hpp"
#include "tui/kit/rect.hpp"
#include "tui/kit/style.hpp"

namespace velmor::kit {

struct Span;
struct Line;

class Buffer {
public:
  Buffer() = default;
  explicit Buffer(Rect area) : area_(area), cells_(area.area()) {}
  // A buffer at (0, 0) holding these lines, as wide as the widest; for tests and examples.
  static Buffer with_lines(std::initializer_list<std::string_view> lines);

  Rect area() const { return area_; }
  const std::vector<Cell>& content() const { return cells_; }

  // nullptr outside the area.
  const Cell* cell(Position p) const { return area_.contains(p) ? &cells_[index_of(p)] : nullptr; }
  Cell* cell(Position p) { return area_.contains(p) ? &cells_[index_of(p)] : nullptr; }
  std::size_t index_of(Position p) const {
    return std::size_t(p.y - area_.y) * area_.width + std::size_t(p.x - area_.x);
  }

  // Every cell blank in the default colours.
  void reset();
  // New area, every cell blank.
  void resize(Rect area);

  // Every cell of `area` (clipped) back to a blank in the default colours; a wide cluster cut by the edge too.
  void clear(Rect area);

  // Lays `style` over every cell of `area` (clipped to the buffer).
  void set_style(Rect area, const Style& style);

  // Draws `text` from (x, y), at most `max_width` cells, `style` laid over each cell written. Control characters
  // become placeholders, zero-width clusters are dropped, a cluster that does not fit whole ends the text.
  // Returns the column after the last cell written.
  std::uint16_t set_stringn(std::uint16_t x, std::uint16_t y, std::string_view text, std::size_t max_width,
                            const Style& style);
  std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style) {
    return set_stringn(x, y, text, 0xFFFF, style);
  }
  std::uint16_t set_span(std::uint16_t x, std::uint16_t y, const Span& span, std::size_t max_width);
  // The line's spans in order, each in the line's style patched by the span's.
  std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const Line& line, std::size_t max_width);

  // Puts the first grapheme cluster of `symbol` at (x, y), as many cells wide as it is, and lays `style` over it. A
  // control character or invalid UTF-8 becomes the placeholder; a zero-width cluster is not drawn. False, and nothing
  // drawn, when it does not fit inside the area.
  bool put_symbol(std::uint16_t x, std::uint16_t y, std::string_view symbol, const Style& style);
  // The same for drawing code that has measured the cluster already (GraphemeCursor): `width` is trusted (1 or
  // 2), but control bytes and invalid UTF-8 still become the placeholder.
  bool put_cluster(std::uint16_t x, std::uint16_t y, std::string_view cluster, std::uint8_t width, const Style& style);

  // Puts ASCII bytes, one cell each, from (x, y) on and lays `style` over them; a byte that is not printable ASCII
  // becomes the placeholder, bytes that fall outside the area are dropped. Returns how many were put.
  std::size_t put_ascii(std::uint16_t x, std::uint16_t y, std::string_view ascii, const Style& style);

  // Copies the cells of `src` that start at `src_origin` into `dst` of this buffer (both clipped). A wide cluster
  // cut by either edge of `dst` is shown as a blank in its style.
  void copy_from(const Buffer& src, Position src_origin, Rect dst);

  bool operator==(const Buffer& o) const { return area_ == o.area_ && cells_ == o.cells_; }

private:
  void place(std::uint16_t x, std::uint16_t y, std::string_view symbol, std::uint8_t width);
  void blank_left_owner(std::uint16_t x, std::uint16_t y);
  void blank_orphans(std::uint16_t x, std::uint16_t y);

  Rect area_;
  std::vector<Cell> cells_;
};

// The buffer as rows of text followed by the runs of equal style, for test failures and debugging.
std::string debug_string(const Buffer& buffer);
// GoogleTest finds this by argument-dependent lookup.
void PrintTo(const Buffer& buffer, std::ostream* os);

}  // namespace velmor::kit
