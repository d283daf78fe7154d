/*
 * Checks the Base64 encoder, the terminal sequence built around it, and the single pending slot
 * that holds a copy until it is taken. copy_to_clipboard fills state shared by the whole process,
 * and take_pending_terminal_output reads and clears it. Each test that uses the slot therefore
 * leaves it empty for the next one.
 */
#include "writers/clipboard.hpp"

#include <gtest/gtest.h>

namespace velmor::writers {
namespace {

struct Base64Case {
  const char* name;
  std::string input;
  std::string encoded;
};

void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.name; }

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, EncodesWithPadding) { EXPECT_EQ(base64_encode(GetParam().input), GetParam().encoded); }

// The vectors of RFC 4648, plus bytes above 0x7f and a NUL, which must not be taken for text.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64,
                         testing::Values(Base64Case{"empty", "", ""}, Base64Case{"one", "f", "Zg=="},
                                         Base64Case{"two", "fo", "Zm8="}, Base64Case{"three", "foo", "Zm9v"},
                                         Base64Case{"four", "foob", "Zm9vYg=="},
                                         Base64Case{"five", "fooba", "Zm9vYmE="},
                                         Base64Case{"six", "foobar", "Zm9vYmFy"},
                                         Base64Case{"high_bytes", std::string("\xff\xfe\x00", 3), "//4A"},
                                         Base64Case{"utf8", "\xc3\xa9t\xc3\xa9", "w6l0w6k="}),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Clipboard, SequenceIsOsc52WithBel) { EXPECT_EQ(clipboard_sequence("hi"), "\x1b]52;c;aGk=\a"); }

TEST(Clipboard, NothingPendingWithoutACopy) {
  (void)take_pending_terminal_output();
  // The take above throws away whatever an earlier test may have left in the shared slot, so only
  // this second result says anything.
  EXPECT_EQ(take_pending_terminal_output(), "");
}

TEST(Clipboard, ALaterCopyReplacesThePendingOneAndTakingEmptiesIt) {
  copy_to_clipboard("first");
  copy_to_clipboard("second");
  EXPECT_EQ(take_pending_terminal_output(), clipboard_sequence("second"));
  EXPECT_EQ(take_pending_terminal_output(), "");
}

TEST(Clipboard, ControlCharactersOfTheTextNeverReachTheTerminalRaw) {
  // A text holding BEL and ESC must not end or start a sequence of its own.
  copy_to_clipboard("a\a\x1b]0;x\a");
  std::string out = take_pending_terminal_output();
  ASSERT_GE(out.size(), 8u);
  // Seven bytes stand before the payload (ESC, then "]52;c;") and one BEL after it. The size check
  // above keeps the unsigned subtraction from wrapping.
  std::string body = out.substr(7, out.size() - 8);
  EXPECT_EQ(body.find('\a'), std::string::npos);
  EXPECT_EQ(body.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace velmor::writers
