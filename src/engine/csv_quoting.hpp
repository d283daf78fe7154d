#pragma once
// What DuckDB's CSV scan cannot be trusted to see by itself about quoting. Its parallel scan cannot pad short
// rows past a line break inside a quoted field (it fails, or with errors ignored may cut the field apart), and its
// single-threaded scan drops the rest of an input that ends inside quotes without a word. The input is read in
// pieces that start after line breaks, in parallel.

#include <cstddef>
#include <string_view>

#include "engine/byte_source.hpp"

namespace velmor::engine {

// Follows DuckDB's tokenizer on where a quote opens a field: at its start, after at most one blank, or right
// after a closing quote (a doubled quote); elsewhere a quote is data. The escape is the quote itself.
class QuoteTracker {
public:
  QuoteTracker(char separator, char quote, bool start_quoted = false);
  void feed(std::string_view bytes);
  // Whether a CR or LF has been fed inside quotes.
  bool saw_quoted_line_break() const { return quoted_line_break_; }
  bool inside_quotes() const { return state_ == QUOTED; }

  static constexpr unsigned char QUOTED = 3;

private:
  unsigned char classes_[256];
  char quote_;
  unsigned char state_;
  bool quoted_line_break_ = false;
};

struct CsvQuoting {
  bool quoted_line_break = false;
  bool ends_inside_quotes = false;  // known only when there is a quoted line break, else false
};

// `piece_bytes` is the nominal size of the pieces read in parallel (small in tests).
CsvQuoting csv_quoting(const ByteSource& source, char separator, char quote,
                       std::size_t piece_bytes = std::size_t{8} << 20);

}  // namespace velmor::engine
