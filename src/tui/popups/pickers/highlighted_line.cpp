/*
 * Cuts a label into styled spans in one walk over its UTF-8 text, ending a span where the style
 * changes.
 */
#include "tui/popups/pickers/highlighted_line.hpp"

#include "tui/kit/utf8.hpp"

namespace velmor {

kit::Line highlighted_line(std::string_view text, const std::vector<std::size_t>& positions, kit::Style base,
                           kit::Style highlight) {
  kit::Line line;
  std::size_t next = 0;  // index into positions
  std::size_t run_start = 0;
  bool run_lit = false;
  std::size_t char_index = 0;
  for (std::size_t at = 0; at < text.size(); ++char_index) {
    bool lit = next < positions.size() && positions[next] == char_index;
    if (lit) ++next;
    // At byte 0 there is no run to end yet. "abc" with position 1 gives "a", "b" and, after the
    // loop, "c".
    if (at != 0 && lit != run_lit) {
      line.push(kit::Span(text.substr(run_start, at - run_start), run_lit ? highlight : base));
      run_start = at;
    }
    run_lit = lit;
    at += kit::decode_utf8(text, at).length;
  }
  if (!text.empty()) line.push(kit::Span(text.substr(run_start), run_lit ? highlight : base));
  return line;
}

}  // namespace velmor
