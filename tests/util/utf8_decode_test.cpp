/*
 * Checks that replace_invalid_utf8 leaves well-formed text alone and puts one U+FFFD in place of
 * each bad byte.
 */
#include "util/utf8_decode.hpp"

#include <gtest/gtest.h>

namespace velmor {
namespace {

TEST(ReplaceInvalidUtf8, KeepsValidTextAndReplacesEachBadByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // an overlong form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.in;
    // The repaired text must itself pass validation, whatever came in; a surrogate's three bytes,
    // for example, become three valid characters.
    EXPECT_TRUE(is_valid_utf8(replace_invalid_utf8(c.in)));
  }
}

}  // namespace
}  // namespace velmor
