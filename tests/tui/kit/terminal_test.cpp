/*
 * Checks the exact bytes sent to the terminal, from the comparison of two buffers up to whole
 * frames. write_diff() turns the difference between two frames into cursor moves, attribute
 * changes and text. Terminal lets a callback fill the next frame, writes only what differs from
 * the last one to its backend, and repaints everything after a clear or a change of size. Each
 * frame is written on the assumption that the one before left the attributes reset, so that reset
 * is part of the expected output.
 */
#include "tui/kit/terminal.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "kit_test_support.hpp"
#include "support/case_printer.hpp"
#include "tui/kit/diff.hpp"
#include "tui/kit/paragraph.hpp"

namespace velmor::kit {
namespace {

using namespace testing;

// write_diff() appends to its output, so each call starts from an empty string.
std::string diff(const Buffer& prev, const Buffer& next, bool full = false) {
  std::string out;
  write_diff(prev, next, out, full);
  return out;
}

TEST(Diff, EqualFramesWriteNothing) {
  Buffer a = Buffer::with_lines({"abc", "d\u6771"});
  a.set_style(Rect(0, 0, 2, 1), fg(RED));
  // The frames hold a coloured pair and a wide character, so neither may count as a change when it
  // is the same on both sides.
  EXPECT_EQ(diff(a, a), "");
}

TEST(Diff, OnlyChangedCellsWithShortMoves) {
  Buffer prev = Buffer::with_lines({"abcde", "fghij"});
  Buffer next = Buffer::with_lines({"Abcxe", "fghiJ"});
  // Row 1 column 1 first, then two columns on: a relative move; then the next row: an absolute move.
  EXPECT_EQ(diff(prev, next), "\x1b[1HA\x1b[2Cx\x1b[2;5HJ");
  Buffer adjacent = Buffer::with_lines({"aXYde", "fghij"});
  // Writing X already moves the cursor to the next column, so Y needs no move.
  EXPECT_EQ(diff(prev, adjacent), "\x1b[1;2HXY");
  Buffer one_gap = Buffer::with_lines({"aXcYe", "fghij"});
  // A move by one column leaves out its count, which saves a byte.
  EXPECT_EQ(diff(prev, one_gap), "\x1b[1;2HX\x1b[CY");
}

TEST(Diff, AttributeChangesAreMinimal) {
  Buffer prev = blank(4, 1);
  Buffer next = Buffer::with_lines({"ABCD"});
  next.set_style(Rect(0, 0, 2, 1), mod(Modifier::BOLD));
  next.set_style(Rect(1, 0, 2, 1), mod(Modifier::ITALIC));
  // A bold, B bold italic, C italic (bold off with 22), D plain; then the attributes are reset.
  EXPECT_EQ(diff(prev, next), "\x1b[1H\x1b[1mA\x1b[3mB\x1b[22mC\x1b[23mD");
  Buffer dim_only = Buffer::with_lines({"AB"});
  dim_only.set_style(Rect(0, 0, 1, 1), Style().add(Modifier::BOLD).add(Modifier::DIM));
  dim_only.set_style(Rect(1, 0, 1, 1), mod(Modifier::DIM));
  // Code 22 switches off bold and dim together. To drop bold alone, dim has to be set again right
  // after it. The last cell leaves dim on, hence the closing reset, which the plain D above did
  // not need.
  EXPECT_EQ(diff(blank(2, 1), dim_only), "\x1b[1H\x1b[1;2mA\x1b[22;2mB\x1b[0m");
}

// The sgr field holds only the parameters; the test adds the move, the escape around them, the
// letter and the closing reset.
struct ColorCase {
  const char* name;
  Style style;
  std::string sgr;
};
using velmor::testing_support::PrintTo;

class DiffColors : public ::testing::TestWithParam<ColorCase> {};

TEST_P(DiffColors, UseTheShortestForm) {
  Buffer next = Buffer::with_lines({"x"});
  next.set_style(next.area(), GetParam().style);
  EXPECT_EQ(diff(blank(1, 1), next), "\x1b[1H\x1b[" + GetParam().sgr + "mx\x1b[0m");
}

// Named colours use the short codes: 30 to 37 and 90 to 97 for text, with 10 added for
// backgrounds, so White as a background is 107. Underline colours have no short form and go
// through the palette, where red is 58;5;1. Hex values are split into bytes: 0xFF0080 gives 255, 0
// and 128. When several settings change they share one sequence, with attributes first, then text
// colour, then background.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiffColors,
    ::testing::Values(ColorCase{"named_fg", fg(RED), "31"},
                      ColorCase{"gray_fg", fg(Color::named(Color::Kind::Gray)), "37"},
                      ColorCase{"dark_gray_fg", fg(Color::named(Color::Kind::DarkGray)), "90"},
                      ColorCase{"white_bg", bg(Color::named(Color::Kind::White)), "107"},
                      ColorCase{"black_bg", bg(Color::named(Color::Kind::Black)), "40"},
                      ColorCase{"rgb_fg", fg(Color::rgb(1, 2, 3)), "38;2;1;2;3"},
                      ColorCase{"indexed_bg", bg(Color::indexed(200)), "48;5;200"},
                      ColorCase{"underline_named", Style{std::nullopt, std::nullopt, RED, {}, {}}, "58;5;1"},
                      ColorCase{"underline_rgb", Style{std::nullopt, std::nullopt, Color::hex(0xFF0080), {}, {}},
                                "58;2;255;0;128"},
                      ColorCase{"everything", Style().set_fg(BLUE).set_bg(GREEN).add(Modifier::REVERSED), "7;34;42"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(Diff, ColourBackToDefault) {
  Buffer prev = Buffer::with_lines({"ab"});
  prev.set_style(prev.area(), Style().set_fg(RED).set_bg(BLUE));
  // Only the b differs, as the a keeps its colours.
  Buffer next = Buffer::with_lines({"ab"});
  next.set_style(Rect(0, 0, 1, 1), Style().set_fg(RED).set_bg(BLUE));
  EXPECT_EQ(diff(prev, next), "\x1b[1;2Hb");  // the pen starts plain, as every frame ends reset
}

TEST(Diff, WideClustersSkipTheirContinuation) {
  Buffer prev = Buffer::with_lines({"abcd"});
  Buffer next = Buffer::with_lines({"\u6771cx"});
  // The wide character leaves the cursor on the third column. The c there is unchanged, so a
  // single step reaches the x.
  EXPECT_EQ(diff(prev, next), "\x1b[1H\u6771\x1b[Cx");
  // Back to narrow cells: both halves are written.
  EXPECT_EQ(diff(next, prev), "\x1b[1Hab\x1b[Cd");
}

TEST(Diff, FullWritesEveryCell) {
  Buffer a = Buffer::with_lines({"ab", "cd"});
  // The same pair of equal frames gives no output without the full flag.
  EXPECT_EQ(diff(a, a, true), "\x1b[1Hab\x1b[2Hcd");
}

TEST(Diff, NoControlByteFromTextReachesTheOutput) {
  Buffer next = blank(20, 1);
  next.set_string(0, 0, "\x1b]52;c;aGk=\x07\x1b[2J\x9b", Style{});
  std::string out = diff(blank(20, 1), next);
  // The only escape sequence allowed is the opening cursor move, which ends at the first H. The
  // text is plain, so no attribute codes or closing reset follow it.
  std::string after_move = out.substr(out.find('H') + 1);
  for (char c : after_move) {
    // Where char is signed, the bytes of the replacement character are negative and would pass for
    // control bytes without this cast.
    auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " in " << out;
  }
  EXPECT_EQ(after_move, "\ufffd]52;c;aGk=\ufffd\ufffd[2J\ufffd");  // a lone 0x9B would be CSI to some terminals
}

// Keeps what a Terminal wrote after the terminal itself is gone.
class SharedBackend : public Backend {
public:
  // The Terminal owns and destroys its backend, so the text is kept in a string shared with the
  // test.
  SharedBackend(Size s, std::shared_ptr<std::string> sink) : size_(s), sink_(std::move(sink)) {}
  Result<Size> size() override { return size_; }
  Status write(std::string_view b) override {
    sink_->append(b);
    return ok_status();
  }
  Status flush() override { return ok_status(); }

private:
  Size size_;
  std::shared_ptr<std::string> sink_;
};

struct TerminalFixture : ::testing::Test {
  TestBackend* backend = nullptr;
  std::unique_ptr<Terminal> term;
  void SetUp() override {
    auto b = std::make_unique<TestBackend>(Size{4, 2});
    // The pointer is taken before ownership moves into the Terminal. It is only borrowed and stays
    // valid as long as term lives.
    backend = b.get();
    term = std::make_unique<Terminal>(std::move(b));
  }
  Status draw_text(std::string_view text) {
    return term->draw([&](Frame& f) { f.buffer().set_string(0, 0, text, Style{}); });
  }
};

TEST_F(TerminalFixture, FirstFrameIsWholeThenOnlyChanges) {
  ASSERT_TRUE(draw_text("ab").ok());
  // The first frame has nothing to compare with, so its blank cells are written too. The cursor is
  // hidden once, after the text, and later frames do not repeat that.
  EXPECT_EQ(backend->take_output(), "\x1b[1Hab  \x1b[2H    \x1b[?25l");
  EXPECT_TRUE(term->cursor_hidden());
  ASSERT_TRUE(draw_text("ab").ok());
  EXPECT_EQ(backend->take_output(), "");  // unchanged frame: zero bytes
  ASSERT_TRUE(draw_text("aX").ok());
  EXPECT_EQ(backend->take_output(), "\x1b[1;2HX");
  EXPECT_EQ(row_text(term->last_frame(), 0), "aX  ");
}

TEST_F(TerminalFixture, ClearRepaintsEveryCell) {
  ASSERT_TRUE(draw_text("ab").ok());
  backend->take_output();
  ASSERT_TRUE(term->clear().ok());
  // clear() writes at once, without waiting for the next draw. The attributes are reset first
  // because many terminals erase with the current background colour.
  EXPECT_EQ(backend->take_output(), "\x1b[0m\x1b[2J");
  ASSERT_TRUE(draw_text("ab").ok());
  EXPECT_EQ(backend->take_output(), "\x1b[1Hab  \x1b[2H    ");
}

TEST_F(TerminalFixture, ResizeClearsAndRedraws) {
  ASSERT_TRUE(draw_text("ab").ok());
  backend->take_output();
  backend->set_size({3, 1});
  ASSERT_TRUE(draw_text("ab").ok());
  // Nobody tells the Terminal about the new size: draw() notices it, clears the screen and paints
  // the whole frame at 3 by 1.
  EXPECT_EQ(backend->take_output(), "\x1b[0m\x1b[2J\x1b[1Hab ");
  EXPECT_EQ(term->area(), Rect(0, 0, 3, 1));
  int frame_width = 0;
  ASSERT_TRUE(term->draw([&](Frame& f) { frame_width = f.area().width; }).ok());
  EXPECT_EQ(frame_width, 3);
}

TEST_F(TerminalFixture, BackendFailuresAreReturned) {
  backend->fail_writes("broken pipe");
  Status s = draw_text("ab");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "broken pipe");
  // The same Terminal is used again once the backend stops failing, so one failed frame does not
  // block later ones.
  backend->fail_writes("");
  EXPECT_TRUE(draw_text("ab").ok());
}

TEST_F(TerminalFixture, ZeroSizeTerminal) {
  backend->set_size({0, 0});
  ASSERT_TRUE(draw_text("ab").ok());
  // There are no cells to write, but the cursor is still hidden as on any first frame.
  EXPECT_EQ(backend->take_output(), "\x1b[?25l");
}

TEST_F(TerminalFixture, WidgetsThroughTheFrame) {
  ASSERT_TRUE(term->draw([](Frame& f) { f.render_widget(Paragraph(Text("hi")), f.area()); }).ok());
  EXPECT_EQ(row_text(term->last_frame(), 0), "hi  ");
}

TEST(Terminal, ShowsTheCursorWhenDestroyedHidden) {
  auto sink = std::make_shared<std::string>();
  {
    Terminal t(std::make_unique<SharedBackend>(Size{1, 1}, sink));
    ASSERT_TRUE(t.draw([](Frame&) {}).ok());
  }
  // The sequence is 6 bytes long and must be the very last output. The substr() call needs at
  // least that many bytes in the string, which the draw above supplies.
  EXPECT_EQ(sink->substr(sink->size() - 6), "\x1b[?25h");
  auto quiet = std::make_shared<std::string>();
  { Terminal t(std::make_unique<SharedBackend>(Size{1, 1}, quiet)); }
  // This Terminal never drew, so it never hid the cursor and has nothing to restore.
  EXPECT_EQ(*quiet, "");
}

}  // namespace
}  // namespace velmor::kit
