/*
 * Breaks styled text into rows no wider than a given number of cells. wrap_text feeds the clusters
 * of each line to a fresh LineWrapper, which holds back the latest run of blanks and the word
 * after it until that word ends, then decides whether both join the current row. Finished rows of
 * all lines gather in one vector. finish must follow the last add, or the last word and row are
 * lost; it also gives an empty line its one empty row.
 */
#include "tui/kit/reflow.hpp"

#include "tui/kit/unicode.hpp"

namespace velmor::kit::detail {
namespace {

// Blanks that allow a break; no-break spaces do not.
bool is_blank(const StyledGrapheme& g) {
  // Reads the first byte unchecked, so the symbol must not be empty.
  auto b = static_cast<unsigned char>(g.symbol[0]);
  if (b < 0x80) return b == ' ';
  char32_t c = decode_utf8(g.symbol, 0).code_point;
  if (c == 0xA0 || c == 0x2007 || c == 0x202F) return false;
  return !g.placeholder && is_white_space(c);
}

class LineWrapper {
public:
  LineWrapper(std::uint16_t width, bool trim, Alignment align, std::vector<WrappedLine>& out)
      : width_(width), trim_(trim), align_(align), out_(out) {}

  void add(const StyledGrapheme& g) {
    if (is_blank(g)) {
      if (!word_.empty()) flush_word();
      blanks_.push_back(g);
      blanks_w_ += g.width;
    } else {
      word_.push_back(g);
      word_w_ += g.width;
    }
  }

  // Blanks left at the end are kept only without trimming, and are cut at the width instead of
  // opening another row.
  void finish() {
    if (!word_.empty()) flush_word();
    if (!trim_ && (first_row_ || !current_.graphemes.empty())) append_fitting(blanks_);
    emit();
  }

private:
  void flush_word() {
    if (current_.graphemes.empty()) {
      // Blanks at the start of a row: the text's own indentation is kept unless trimming, a break's is dropped.
      if (first_row_ && !trim_) append_fitting(blanks_);
      place_word();
    } else if (current_.width + blanks_w_ + word_w_ <= width_) {
      append(blanks_);
      append(word_);
    } else {
      emit();
      place_word();
    }
    clear_blanks();
    word_.clear();
    word_w_ = 0;
  }

  void place_word() {
    if (current_.width + word_w_ <= width_) {
      append(word_);
      return;
    }
    // Only kept indentation can stand here: with width 10, an indent of 4 and a word of 7, the
    // indent becomes a row of its own.
    if (!current_.graphemes.empty()) emit();
    break_word();
  }

  // Puts the word on fresh lines, cut between clusters where it is wider than a line.
  void break_word() {
    for (const auto& g : word_) {
      if (g.width > width_) continue;  // a wide cluster in a one-cell area cannot be shown
      // A word of 10 single cells at width 4 gives rows of 4 and 4; the last 2 stay in the current
      // row, where the next word may join them.
      if (current_.width + g.width > width_) emit();
      current_.graphemes.push_back(g);
      current_.width += g.width;
    }
  }

  void append(const std::vector<StyledGrapheme>& gs) {
    for (const auto& g : gs) current_.graphemes.push_back(g);
    for (const auto& g : gs) current_.width += g.width;
  }
  void append_fitting(const std::vector<StyledGrapheme>& gs) {
    for (const auto& g : gs) {
      if (current_.width + g.width > width_) break;
      current_.graphemes.push_back(g);
      current_.width += g.width;
    }
  }
  void clear_blanks() {
    blanks_.clear();
    blanks_w_ = 0;
  }
  void emit() {
    if (trim_) {
      while (!current_.graphemes.empty() && is_blank(current_.graphemes.back())) {
        current_.width -= current_.graphemes.back().width;
        current_.graphemes.pop_back();
      }
    }
    current_.alignment = align_;
    out_.push_back(std::move(current_));
    current_ = WrappedLine{};
    first_row_ = false;
  }

  std::uint16_t width_;
  bool trim_;
  Alignment align_;
  std::vector<WrappedLine>& out_;
  WrappedLine current_;
  bool first_row_ = true;  // no row of this line has been emitted yet
  std::vector<StyledGrapheme> word_, blanks_;
  std::size_t word_w_ = 0, blanks_w_ = 0;
};

}  // namespace

std::vector<WrappedLine> wrap_text(const Text& text, std::uint16_t width, bool trim, Alignment fallback) {
  std::vector<WrappedLine> out;
  for (const Line& line : text.lines) {
    Alignment align = line.alignment.value_or(text.alignment.value_or(fallback));
    LineWrapper wrapper(width, trim, align, out);
    for (const Span& span : line.spans) {
      // The text's own style is not merged in here, only the line's and the span's.
      Style style = span.style.patched_onto(line.style);
      GraphemeCursor cursor(span.content);
      for (Grapheme g; cursor.next(g);) {
        // Clusters without width are dropped, so every stored one takes up at least one cell.
        if (g.width == 0) continue;
        wrapper.add({g.text, style, g.width, g.placeholder});
      }
    }
    wrapper.finish();
  }
  return out;
}

}  // namespace velmor::kit::detail
