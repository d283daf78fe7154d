/*
 * Splits UTF-8 text into grapheme clusters and measures them in terminal cells with utf8proc, and
 * finds word boundaries and maps case with ICU. GraphemeCursor::next serves plain ASCII itself and
 * hands other text to next_slow, which extends a cluster until breaks_between reports a boundary
 * and then asks grapheme_width_slow for its cells. Measuring, boundary listing and truncation all
 * walk this cursor, so they agree on where a cluster ends.
 */
#include "tui/kit/unicode.hpp"

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <utf8proc.h>

#include <memory>

namespace velmor::kit {
namespace {

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Clusters never join across a control character, also where UAX #29 would keep CR LF together: each control
// is drawn and counted as one placeholder cell.
bool breaks_between(char32_t prev, char32_t next, utf8proc_int32_t& state) {
  // utf8proc keeps in `state` what it has seen of the running cluster, so pairs must be passed in
  // text order; after a control character it starts anew.
  if (is_control(prev) || is_control(next)) {
    state = 0;
    return true;
  }
  return utf8proc_grapheme_break_stateful(utf8proc_int32_t(prev), utf8proc_int32_t(next), &state);
}

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Invalid bytes are replaced before ICU sees the text. If the case map cannot be opened the input
// comes back unchanged, and if the mapping fails the repaired text comes back unmapped.
std::string map_case(std::string_view text, bool lower) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapDeleter> map(ucasemap_open("", 0, &status));
  if (U_FAILURE(status)) return std::string(text);
  std::string valid = unicode::replace_invalid_utf8(text);
  // The 16 spare bytes let most slightly longer results fit at once. Ten "ΐ" are 20 bytes and get
  // a buffer of 36, but their upper case needs 60, so ICU reports an overflow with that length and
  // the second run gets exactly 60.
  std::string out(valid.size() + 16, '\0');
  auto run = [&](std::string& dest) {
    // ICU functions return at once when the status already holds a failure, so the overflow of the
    // first run must be cleared before the second.
    status = U_ZERO_ERROR;
    auto fn = lower ? ucasemap_utf8ToLower : ucasemap_utf8ToUpper;
    return fn(map.get(), dest.data(), int32_t(dest.size()), valid.data(), int32_t(valid.size()), &status);
  };
  int32_t needed = run(out);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(std::size_t(needed), '\0');
    needed = run(out);
  }
  if (U_FAILURE(status)) return valid;
  out.resize(std::size_t(needed));
  return out;
}

}  // namespace

std::uint8_t grapheme_width_slow(std::string_view cluster) {
  Decoded first = decode_utf8(cluster, 0);
  if (first.length == 0) return 0;
  if (is_control(first.code_point)) return 1;
  int width = utf8proc_charwidth(utf8proc_int32_t(first.code_point));
  std::size_t i = first.length;
  // A zero-width prepended mark shares its cluster with the character after it, which then decides
  // the width.
  if (width == 0 && i < cluster.size() &&
      utf8proc_get_property(utf8proc_int32_t(first.code_point))->boundclass == UTF8PROC_BOUNDCLASS_PREPEND) {
    width = utf8proc_charwidth(utf8proc_int32_t(decode_utf8(cluster, i).code_point));
  }
  // A one-cell start can still become wide: "❤" followed by U+FE0F takes 2, and so do two regional
  // indicators forming a flag, while a single indicator keeps 1.
  if (width == 1) {
    int regional = is_regional_indicator(first.code_point) ? 1 : 0;
    for (; i < cluster.size();) {
      Decoded d = decode_utf8(cluster, i);
      if (d.code_point == 0xFE0F) return 2;
      if (is_regional_indicator(d.code_point)) ++regional;
      i += d.length;
    }
    if (regional == 2) return 2;
  }
  // Later code points add nothing, so an emoji sequence joined from several wide emoji still takes
  // 2.
  return std::uint8_t(width < 0 ? 0 : (width > 2 ? 2 : width));
}

