#pragma once
// Strict UTF-8 decoding: overlong forms, surrogates and values above U+10FFFF are refused.

#include <optional>
#include <string>
#include <string_view>

namespace velmor {

// The Unicode scalar values of `text`, or none when it is not valid UTF-8.
std::optional<std::u32string> decode_utf8(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The byte length of the well-formed scalar that starts at `pos` (1 to 4), or 0 when the bytes there are no
// valid UTF-8 sequence.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

// `text` with every byte that starts no valid sequence replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view text);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t scalar);

std::string to_utf8(char32_t scalar);

// The characters of the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without White_Space characters at either end; `text` must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

}  // namespace velmor
