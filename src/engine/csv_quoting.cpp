#include "engine/csv_quoting.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace velmor::engine {

namespace {

enum State : unsigned char { Start, Blank, Plain, Quoted, Closed };
enum Class : unsigned char { Other, Separator, Quote, LineBreak, Space };
static_assert(Quoted == QuoteTracker::QUOTED);

// NEXT[state][class]; a quote opens a field only at its start, after one blank or after a closing quote.
constexpr unsigned char NEXT[5][5] = {
    /* Start  */ {Plain, Start, Quoted, Start, Blank},
    /* Blank  */ {Plain, Start, Quoted, Start, Plain},
    /* Plain  */ {Plain, Start, Plain, Start, Plain},
    /* Quoted */ {Quoted, Quoted, Closed, Quoted, Quoted},
    /* Closed */ {Closed, Start, Quoted, Start, Closed},
};

// Below this many bytes without a quote the bytes are stepped through rather than searched.
constexpr std::size_t SKIP_AFTER = 64;
constexpr std::size_t BLOCK = std::size_t{1} << 20;

bool is_line_break(char c) { return c == '\n' || c == '\r'; }

std::size_t last_line_break(std::string_view bytes, std::size_t from, std::size_t to) {
  const void* lf = ::memrchr(bytes.data() + from, '\n', to - from);
  const void* cr = ::memrchr(bytes.data() + from, '\r', to - from);
  const char* last = std::max(static_cast<const char*>(lf), static_cast<const char*>(cr));
  return last ? static_cast<std::size_t>(last - bytes.data()) : std::string_view::npos;
}

// Where the pieces start: after the first line break at or after each multiple of `piece_bytes`. A piece so starts
// at the start of a record, or inside a quoted field that the piece before it then holds a line break of.
std::vector<std::size_t> piece_starts(const ByteSource& source, std::size_t piece_bytes, std::size_t first) {
  std::vector<std::size_t> starts{first};
  std::size_t size = source.size();
  std::string window(std::min<std::size_t>(1 << 16, piece_bytes), '\0');
  for (std::size_t nominal = piece_bytes; nominal < size; nominal += piece_bytes) {
    std::size_t end = std::min(size, nominal + piece_bytes);
    for (std::size_t at = std::max(nominal, starts.back()); at < end;) {
      long got = source.read_at(window.data(), std::min(window.size(), end - at), at);
      if (got <= 0) return starts;
      auto text = std::string_view(window.data(), static_cast<std::size_t>(got));
      auto hit = std::find_if(text.begin(), text.end(), is_line_break);
      if (hit != text.end()) {
        std::size_t next = at + static_cast<std::size_t>(hit - text.begin()) + 1;
        if (next < size && next > starts.back()) starts.push_back(next);
        break;
      }
      at += text.size();
    }
  }
  return starts;
}

struct Piece {
  std::size_t begin, end;
};

// Feeds the bytes of `piece` to each tracker in turn, block by block, while `keep_going()`; false when a read
// fails.
template <typename KeepGoing>
bool track(const ByteSource& source, Piece piece, std::initializer_list<QuoteTracker*> trackers, KeepGoing keep_going) {
  std::string block(std::min(piece.end - piece.begin, BLOCK), '\0');
  for (std::size_t at = piece.begin; at < piece.end && keep_going();) {
    long got = source.read_at(block.data(), std::min(block.size(), piece.end - at), at);
    if (got <= 0) return false;
    for (auto* tracker : trackers) tracker->feed(std::string_view(block.data(), static_cast<std::size_t>(got)));
    at += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

QuoteTracker::QuoteTracker(char separator, char quote, bool start_quoted)
    : quote_(quote), state_(start_quoted ? Quoted : Start) {
  std::fill(std::begin(classes_), std::end(classes_), Other);
  classes_[static_cast<unsigned char>(' ')] = Space;
  classes_[static_cast<unsigned char>(separator)] = Separator;
  classes_[static_cast<unsigned char>(quote)] = Quote;
  classes_[static_cast<unsigned char>('\n')] = LineBreak;
  classes_[static_cast<unsigned char>('\r')] = LineBreak;
}

void QuoteTracker::feed(std::string_view bytes) {
  auto step = [&](std::size_t i) { state_ = NEXT[state_][classes_[static_cast<unsigned char>(bytes[i])]]; };
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (state_ != Quoted) {
      // Outside quotes, the bytes before the next quote cannot open one: only those after their last line break
      // (which ends the record) decide what the quote does.
      const void* hit = std::memchr(bytes.data() + i, quote_, bytes.size() - i);
      std::size_t stop = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data()) : bytes.size();
      if (stop - i > SKIP_AFTER) {
        std::size_t line = last_line_break(bytes, i, stop);
        if (line != std::string_view::npos) {
          state_ = Start;
          i = line + 1;
        }
      }
      for (; i < stop; ++i) step(i);
      if (i < bytes.size()) step(i++);
      continue;
    }
    for (; i < bytes.size() && state_ == Quoted; ++i) {
      unsigned char c = classes_[static_cast<unsigned char>(bytes[i])];
      if (c == LineBreak) quoted_line_break_ = true;
      state_ = NEXT[Quoted][c];
    }
  }
}

CsvQuoting csv_quoting(const ByteSource& source, char separator, char quote, std::size_t piece_bytes) {
  // A quote that is a line break itself: one thread, and no claim about the end.
  if (is_line_break(quote)) return {true, false};
  char bom[3] = {};
  std::size_t first = source.read_at(bom, 3, 0) == 3 && std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  auto starts = piece_starts(source, std::max<std::size_t>(piece_bytes, 1), first);
  auto piece = [&](std::size_t k) { return Piece{starts[k], k + 1 < starts.size() ? starts[k + 1] : source.size()}; };

  // Pieces read as if each started a record: a quoted line break is seen so exactly (see piece_starts).
  std::atomic<bool> found{false};
  tbb::parallel_for(std::size_t{0}, starts.size(), [&](std::size_t k) {
    QuoteTracker tracker(separator, quote);
    auto going = [&] { return !found.load(std::memory_order_relaxed); };
    // A failed read fails the scan itself; until then, one thread is the safe guess.
    if (!track(source, piece(k), {&tracker}, going) || tracker.saw_quoted_line_break()) found = true;
  });
  if (!found) return {};

  // Whether the end is inside quotes: each piece from both states a line break can leave, then chained.
  std::vector<unsigned char> ends_quoted_from(starts.size() * 2);
  tbb::parallel_for(std::size_t{0}, starts.size(), [&](std::size_t k) {
    QuoteTracker from_start(separator, quote), from_quoted(separator, quote, true);
    track(source, piece(k), {&from_start, &from_quoted}, [] { return true; });
    ends_quoted_from[2 * k] = from_start.inside_quotes();
    ends_quoted_from[2 * k + 1] = from_quoted.inside_quotes();
  });
  bool quoted = false;
  for (std::size_t k = 0; k < starts.size(); ++k) quoted = ends_quoted_from[2 * k + (quoted ? 1 : 0)];
  return {true, quoted};
}

}  // namespace velmor::engine
