// Widgets drawn into a buffer that is only a window of their area fill the window exactly as the same part of a
// full drawing: the grid's off-screen canvas can be as small as the screen whatever the columns' widths.

#include <gtest/gtest.h>

#include "kit_test_support.hpp"
#include "tui/kit/paragraph.hpp"
#include "tui/kit/table.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

Table wide_table() {
  Table t;
  t.block = Block::bordered();
  t.block->add_title(Line(" title in the middle ").align(Alignment::Center));
  t.column_spacing = 2;
  t.widths = {Constraint::length(7), Constraint::length(25), Constraint::length(9), Constraint::length(4)};
  t.header = Row({TableCell(Text("id")), TableCell(Text("name")),
                  TableCell(Text(Line("value").align(Alignment::Right))), TableCell(Text("x"))},
                 fg(YELLOW));
  for (int i = 0; i < 6; ++i) {
    t.rows.push_back(
        Row({TableCell(Text(std::to_string(i * 977))),
             TableCell(Text(i % 2 ? "東京 and some more text here" : "plain words")),
             TableCell(Text(Line(std::to_string(i * 3.25)).align(Alignment::Right))), TableCell(Text("é"))},
            bg(i % 2 ? BLUE : GREEN)));
  }
  t.row_highlight_style = mod(Modifier::REVERSED);
  return t;
}

// Every cell of the window equals the full drawing's cell, except where a wide cluster is cut by a window edge.
void expect_window_matches(const Buffer& full, const Buffer& window) {
  Rect w = window.area();
  for (std::uint16_t y = w.top(); y < w.bottom(); ++y) {
    for (std::uint16_t x = w.left(); x < w.right(); ++x) {
      const Cell* f = full.cell({x, y});
      if ((x == w.left() && f->is_continuation()) || (f->width() == 2 && x + 1 >= w.right())) continue;
      const Cell* c = window.cell({x, y});
      EXPECT_EQ(c->symbol(), f->symbol()) << "at " << x << "," << y;
      EXPECT_TRUE(c->style() == f->style()) << "style at " << x << "," << y;
    }
  }
}

TEST(Window, TableInAWindowMatchesTheFullDrawing) {
  Table t = wide_table();
  TableState full_state{3, 0};
  Buffer full = render(t, 60, 8, full_state);
  for (std::uint16_t x0 : {0, 1, 9, 10, 11, 17, 30, 52}) {
    Buffer window(Rect(x0, 0, 8, 8));
    TableState state{3, 0};
    t.render(Rect(0, 0, 60, 8), window, state);
    SCOPED_TRACE("window at column " + std::to_string(x0));
    expect_window_matches(full, window);
    EXPECT_EQ(state.offset, full_state.offset);
  }
}

TEST(Window, WrappedParagraphInAWindow) {
  Paragraph p(Text("a long text with 東京 that wraps\nand a second line").align(Alignment::Center));
  p.wrap = Wrap{true};
  p.block = Block::bordered();
  Buffer full = render(p, 21, 6);
  Buffer window(Rect(5, 1, 7, 4));
  p.render(Rect(0, 0, 21, 6), window);
  expect_window_matches(full, window);
}

}  // namespace
}  // namespace velmor::kit
