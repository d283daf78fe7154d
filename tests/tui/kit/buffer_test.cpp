#include "tui/kit/buffer.hpp"

#include <gtest/gtest.h>

#include "kit_test_support.hpp"
#include "tui/kit/clear.hpp"
#include "tui/kit/text.hpp"
#include "tui/kit/utf8.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

TEST(Buffer, WideClusterIsFollowedByAContinuationCell) {
  Buffer buf = blank(5, 1);
  EXPECT_EQ(buf.set_string(0, 0, "a\u6771b", Style{}), 4);
  EXPECT_EQ(buf.cell({1, 0})->symbol(), "\u6771");
  EXPECT_EQ(buf.cell({1, 0})->width(), 2);
  EXPECT_TRUE(buf.cell({2, 0})->is_continuation());
  EXPECT_EQ(buf.cell({3, 0})->symbol(), "b");
  EXPECT_EQ(row_text(buf, 0), "a\u6771b ");
}

TEST(Buffer, ControlCharactersBecomePlaceholders) {
  Buffer buf = blank(6, 1);
  buf.set_string(0, 0, std::string("a\tb\x1b[2J", 7), Style{});
  EXPECT_EQ(row_text(buf, 0), "a\ufffdb\ufffd[2");
  for (const Cell& c : buf.content())
    for (char ch : c.symbol()) EXPECT_FALSE(ch == '\x1b' || ch == '\t') << "control byte reached a cell";
  buf.set_string(0, 0, "\u0085\x7f\x9b", Style{});  // C1 as a character, DEL, and C1 CSI as a stray byte
  EXPECT_EQ(row_text(buf, 0), "\ufffd\ufffd\ufffd\ufffd[2");
}

TEST(Buffer, EveryWayInIsSanitised) {
  Buffer buf = blank(8, 1);
  EXPECT_TRUE(buf.put_symbol(0, 0, "\x1b[2J", Style{}));   // only the first cluster, and that one is a control
  EXPECT_TRUE(buf.put_symbol(1, 0, "\u6771x", Style{}));   // the first cluster, two cells wide
  EXPECT_TRUE(buf.put_cluster(3, 0, "\x9b", 1, Style{}));  // a stray C1 byte
  EXPECT_EQ(buf.put_ascii(4, 0,
                          "a\x07"
                          "b",
                          Style{}),
            3u);
  EXPECT_FALSE(buf.put_symbol(7, 0, "\u4eac", Style{}));  // does not fit
  EXPECT_FALSE(buf.put_symbol(0, 0, "\u0301", Style{}));  // zero width: nothing to draw
  EXPECT_EQ(row_text(buf, 0), "\ufffd\u6771\ufffda\ufffdb ");
  EXPECT_TRUE(buf.cell({2, 0})->is_continuation());
}

TEST(Buffer, ZeroWidthClustersAreDropped) {
  Buffer buf = blank(4, 1);
  EXPECT_EQ(buf.set_string(0, 0, "\u200b\u0301ab", Style{}), 2);
  EXPECT_EQ(row_text(buf, 0), "ab  ");
}

TEST(Buffer, WideClusterThatDoesNotFitEndsTheText) {
  Buffer buf = blank(3, 1);
  EXPECT_EQ(buf.set_string(0, 0, "ab\u6771c", Style{}), 2);
  EXPECT_EQ(row_text(buf, 0), "ab ");
  EXPECT_EQ(buf.set_stringn(0, 0, "\u6771\u4eac", 3, Style{}), 2);
  EXPECT_EQ(row_text(buf, 0), "\u6771 ");
}

TEST(Buffer, OverwritingHalfAWideClusterBlanksTheOtherHalf) {
  Buffer buf = blank(4, 1);
  buf.set_string(0, 0, "\u6771\u4eac", Style{});
  buf.set_string(1, 0, "x", Style{});  // onto the continuation of the first
  EXPECT_EQ(row_text(buf, 0), " x\u4eac");
  buf.set_string(2, 0, "y", Style{});  // onto the start of the second
  EXPECT_EQ(row_text(buf, 0), " xy ");
  EXPECT_FALSE(buf.cell({3, 0})->is_continuation());
}

TEST(Buffer, WritesOutsideTheAreaAreDropped) {
  Buffer buf(Rect(2, 2, 3, 1));
  EXPECT_EQ(buf.set_string(0, 0, "abc", Style{}), 0);
  buf.set_string(4, 2, "xyz", Style{});
  EXPECT_EQ(row_text(buf, 2), "  x");
  EXPECT_EQ(buf.cell({9, 9}), nullptr);
  buf.set_style(Rect(0, 0, 100, 100), bg(RED));
  for (const Cell& c : buf.content()) EXPECT_EQ(c.bg, RED);
}