// Relies on next() having checked that pos_ is inside the text; the first decode then takes at
// least one byte and the cursor always advances.
bool GraphemeCursor::next_slow(Grapheme& out) {
  std::size_t start = pos_;
  Decoded d = decode_utf8(text_, pos_);
  char32_t prev = d.code_point;
  pos_ += d.length;
  utf8proc_int32_t state = 0;
  while (pos_ < text_.size()) {
    Decoded n = decode_utf8(text_, pos_);
    if (breaks_between(prev, n.code_point, state)) break;
    prev = n.code_point;
    pos_ += n.length;
  }
  out.text = text_.substr(start, pos_ - start);
  out.placeholder = !d.valid || is_control(d.code_point);
  out.width = out.placeholder ? 1 : grapheme_width_slow(out.text);
  return true;
}

std::size_t display_width(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  if (i == text.size()) return i;
  // The ASCII prefix counts one cell a byte, except its last byte, which may start a cluster.
  std::size_t width = i == 0 ? 0 : i - 1;
  // For "abe" plus a combining acute accent the prefix is 3 bytes: 2 cells are counted directly
  // and the cursor restarts at "e", adding 1 for the accented letter.
  GraphemeCursor cursor(text.substr(i == 0 ? 0 : i - 1));
  for (Grapheme g; cursor.next(g);) width += g.width;
  return width;
}

std::vector<std::size_t> grapheme_boundaries(std::string_view text) {
  std::vector<std::size_t> out{0};
  GraphemeCursor cursor(text);
  for (Grapheme g; cursor.next(g);) out.push_back(cursor.position());
  return out;
}

std::vector<std::size_t> word_boundaries(std::string_view text) {
  std::vector<std::size_t> out{0};
  if (text.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  // ICU reports offsets in the text's native units, here bytes, so they need no conversion.
  UText* ut = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  UBreakIterator* it = U_SUCCESS(status) ? ubrk_open(UBRK_WORD, "", nullptr, 0, &status) : nullptr;
  if (U_SUCCESS(status)) ubrk_setUText(it, ut, &status);
  if (U_SUCCESS(status)) {
    for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it))
      if (b > 0) out.push_back(std::size_t(b));
  }
  if (it) ubrk_close(it);
  if (ut) utext_close(ut);
  // If ICU fails, this leaves the whole text as one word: 0 and its size.
  if (out.back() != text.size()) out.push_back(text.size());
  return out;
}

std::string to_lower(std::string_view text) { return map_case(text, true); }
std::string to_upper(std::string_view text) { return map_case(text, false); }

bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }
bool is_uppercase(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_UPPERCASE); }
bool is_numeric(char32_t c) {
  int8_t t = u_charType(UChar32(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

std::string_view truncate_to_width(std::string_view text, std::size_t max_width, bool from_end) {
  if (!from_end) {
    std::size_t used = 0;
    GraphemeCursor cursor(text);
    std::size_t end = 0;
    for (Grapheme g; cursor.next(g);) {
      if (used + g.width > max_width) break;
      used += g.width;
      end = cursor.position();
    }
    return text.substr(0, end);
  }
  // Clusters can only be found going forward, so the boundaries are collected first and then
  // measured from the back. With 3 cells, "a日本" keeps "本": adding "日" would make 4.
  std::vector<std::size_t> bounds = grapheme_boundaries(text);
  std::size_t used = 0;
  std::size_t start = text.size();
  for (std::size_t k = bounds.size() - 1; k > 0; --k) {
    GraphemeCursor one(text.substr(bounds[k - 1], bounds[k] - bounds[k - 1]));
    Grapheme g;
    one.next(g);
    if (used + g.width > max_width) break;
    used += g.width;
    start = bounds[k - 1];
  }
  return text.substr(start);
}

}  // namespace velmor::kit
