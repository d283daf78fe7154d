/*
 * Adapts a pointer and length to the string_view the unicode module's check takes.
 */
#include "arrow/utf8.hpp"

#include <string_view>

#include "util/unicode.hpp"

namespace velmor::arrow {

bool valid_utf8(const uint8_t* s, int64_t n) {
  return unicode::valid_utf8(std::string_view(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n)));
}

}  // namespace velmor::arrow
