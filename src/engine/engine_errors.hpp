#pragma once
// The engine's error texts in this program's words. The engine's advice names its own options, which zv has no
// way to set: such advice becomes the option of ours that helps, or goes; so does the dump of the engine's
// settings that ends its CSV errors. Everything else of the engine's text is kept.

#include <string>
#include <string_view>

namespace velmor::engine {

std::string in_our_words(std::string_view engine_text);

// A CSV scan's error (already in our words): a row with more fields than the header is said plainly, with the
// option that cuts such rows; the statement of ours that the text may end with goes.
std::string csv_error_in_our_words(std::string_view text);

}  // namespace velmor::engine
