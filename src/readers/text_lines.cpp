/*
 * Counts the lines of a text and cuts it at line feeds into pieces that borrow its memory, so the
 * text must outlive them.
 */
#include "readers/text_lines.hpp"

#include <algorithm>

namespace velmor::readers {

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (text.back() == '\n' ? 0 : 1);
}

std::vector<std::string_view> line_pieces(std::string_view text, std::size_t piece_bytes) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (text.size() - start > piece_bytes) {
    // Each piece but the last is longer than piece_bytes: with 1, "ab\ncd" gives "ab\n" and "cd".
    std::size_t cut = text.find('\n', start + piece_bytes);
    if (cut == std::string_view::npos) break;
    pieces.push_back(text.substr(start, cut + 1 - start));
    start = cut + 1;
  }
  if (start < text.size() || pieces.empty()) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace velmor::readers
