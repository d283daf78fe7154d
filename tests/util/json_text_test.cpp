#include "util/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmor {
namespace {

// The engine holds only UTF-8 text, but JSON must parse whatever comes: a bad byte becomes U+FFFD.
TEST(JsonText, BytesThatAreNoUtf8AreReplaced) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},                                                       // never a UTF-8 byte
      {"\xC3(", "\"\xEF\xBF\xBD(\""},                                // a lead byte without its continuation
      {"\xE6\x9D", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // cut short at the end
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong form of NUL
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate
      {"\xC3\xA9\xF0\x9F\x98\x80", "\"\xC3\xA9\xF0\x9F\x98\x80\""},  // well-formed, kept
  };
  for (const auto& c : cases) {
    std::string out;
    append_json_string(out, c.in);
    EXPECT_EQ(out, c.out);
    out.clear();
    append_terminal_json_string(out, c.in);
    EXPECT_EQ(out, c.out) << "the same for the terminal";
  }
}

// Exported JSON keeps every character that JSON allows; only the form for terminals escapes more.
TEST(JsonText, OnlyTheTerminalFormEscapesDelC1AndBidiControls) {
  const std::string text = "\x7f\xC2\x9B\xE2\x80\xAE\xE2\x81\xA6";
  std::string exported, printed;
  append_json_string(exported, text);
  append_terminal_json_string(printed, text);
  EXPECT_EQ(exported, "\"" + text + "\"");
  EXPECT_EQ(printed, R"("\u007f\u009b\u202e\u2066")");
}

}  // namespace
}  // namespace velmor
