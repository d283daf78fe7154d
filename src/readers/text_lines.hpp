#pragma once
// Lines of a text as the text readers see them: a line ends at a line feed, which goes together with one
// carriage return right before it; the last line needs no line feed, and a line feed at the very end starts
// no further line (so an empty text has no lines).

#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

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

  // The text after the lines read so far.
  std::string_view rest() const { return text_.substr(pos_); }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::size_t count_lines(std::string_view text);

// The text cut into pieces of about `piece_bytes` (at least one piece), each but the last ending just after a
// line feed: the lines of the pieces, in order, are the lines of the text, so pieces can be parsed in parallel.
std::vector<std::string_view> line_pieces(std::string_view text, std::size_t piece_bytes = std::size_t{1} << 22);

}  // namespace velmor::readers
