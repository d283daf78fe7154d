#pragma once
// Text that must be valid UTF-8 (JSON, Avro strings): a byte that starts no well-formed sequence becomes U+FFFD,
// so the output always parses.

#include <string>
#include <string_view>

namespace velmor {

// `text` in double quotes: quote, backslash and control characters escaped (\", \\, \b, \f, \n, \r, \t, else
// \u00XX), everything else as it is.
void append_json_string(std::string& out, std::string_view text);

// The same, and DEL, the C1 controls and the bidirectional controls (U+202A to U+202E, U+2066 to U+2069) also as
// \uXXXX: for JSON printed on a terminal, where such a character in the data could restyle or reorder the output.
void append_terminal_json_string(std::string& out, std::string_view text);

// `text` itself when it is UTF-8, else with each bad byte replaced.
void append_valid_utf8(std::string& out, std::string_view text);

}  // namespace velmor