TEST(Buffer, LongClustersStayWholeAndCompareByText) {
  // A family joined by ZWJ, a flag and a keycap are longer than a cell holds inline.
  std::string family = "\U0001F468\u200d\U0001F469\u200d\U0001F467\u200d\U0001F466\u200d\U0001F476";
  std::string flag = "\U0001F1E9\U0001F1EA", keycap = "1\ufe0f\u20e3";
  Buffer a = blank(7, 1), b = blank(7, 1);
  a.set_string(0, 0, family + flag + keycap + "x", Style{});
  b.set_string(0, 0, family + flag + keycap + "x", Style{});
  EXPECT_EQ(a.cell({0, 0})->symbol(), family);
  EXPECT_EQ(a.cell({0, 0})->width(), 2);
  EXPECT_EQ(a.cell({2, 0})->symbol(), flag);
  EXPECT_EQ(a.cell({4, 0})->symbol(), keycap);
  EXPECT_EQ(a.cell({6, 0})->symbol(), "x");
  EXPECT_EQ(a, b);  // equal text, equal cells, whichever buffer holds them
  b.set_string(2, 0, "\U0001F1EB\U0001F1F7", Style{});
  EXPECT_FALSE(a == b);
}

TEST(Buffer, StylesPatchWhatIsThere) {
  Buffer buf = blank(2, 1);
  buf.set_style(buf.area(), Style().set_fg(RED).add(Modifier::BOLD));
  buf.set_string(0, 0, "a", Style().set_bg(BLUE).remove(Modifier::BOLD).add(Modifier::ITALIC));
  const Cell* c = buf.cell({0, 0});
  EXPECT_EQ(c->fg, RED);
  EXPECT_EQ(c->bg, BLUE);
  EXPECT_EQ(c->modifier, Modifier(Modifier::ITALIC));
  EXPECT_EQ(buf.cell({1, 0})->modifier, Modifier(Modifier::BOLD));
}

TEST(Buffer, ClearResetsCellsAndCutWideClusters) {
  Buffer buf = blank(4, 2);
  buf.set_style(buf.area(), bg(RED));
  buf.set_string(0, 0, "\u6771\u4eac", Style{});
  Clear{}.render(Rect(1, 0, 2, 1), buf);
  EXPECT_EQ(row_text(buf, 0), "    ");
  EXPECT_EQ(buf.cell({1, 0})->bg, Color::reset());
  EXPECT_EQ(buf.cell({0, 0})->bg, RED);  // outside: only its glyph went, being half of a cleared cluster
  EXPECT_EQ(buf.cell({0, 1})->bg, RED);
}

TEST(Buffer, CopyWithHorizontalOffset) {
  Buffer canvas = blank(10, 2);
  canvas.set_string(0, 0, "0123456789", fg(GREEN));
  canvas.set_string(0, 1, "ab\u6771cd\u4eacef", Style{});  // a b 東東 c d 京京 e f
  Buffer screen = blank(6, 3);
  screen.set_string(0, 2, "keep", Style{});
  screen.copy_from(canvas, {3, 0}, Rect(1, 0, 4, 2));
  EXPECT_EQ(row_text(screen, 0), " 3456 ");
  EXPECT_EQ(screen.cell({1, 0})->fg, GREEN);
  // Column 3 of row 1 is the second half of 東 and the last column starts 京: both cut, both blank.
  EXPECT_EQ(row_text(screen, 1), "  cd  ");
  EXPECT_EQ(row_text(screen, 2), "keep  ");
}

TEST(Buffer, CopyIsClippedToBothBuffers) {
  Buffer canvas = Buffer::with_lines({"abc"});
  Buffer screen = blank(4, 1);
  screen.copy_from(canvas, {1, 0}, Rect(2, 0, 10, 5));
  EXPECT_EQ(row_text(screen, 0), "  bc");
  screen.copy_from(canvas, {60000, 0}, screen.area());
  EXPECT_EQ(row_text(screen, 0), "  bc");
}

TEST(Buffer, DebugStringShowsGridAndStyleRuns) {
  Buffer buf = Buffer::with_lines({"ab", "c"});
  buf.set_style(Rect(1, 0, 1, 1), Style().set_fg(Color::hex(0x102030)).add(Modifier::BOLD));
  std::string text = debug_string(buf);
  EXPECT_NE(text.find("\"ab\""), std::string::npos);
  EXPECT_NE(text.find("\"c \""), std::string::npos);
  EXPECT_NE(text.find("x: 1, y: 0, fg: #102030, bg: Reset, modifier: BOLD"), std::string::npos) << text;
  EXPECT_NE(text.find("x: 0, y: 1, fg: Reset"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmor::kit
