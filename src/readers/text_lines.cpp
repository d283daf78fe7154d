#include "readers/text_lines.hpp"

#include <algorithm>

namespace velmor::readers {

std::size_t count_lines(std::string_view text) {
  if (text.empty()) return 0;
  auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (text.back() == '\n' ? 0 : 1);
}

}  // namespace velmor::readers
