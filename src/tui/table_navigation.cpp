/*
 * Turns key events into changes of a view's selected row, first row and horizontal offset.
 * navigate picks one movement per key; the row and page functions can also be called directly, and
 * toggle_layout is not bound to a key here. Paging relies on the rendered_rows, and column jumps
 * on the column_starts, that the view already holds. Offsets may be left past the last useful
 * position, because the next draw caps them.
 */
#include "tui/table_navigation.hpp"

#include <algorithm>

namespace velmor {

using kit::KeyCode;
using kit::KeyEvent;
using kit::KeyModifiers;

namespace {

constexpr std::uint8_t NONE = KeyModifiers::NONE;
constexpr std::uint8_t SHIFT = KeyModifiers::SHIFT;
constexpr std::uint8_t CTRL = KeyModifiers::CONTROL;
constexpr std::uint8_t ALT = KeyModifiers::ALT;

// Subtraction that stops at 0: these are unsigned values, so a plain 3 - 5 would wrap to a huge
// index.
std::size_t sub_floor(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

void first_row(TableView& v) {
  if (v.row_count() > 0) v.selected_row = 0;
}

void last_row(TableView& v) {
  if (v.row_count() > 0) v.selected_row = v.row_count() - 1;
}

// Moves the selection and the first row by `step` rows, only while a row is selected.
void move_page(TableView& v, std::size_t step, bool up) {
  // Unlike row_up and row_down, paging does not create a selection.
  if (!v.selected_row) return;
  std::size_t rows = v.row_count();
  std::size_t s = *v.selected_row;
  if (rows > 0) v.selected_row = std::min(rows - 1, up ? sub_floor(s, step) : s + step);
  // The limit here is rows, not rows - 1. With 100 rows, selection 95, offset 90 and a step of 20
  // down, the selection becomes 99 and the offset 100, which the draw then settles.
  v.offset = std::min(rows, up ? sub_floor(v.offset, step) : v.offset + step);
}

// The starts of the columns with the total width last; [0] for a view that has none yet.
const std::vector<std::size_t>& starts_of(const TableView& v) {
  // Static because a reference to it is returned. The list is never empty, which move_horizontal
  // needs for size() - 1 and back().
  static const std::vector<std::size_t> none{0};
  return v.column_starts.empty() ? none : v.column_starts;
}

// The index of the greatest start at or before `x` (0 when there is none).
std::size_t column_containing(const std::vector<std::size_t>& starts, std::size_t x) {
  // Needs ascending starts. With starts 0, 5, 12 and x = 7, the first greater start is at index 2,
  // so the answer is column 1.
  auto it = std::upper_bound(starts.begin(), starts.end(), x);
  return it == starts.begin() ? 0 : std::size_t(it - starts.begin()) - 1;
}

enum class Horizontal { CellLeft, CellRight, ColumnLeft, ColumnRight, Home, End };

void move_horizontal(TableView& v, Horizontal move) {
  if (v.layout.is_fit()) return;
  std::size_t& x = v.layout.horizontal_offset;
  const auto& starts = starts_of(v);
  // The last entry is the total width, so there is one column fewer than entries; n is 0 for a
  // view without starts.
  std::size_t n = starts.size() - 1;
  std::size_t last = sub_floor(n, 1);
  switch (move) {
    case Horizontal::CellLeft: x = sub_floor(x, 1); break;
    // Not capped here, and neither is End, which jumps to the full width.
    case Horizontal::CellRight: ++x; break;
    case Horizontal::Home: x = 0; break;
    case Horizontal::End: x = starts.back(); break;
    // Looking up x - 1 makes a column's first cell belong to the column before. With starts 0, 5,
    // 12, x = 7 goes back to 5, and x = 5 goes on to 0.
    case Horizontal::ColumnLeft: x = starts[std::min(column_containing(starts, sub_floor(x, 1)), last)]; break;
    case Horizontal::ColumnRight: {
      // Beyond the total width the lookup gives n, so it is held to the last column: with starts
      // 0, 5, 12, any x from 5 up leads to 12. Without columns k + 1 exceeds n and x becomes 0.
      std::size_t k = std::min(column_containing(starts, x), last);
      x = k + 1 <= n ? starts[k + 1] : 0;
      break;
    }
  }
}

bool is_key(const KeyEvent& key, KeyCode::Kind kind, std::uint8_t mods = NONE) { return key.is(kind, mods); }
bool is_char(const KeyEvent& key, char32_t c, std::uint8_t mods = NONE) { return key.is_char(c, mods); }
// Ignores modifiers, since characters such as _ and $ need Shift on common layouts.
bool is_char_any(const KeyEvent& key, char32_t c) { return key.code.kind == KeyCode::Kind::Char && key.code.ch == c; }

}  // namespace

void row_up(TableView& v) {
  std::size_t rows = v.row_count();
  if (rows == 0) return;
  // Without a selection, up starts at the last row and down at the first. The min also repairs a
  // selection left beyond the end: 50 in a view of 10 rows becomes 9.
  v.selected_row = v.selected_row ? std::min(rows - 1, sub_floor(*v.selected_row, 1)) : rows - 1;
}

void row_down(TableView& v) {
  std::size_t rows = v.row_count();
  if (rows == 0) return;
  v.selected_row = v.selected_row ? std::min(rows - 1, *v.selected_row + 1) : 0;
}

void page_up(TableView& v) { move_page(v, v.rendered_rows, true); }
void page_down(TableView& v) { move_page(v, v.rendered_rows, false); }
// The division rounds down: 25 rendered rows give a step of 12, and a single one gives 0, which
// leaves the selection where it is.
void half_page_up(TableView& v) { move_page(v, v.rendered_rows / 2, true); }
void half_page_down(TableView& v) { move_page(v, v.rendered_rows / 2, false); }

void toggle_layout(TableView& v) {
  if (v.layout.is_fit()) {
    v.layout = ColumnLayout::scroll(0);
    return;
  }
  std::size_t n = v.column_count();
  // One cell per column plus the gaps between them: 10 columns with spacing 2 need 10 + 18 = 28
  // cells. If they do not fit, the layout and its offset stay as they are.
  std::size_t needed = std::min<std::size_t>(n + std::size_t(v.column_spacing) * sub_floor(n, 1), 0xFFFF);
  if (v.available_width >= needed) v.layout = ColumnLayout::fit();
}

bool navigate(TableView& v, const KeyEvent& key) {
  using K = KeyCode::Kind;
  // Releases are turned away first, so that one key stroke does not move twice.
  if (key.kind == kit::KeyEventKind::Release) return false;
  if (is_key(key, K::Up) || is_char(key, 'k') || is_char(key, 'p', CTRL)) {
    row_up(v);
  } else if (is_key(key, K::Down) || is_char(key, 'j') || is_char(key, 'n', CTRL)) {
    row_down(v);
  } else if (is_key(key, K::Home) || is_char(key, 'g')) {
    first_row(v);
  } else if (is_key(key, K::End) || is_char(key, 'G', SHIFT)) {
    last_row(v);
  } else if (is_key(key, K::PageUp) || is_char(key, 'b', CTRL)) {
    page_up(v);
  } else if (is_key(key, K::PageDown) || is_char(key, 'f', CTRL)) {
    page_down(v);
  } else if (is_char(key, 'u', CTRL)) {
    half_page_up(v);
  } else if (is_char(key, 'd', CTRL)) {
    half_page_down(v);
  } else if (is_key(key, K::Left) || is_char(key, 'h')) {
    move_horizontal(v, Horizontal::CellLeft);
  } else if (is_key(key, K::Right) || is_char(key, 'l')) {
    move_horizontal(v, Horizontal::CellRight);
  } else if (is_key(key, K::Left, ALT) || is_char(key, 'b') || is_char(key, 'b', ALT)) {
    move_horizontal(v, Horizontal::ColumnLeft);
  } else if (is_key(key, K::Right, ALT) || is_char(key, 'w') || is_char(key, 'f', ALT)) {
    move_horizontal(v, Horizontal::ColumnRight);
  } else if (is_char_any(key, '_')) {
    move_horizontal(v, Horizontal::Home);
  } else if (is_char_any(key, '$')) {
    move_horizontal(v, Horizontal::End);
  } else {
    return false;
  }
  return true;
}

}  // namespace velmor
