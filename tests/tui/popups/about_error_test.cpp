/*
 * Renders the about and error popups into small buffers and checks their size, position, text and
 * colours, then the actions their keys post. Buffers are filled with dots before drawing, which
 * tells cells the popup blanked from cells it never touched. The last test covers post_error,
 * which turns a failed result into an action that shows the error. Keys and errors both go through
 * one action queue, emptied before each test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "support/test_theme.hpp"
#include "tui/kit/buffer.hpp"
#include "tui/popups/about.hpp"
#include "tui/popups/error.hpp"

namespace velmor {
namespace {

using kit::Buffer;
using kit::KeyCode;
using kit::KeyEvent;
using kit::Rect;

// Appends one symbol per cell. Box characters take several bytes, so the string can be longer than
// the row is wide.
std::string row_of(const Buffer& b, std::uint16_t y) {
  std::string s;
  for (std::uint16_t x = b.area().left(); x < b.area().right(); ++x) s += b.cell({x, y})->symbol();
  return s;
}

// The symbols of `n` cells of row `y` from column `x`.
std::string cells(const Buffer& b, std::uint16_t y, std::size_t x, std::size_t n) {
  std::string s;
  for (std::size_t i = x; i < x + n; ++i) s += b.cell({std::uint16_t(i), y})->symbol();
  return s;
}

// Empties the queue as it reads, so successive checks in one test do not see each other's actions.
std::vector<ActionId> drain() {
  std::vector<ActionId> ids;
  while (auto a = take_action()) ids.push_back(a->id());
  return ids;
}

Buffer draw(Component& c, std::uint16_t w, std::uint16_t h) {
  Buffer buf(Rect(0, 0, w, h));
  // A space in the result then means that the popup drew it, and a dot that the cell was left
  // alone.
  for (std::uint16_t y = 0; y < h; ++y) buf.set_string(0, y, std::string(w, '.'), {});
  kit::Frame frame(buf, buf.area());
  c.render(Rect(0, 0, 1, 1), frame, true);  // the popup ignores the area and the flag
  return buf;
}

KeyEvent key(KeyCode::Kind k, std::uint8_t mods = 0) { return KeyEvent{KeyCode(k), kit::KeyModifiers(mods)}; }
KeyEvent ch(char32_t c, std::uint8_t mods = 0) { return KeyEvent{KeyCode::character(c), kit::KeyModifiers(mods)}; }

class Popups : public ::testing::Test {
protected:
  void SetUp() override {
    set_use_nerd_font(false);
    // Reading from the queue is the only way these tests clear it, so leftovers have to go before
    // the first key.
    drain();
  }
  void TearDown() override { set_use_nerd_font(false); }
  testing_support::TestThemeScope theme_;
};

TEST_F(Popups, AboutShowsTheWideLogoVersionAndPid) {
  AboutPopup about;
  Buffer b = draw(about, 80, 20);
  std::string pid = std::to_string(::getpid());
  // The rows are as wide as the longer of the two: "Version  0.16.0" has 15 columns, and the PID
  // row has 9 plus its digits. A process id of five digits gives 14, so 15 counts; from seven
  // digits on the PID row is wider.
  std::size_t rows_width = std::max<std::size_t>(15, 9 + pid.size());
  // Box 76 x 13 at (2, 3); the logo at (5, 5), the rows one blank row below it, centred under it.
  EXPECT_EQ(cells(b, 3, 0, 11), "..╭ About ─");
  EXPECT_EQ(cells(b, 3, 77, 3), "╮..");
  EXPECT_EQ(cells(b, 6, 5, 1), "╭");
  EXPECT_EQ(cells(b, 11, 3, 72), std::string(72, ' '));
  // The logo is 70 wide. With rows of 15 columns this gives 5 + 55 / 2 = 32, rounded down.
  std::size_t left = 5 + (70 - rows_width) / 2;
  EXPECT_EQ(cells(b, 12, left, 15), "Version  0.16.0");
  EXPECT_EQ(cells(b, 13, left, 9 + pid.size()), "PID      " + pid);
  EXPECT_EQ(b.cell({std::uint16_t(left), 12})->fg, kit::Color::named(kit::Color::Kind::Gray));       // label: subtext
  // Values start nine columns in, behind "Version" and two spaces; the PID label is padded to the
  // same width.
  EXPECT_EQ(b.cell({std::uint16_t(left + 9), 12})->fg, kit::Color::named(kit::Color::Kind::White));  // value: text
  EXPECT_EQ(cells(b, 15, 1, 3), ".╰─");
  // The box takes rows 3 to 15, so this is the first row below it and must be untouched.
  EXPECT_EQ(row_of(b, 16), std::string(80, '.'));
}

TEST_F(Popups, AboutFallsBackToSmallerLogosAndDropsRowsThatDoNotFit) {
  AboutPopup about;
  Buffer narrow = draw(about, 40, 20);               // 34 columns inside the margins: the narrow logo (32)
  EXPECT_EQ(cells(narrow, 3, 0, 10), ".╭ About ─");  // 38 wide at column 1
  Buffer name_only = draw(about, 20, 7);
  std::string pid = std::to_string(::getpid());
  // The same margins leave 14 of 20 columns. A row that is too wide is dropped as a whole, not
  // cut, so the PID row appears only for ids of up to five digits and the expectation depends on
  // the running process.
  bool pid_fits = 9 + pid.size() <= 14;  // "Version  0.16.0" needs 15 of the 14 columns
  std::string all;
  for (std::uint16_t y = 0; y < 7; ++y) all += row_of(name_only, y);
  EXPECT_EQ(all.find("Version"), std::string::npos);
  EXPECT_EQ(all.find("PID") != std::string::npos, pid_fits);
  if (pid_fits) {
    EXPECT_NE(all.find("velmor"), std::string::npos);
  }
  // No room for any logo: nothing is drawn at all.
  Buffer tiny = draw(about, 10, 3);
  for (std::uint16_t y = 0; y < 3; ++y) EXPECT_EQ(row_of(tiny, y), "..........");
}

TEST_F(Popups, AboutWithNerdFontIcons) {
  set_use_nerd_font(true);
  AboutPopup about;
  Buffer b = draw(about, 80, 20);
  std::string all;
  // The rows are joined because only the icons and the spacing after them matter here, not the
  // position.
  for (std::uint16_t y = 0; y < 20; ++y) all += row_of(b, y);
  EXPECT_NE(all.find(" \uf05a  About "), std::string::npos);
  EXPECT_NE(all.find("\uf02b  Version  0.16.0"), std::string::npos);
  EXPECT_NE(all.find("\U000f0454  PID      "), std::string::npos);
}

TEST_F(Popups, AboutKeys) {
  AboutPopup about;
  EXPECT_TRUE(about.handle(key(KeyCode::Kind::Esc)));
  EXPECT_TRUE(about.handle(ch('q')));
  EXPECT_EQ(drain(), (std::vector<ActionId>{ActionId::ClosePopup, ActionId::ClosePopup}));
  // Keys the popup does not know are passed on, and so is q with Control held.
  EXPECT_FALSE(about.handle(ch('x')));
  EXPECT_FALSE(about.handle(ch('q', kit::KeyModifiers::CONTROL)));
  EXPECT_FALSE(about.handle(key(KeyCode::Kind::Enter)));
  EXPECT_TRUE(drain().empty());
}

TEST_F(Popups, ErrorWrapsInABoxAtMost64Wide) {
  // The box leaves 62 columns for text. The first line takes 60 up to "more", and "fields" would
  // need seven beyond that, so it wraps.
  ErrorPopup e(std::string("the file could not be read because its third line holds more fields than the header"));
  Buffer b = draw(e, 100, 12);
  // 64 wide, 4 high (two wrapped lines), centred: left (100 - 64) / 2 = 18, top (12 - 4) / 2 = 4.
  std::string line;
  for (int i = 0; i < 27; ++i) line += "─";
  // The title with its spaces is seven wide, leaving 55 of the 62 columns. The odd one goes to the
  // right: 27 dashes before the title and 28 after.
  EXPECT_EQ(cells(b, 4, 17, 66), ".╭" + line + " Error " + line + "─╮.");
  EXPECT_EQ(cells(b, 5, 17, 66), ".│the file could not be read because its third line holds more  │.");
  EXPECT_EQ(cells(b, 6, 17, 66), ".│fields than the header                                        │.");
  EXPECT_EQ(cells(b, 7, 17, 3), ".╰─");
  EXPECT_EQ(row_of(b, 3), std::string(100, '.'));
  // The three cells are a corner, a letter of the message and a letter of the title; all share one
  // colour.
  EXPECT_EQ(b.cell({18, 4})->fg, kit::Color::named(kit::Color::Kind::LightRed));
  EXPECT_EQ(b.cell({20, 5})->fg, kit::Color::named(kit::Color::Kind::LightRed));
  EXPECT_EQ(b.cell({50, 4})->fg, kit::Color::named(kit::Color::Kind::LightRed));
}

TEST_F(Popups, ErrorKeepsLineBreaksAndShowsTheTitleOfAnEmptyMessage) {
  ErrorPopup lines("one\ntwo words");
  Buffer b = draw(lines, 30, 8);
  // Widest line 9, so 11 wide, 4 high, at (9, 2).
  EXPECT_EQ(cells(b, 2, 8, 13), ".╭─ Error ─╮.");
  EXPECT_EQ(cells(b, 3, 8, 13), ".│one      │.");
  EXPECT_EQ(cells(b, 4, 8, 13), ".│two words│.");
  EXPECT_EQ(cells(b, 5, 8, 13), ".╰─────────╯.");
  // With no text the title sets the width: seven columns plus the border make nine. One blank text
  // row remains, so the box is three high.
  ErrorPopup empty("");
  Buffer e = draw(empty, 20, 5);
  EXPECT_EQ(row_of(e, 1), ".....╭ Error ╮......");
  EXPECT_EQ(row_of(e, 2), ".....│       │......");
  EXPECT_EQ(row_of(e, 3), ".....╰───────╯......");
}

TEST_F(Popups, ErrorKeys) {
  ErrorPopup e("x");
  EXPECT_TRUE(e.handle(ch(':')));
  // The colon opens the palette with or without Shift reported, since many keyboard layouts need
  // Shift to type it.
  EXPECT_TRUE(e.handle(ch(':', kit::KeyModifiers::SHIFT)));
  EXPECT_TRUE(e.handle(key(KeyCode::Kind::Esc)));
  EXPECT_TRUE(e.handle(key(KeyCode::Kind::Enter)));
  // A plain letter closes the popup as well, unlike in the about popup, where x is passed on.
  EXPECT_TRUE(e.handle(ch('a')));
  EXPECT_EQ(drain(), (std::vector<ActionId>{ActionId::ShowCommandPalette, ActionId::ShowCommandPalette,
                                            ActionId::ClosePopup, ActionId::ClosePopup, ActionId::ClosePopup}));
}

TEST_F(Popups, PostErrorOnlyOnFailure) {
  // Success posts nothing, both for a bare status and for a result that holds a value.
  post_error(Status());
  post_error(Result<int>(3));
  EXPECT_TRUE(drain().empty());
  // The context added last is what the user gets to see: the action carries "while reading" and
  // not the inner "it broke".
  post_error(Result<int>(Error("it broke").context("while reading")));
  auto a = take_action();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->id(), ActionId::ShowError);
  EXPECT_EQ(a->as<payload::Text>().text, "while reading");
}

}  // namespace
}  // namespace velmor
