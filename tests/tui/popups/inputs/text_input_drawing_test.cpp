/*
 * Checks what a one-line text input, the box that places popups and a titled input dialog paint
 * into an in-memory buffer. The input tests build a TextInput, may move its cursor with key
 * events, render it into a buffer one row high, then compare symbols, reversed cells and colours.
 * Each call of the draw helper starts from a new buffer, so the expected window follows from text,
 * cursor and width alone. The tests that paint hold a TestThemeScope, which has to exist before
 * the drawing because the expected colours depend on the theme.
 */
#include <gtest/gtest.h>

#include "support/key_events.hpp"
#include "support/test_theme.hpp"
#include "tui/kit/terminal.hpp"
#include "tui/popups/inputs/popup_box.hpp"
#include "tui/popups/inputs/text_input.hpp"
#include "tui/popups/inputs/text_input_dialog.hpp"

namespace velmor {
namespace {

using namespace testing_support;
using kit::Buffer;
using kit::Rect;

const kit::Color WHITE = kit::Color::named(kit::Color::Kind::White);
const kit::Color GRAY = kit::Color::named(kit::Color::Kind::Gray);
const kit::Color CYAN = kit::Color::named(kit::Color::Kind::Cyan);

std::string row_text(const Buffer& b, std::uint16_t y) {
  std::string s;
  // The cell behind a wide character must add an empty symbol. That is why four columns holding
  // one wide character are expected as that character plus two spaces, not three.
  for (std::uint16_t x = b.area().left(); x < b.area().right(); ++x) s += b.cell({x, y})->symbol();
  return s;
}

bool reversed(const Buffer& b, std::uint16_t x, std::uint16_t y) {
  return b.cell({x, y})->modifier.contains(kit::Modifier::REVERSED);
}

// The columns of row y drawn reversed.
std::vector<std::uint16_t> reversed_columns(const Buffer& b, std::uint16_t y) {
  std::vector<std::uint16_t> out;
  // Collects all reversed columns instead of stopping at the first, so comparing with a single
  // column also proves that no other cell is reversed.
  for (std::uint16_t x = b.area().left(); x < b.area().right(); ++x)
    if (reversed(b, x, y)) out.push_back(x);
  return out;
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

Buffer draw(const TextInput& input, std::uint16_t width, bool hide_cursor = false) {
  Buffer buf(Rect(0, 0, width, 1));
  input.render(buf.area(), buf, hide_cursor);
  return buf;
}

TEST(TextInputDrawing, TextInTextStyleAndTheCursorCellReversed) {
  TestThemeScope theme;
  TextInput input("abc");
  Buffer buf = draw(input, 6);
  EXPECT_EQ(row_text(buf, 0), "abc   ");
  for (std::uint16_t x = 0; x < 3; ++x) EXPECT_EQ(buf.cell({x, 0})->fg, WHITE);
  EXPECT_EQ(reversed_columns(buf, 0), std::vector<std::uint16_t>{3});
  EXPECT_EQ(buf.cell({3, 0})->fg, WHITE);

  // The cursor moves from column 3, behind the text, onto the c in column 2; with hide_cursor set,
  // no cell may be reversed.
  input.handle(key(KeyKind::Left));
  EXPECT_EQ(reversed_columns(draw(input, 6), 0), std::vector<std::uint16_t>{2});
  EXPECT_TRUE(reversed_columns(draw(input, 6, true), 0).empty());
}

TEST(TextInputDrawing, LongTextKeepsTheCursorInTheLastColumnAndHomeScrollsBack) {
  TestThemeScope theme;
  TextInput input;
  for (char c : std::string("abcdefghij")) input.handle(ch(c));
  // After ten letters the cursor stands at column 10. A width of 5 makes 10 - 4 = 6 the first
  // visible column, so the row starts at g and the cursor gets the last cell.
  Buffer end = draw(input, 5);
  EXPECT_EQ(row_text(end, 0), "ghij ");
  EXPECT_EQ(reversed_columns(end, 0), std::vector<std::uint16_t>{4});
  input.handle(key(KeyKind::Home));
  Buffer home = draw(input, 5);
  EXPECT_EQ(row_text(home, 0), "abcde");
  EXPECT_EQ(reversed_columns(home, 0), std::vector<std::uint16_t>{0});
}

TEST(TextInputDrawing, WideCharactersScrollByWholeClusters) {
  TestThemeScope theme;
  TextInput input("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");  // three wide ideographs, 6 columns
  Buffer buf = draw(input, 4);
  // The cursor column 6 needs a scroll of at least 3; whole clusters give 4.
  EXPECT_EQ(row_text(buf, 0), "\xE8\xAA\x9E  ");
  // Column 6 less the scroll of 4 leaves the cursor in cell 2.
  EXPECT_EQ(reversed_columns(buf, 0), std::vector<std::uint16_t>{2});
  input.handle(key(KeyKind::Left));
  Buffer before_last = draw(input, 4);
  // Column 4 needs a scroll of at least 1: the first whole cluster, 2 columns.
  EXPECT_EQ(row_text(before_last, 0), "\xE6\x9C\xAC\xE8\xAA\x9E");
  EXPECT_EQ(reversed_columns(before_last, 0), std::vector<std::uint16_t>{2});
}

// Far beyond 65535 columns (a large paste) the line still shows the text around the cursor.
TEST(TextInputDrawing, AVeryLongTextShowsTheTextAroundTheCursor) {
  TestThemeScope theme;
  std::string text;
  for (std::size_t i = 0; i < 200000; ++i) text += char('a' + i % 26);
  TextInput input(text + "XYZ");
  // The cursor is at column 200003, so a width of 6 starts at 200003 - 5 = 199998: two letters of
  // the long text, XYZ and the blank under the cursor. A column kept in 16 bits would wrap here.
  Buffer end = draw(input, 6);
  EXPECT_EQ(row_text(end, 0), text.substr(199998) + "XYZ ");
  EXPECT_EQ(reversed_columns(end, 0), std::vector<std::uint16_t>{5});
  // Now the cursor is inside the text. The window starts at 99998 and its sixth cell holds
  // character 100003.
  input.set_value(input.value(), 100003);
  Buffer middle = draw(input, 6);
  EXPECT_EQ(row_text(middle, 0), text.substr(99998, 6));
  EXPECT_EQ(reversed_columns(middle, 0), std::vector<std::uint16_t>{5});
}

TEST(TextInputDrawing, AWideCharacterCutByTheRightEdgeIsABlank) {
  TestThemeScope theme;
  TextInput input("ab\xE6\x97\xA5");
  // Home brings the scroll back to 0. The wide character would then need columns 2 and 3, but a
  // width of 3 ends at column 2, so half a character is replaced by a blank.
  input.handle(key(KeyKind::Home));
  EXPECT_EQ(row_text(draw(input, 3), 0), "ab ");
}

TEST(TextInputDrawing, PlaceholderInSubtextWithTheCursorOverItsFirstCharacter) {
  TestThemeScope theme;
  TextInput input;
  input.placeholder = "widths";
  Buffer buf = draw(input, 8);
  EXPECT_EQ(row_text(buf, 0), "widths  ");
  EXPECT_EQ(reversed_columns(buf, 0), std::vector<std::uint16_t>{0});
  EXPECT_EQ(buf.cell({0, 0})->fg, WHITE);  // the cursor cell takes the text style
  for (std::uint16_t x = 1; x < 6; ++x) EXPECT_EQ(buf.cell({x, 0})->fg, GRAY);
  EXPECT_TRUE(reversed_columns(draw(input, 8, true), 0).empty());
}

TEST(TextInputDrawing, MaskedInputNeverShowsItsText) {
  TestThemeScope theme;
  // The literal is in two pieces because a hex escape swallows following hex digits: \xA9 written
  // directly before the c would be read as \xA9c.
  TextInput input(
      "s\xC3\xA9"
      "cret");
  input.masked = true;
  input.handle(key(KeyKind::Left));
  Buffer buf = draw(input, 8);
  // Six stars for a text of seven bytes: the accented letter takes two bytes but counts as one
  // character.
  EXPECT_EQ(row_text(buf, 0), "******  ");
  EXPECT_EQ(reversed_columns(buf, 0), std::vector<std::uint16_t>{5});
}

TEST(TextInputDrawing, ZeroWidthAreaDrawsNothing) {
  TestThemeScope theme;
  Buffer buf(Rect(0, 0, 3, 1));
  // The buffer is wider than the area, so a stray write would show up in the comparison with an
  // untouched buffer.
  TextInput("abc").render(Rect(0, 0, 0, 1), buf, false);
  EXPECT_EQ(buf, Buffer(Rect(0, 0, 3, 1)));
}

// Three rows stay free above and below the box, so a frame 10 rows high leaves 10 - 6 = 4 for it,
// and one of 5 rows gives 0, not a negative height. The offsets count from the frame's own corner:
// x is 5 + (90 - 80) / 2 = 10 and y is 2 + 3 = 5 in the last case.
TEST(PopupBox, CentredColumnOf80InsideTheMargins) {
  struct Case {
    Rect frame;
    std::uint16_t height;
    Rect expected;
  };
  for (const Case& c : {
           Case{Rect(0, 0, 100, 40), 3, Rect(10, 3, 80, 3)},
           Case{Rect(0, 0, 101, 40), 3, Rect(10, 3, 80, 3)},   // the odd spare column goes right
           Case{Rect(0, 0, 50, 40), 5, Rect(0, 3, 50, 5)},     // narrower than 80: the whole width
           Case{Rect(0, 0, 100, 10), 25, Rect(10, 3, 80, 4)},  // cut to what the margins leave
           Case{Rect(0, 0, 100, 6), 3, Rect(10, 3, 80, 0)},    // no room at all
           Case{Rect(0, 0, 100, 5), 3, Rect(10, 3, 80, 0)},
           Case{Rect(5, 2, 90, 20), 4, Rect(10, 5, 80, 4)},  // a frame that does not start at 0
       }) {
    EXPECT_EQ(popup_box(c.frame, c.height), c.expected) << c.frame.width << "x" << c.frame.height;
  }
}

TEST(TextInputDialog, TitledBoxOfThreeRowsNearTheTop) {
  TestThemeScope theme;
  Buffer buf(Rect(0, 0, 100, 40));
  // Filling the screen with # shows both that the dialog blanks its inside and that it leaves the
  // cells around it alone.
  for (std::uint16_t y = 0; y < 40; ++y) buf.set_string(0, y, std::string(100, '#'), kit::Style());
  kit::Frame frame(buf, buf.area());
  TextInputDialog dialog(TextInput("ab"), std::string("Separator"));
  // The area passed here doesn't place the box: it still lands 80 columns wide at column 10, as
  // the frame demands.
  dialog.render(Rect(0, 0, 20, 20), frame, false);
  EXPECT_EQ(row_text(buf, 2), std::string(100, '#'));
  // The 67 dashes are the 80 columns less two corners and the 11 columns of the title with its
  // spaces.
  EXPECT_EQ(row_text(buf, 3), std::string(10, '#') + "╭ Separator " + repeat("─", 67) + "╮" + std::string(10, '#'));
  EXPECT_EQ(row_text(buf, 4), std::string(10, '#') + "│ab" + std::string(76, ' ') + "│" + std::string(10, '#'));
  EXPECT_EQ(row_text(buf, 6), std::string(100, '#'));
  EXPECT_EQ(buf.cell({10, 3})->fg, CYAN);
  // Column 10 for the box, 1 for the border and 2 for the text put the cursor at 13.
  EXPECT_EQ(reversed_columns(buf, 4), std::vector<std::uint16_t>{13});

  // Painting over the same buffer checks that the earlier reversed cell is reset, not just left
  // undrawn.
  dialog.render(Rect(), frame, true);
  EXPECT_TRUE(reversed_columns(buf, 4).empty());
}

}  // namespace
}  // namespace velmor
