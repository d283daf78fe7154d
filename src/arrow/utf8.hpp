#pragma once

#include <cstdint>

namespace velmor::arrow {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool valid_utf8(const uint8_t* s, int64_t n);

}  // namespace velmor::arrow
