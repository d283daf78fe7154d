#pragma once
// Pieces of TOML text for the files we write ourselves (toml++ would reorder keys and pick its own quoting).

#include <string>
#include <string_view>

namespace velmor {

// A TOML basic string: double quotes, with backslash, quote and control characters escaped.
std::string toml_quoted(std::string_view text);

}  // namespace velmor
