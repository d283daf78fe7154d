#pragma once
// Display width, grapheme clusters, word boundaries, case mapping and character properties.
// Every piece of the program that lays text out in cells measures it with display_width.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/kit/utf8.hpp"

namespace velmor::kit {

// One extended grapheme cluster and the cells it takes. A control character (C0, DEL, C1) is always a cluster
// of its own (a carriage return before a line feed too) and is drawn as a one-cell placeholder, like a byte
// that is not valid UTF-8: neither ever reaches the terminal.
struct Grapheme {
  std::string_view text;
  std::uint8_t width = 0;    // 0, 1 or 2
  bool placeholder = false;  // a control character or an invalid byte: drawn as CONTROL_PLACEHOLDER
};

// Cells taken by one cluster: East Asian wide and fullwidth 2, combining and other zero-width marks 0, emoji
// presentation (including a text-style character followed by U+FE0F, flags and joined sequences) 2 as a whole.
std::uint8_t grapheme_width_slow(std::string_view cluster);

// Walks a text cluster by cluster.
class GraphemeCursor {
public:
  explicit GraphemeCursor(std::string_view text) : text_(text) {}
  // The next cluster, or false at the end of the text.
  bool next(Grapheme& out) {
    if (pos_ >= text_.size()) return false;
    auto b = static_cast<unsigned char>(text_[pos_]);
    // Plain ASCII followed by ASCII (or the end) is a cluster of its own.
    if (b < 0x80 && (pos_ + 1 == text_.size() || static_cast<unsigned char>(text_[pos_ + 1]) < 0x80)) {
      out.text = text_.substr(pos_, 1);
      out.placeholder = b < 0x20 || b == 0x7F;
      out.width = 1;
      ++pos_;
      return true;
    }
    return next_slow(out);
  }
  std::size_t position() const { return pos_; }

private:
  bool next_slow(Grapheme& out);
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Cells the text takes on screen: the sum of its clusters' widths.
std::size_t display_width(std::string_view text);

// Byte offsets of the cluster boundaries, from 0 to the text's size (both included).
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

// Byte offsets of the word boundaries of Unicode text segmentation (UAX #29), from 0 to the size (both included).
std::vector<std::size_t> word_boundaries(std::string_view text);

// Full Unicode case mapping (root locale): one character may map to several, as "ß" to "SS".
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Unicode character properties.
using unicode::is_white_space;   // White_Space
bool is_alphabetic(char32_t c);  // Alphabetic
bool is_numeric(char32_t c);     // general categories Nd, Nl and No
bool is_uppercase(char32_t c);   // Uppercase

// Cut to at most `max_width` cells, whole clusters only. `from_end` keeps the end of the text instead.
std::string_view truncate_to_width(std::string_view text, std::size_t max_width, bool from_end = false);

}  // namespace velmor::kit
