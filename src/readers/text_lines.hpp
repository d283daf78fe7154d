#pragma once
// Lines of a text as the text readers see them: a line ends at a line feed, which goes together with one
// carriage return right before it; the last line needs no line feed, and a line feed at the very end starts
// no further line (so an empty text has no lines).

#include <cstddef>
#include <cstring>
#include <string_view>

namespace velmor::readers {

class LineCursor {
public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  // The next line, or false after the last one.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const void* lf = std::memchr(start, '\n', text_.size() - pos_);
    std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
    line = text_.substr(pos_, end - pos_);
    if (lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = lf ? end + 1 : end;
    return true;
  }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::size_t count_lines(std::string_view text);

}  // namespace velmor::readers
