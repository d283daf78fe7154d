#include "tui/search/fuzzy_matcher.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <utf8proc.h>

#include "tui/kit/utf8.hpp"

namespace velmor::search {
namespace {

// Far enough below any real score that adding penalties to it can never wrap.
constexpr std::int32_t unreachable = INT32_MIN / 4;

enum class CharClass : std::uint8_t { White, NonWord, Lower, Upper, Number };

constexpr std::array<CharClass, 128> ascii_classes = [] {
  std::array<CharClass, 128> t{};
  for (int c = 0; c < 128; ++c) {
    if (c >= 'a' && c <= 'z') t[c] = CharClass::Lower;
    else if (c >= 'A' && c <= 'Z') t[c] = CharClass::Upper;
    else if (c >= '0' && c <= '9') t[c] = CharClass::Number;
    else if (c == ' ' || (c >= 0x09 && c <= 0x0D)) t[c] = CharClass::White;
    else t[c] = CharClass::NonWord;
  }
  return t;
}();

CharClass classify(char32_t c) {
  if (c < 0x80) return ascii_classes[c];
  switch (utf8proc_category(utf8proc_int32_t(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LT: return CharClass::Upper;
    // Letters without case and combining marks continue a word like lower-case letters do.
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME: return CharClass::Lower;
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return CharClass::Number;
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP: return CharClass::White;
    default: return c == 0x85 ? CharClass::White : CharClass::NonWord;
  }
}

// Case folding for comparisons without case. ASCII folds among itself only, and a character beyond ASCII whose
// lower case is ASCII (the Kelvin sign, say) stays as it is, so that an ASCII query can be found byte by byte.
char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  auto lower = char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
  return lower < 0x80 ? c : lower;
}

bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }

// Position of the first byte at or after `from` equal to `wanted`, or, for a lower-case letter when case is
// ignored, equal to it in either case.
std::size_t find_byte(std::string_view text, std::size_t from, char wanted, bool either_case) {
  if (!either_case) {
    const void* hit = std::memchr(text.data() + from, wanted, text.size() - from);
    return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
  }
  for (std::size_t i = from; i < text.size(); ++i)
    if ((text[i] | 0x20) == wanted) return i;
  return std::string_view::npos;
}

// The same, searching text[0, before) from its end.
std::size_t rfind_byte(std::string_view text, std::size_t before, char wanted, bool either_case) {
  if (!either_case) {
    const void* hit = ::memrchr(text.data(), wanted, before);
    return hit ? std::size_t(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
  }
  for (std::size_t i = before; i-- > 0;)
    if ((text[i] | 0x20) == wanted) return i;
  return std::string_view::npos;
}

// The character that ends just before byte `end`; an invalid byte counts as a character of its own.
char32_t char_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  kit::Decoded d = kit::decode_utf8(text, start);
  return start + d.length == end ? d.code_point : kit::REPLACEMENT_CHARACTER;
}

std::int16_t position_bonus(CharClass prev, CharClass cur, const FuzzyScoring& s) {
  if (cur == CharClass::White || cur == CharClass::NonWord) return 0;
  if (prev == CharClass::White) return std::int16_t(s.bonus_head);
  if (prev == CharClass::NonWord) return std::int16_t(s.bonus_break);
  if (cur == CharClass::Upper && prev == CharClass::Lower) return std::int16_t(s.bonus_camel);
  if (cur == CharClass::Number && prev != CharClass::Number) return std::int16_t(s.bonus_camel);
  return 0;
}

template <typename T>
T* at_least(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

}  // namespace

FuzzyMatcher::FuzzyMatcher(std::string_view query, FuzzyScoring scoring) : query_(query), scoring_(scoring) {
  for (std::size_t i = 0; i < query.size();) {
    kit::Decoded d = kit::decode_utf8(query, i);
    i += d.length;
    chars_.push_back(d.code_point);
    if (d.code_point >= 0x80 || !d.valid) ascii_ = false;
    if (d.code_point >= 'A' && d.code_point <= 'Z') case_sensitive_ = true;
  }
  for (char32_t c : chars_) folded_.push_back(case_sensitive_ ? c : fold(c));
}

bool FuzzyMatcher::equal(char32_t text_char, std::size_t query_index) const {
  return case_sensitive_ ? text_char == chars_[query_index] : fold(text_char) == folded_[query_index];
}

// The alignment lies between the leftmost match of the query's first character and the rightmost match of its
// last one; texts without the query's characters in order are turned away here, before any real work.
bool FuzzyMatcher::locate(std::string_view text, Span& span) const {
  return ascii_ ? locate_ascii(text, span) : locate_any(text, span);
}

bool FuzzyMatcher::locate_ascii(std::string_view text, Span& span) const {
  std::size_t from = 0;
  for (std::size_t i = 0; i < folded_.size(); ++i) {
    char wanted = char(folded_[i]);
    std::size_t hit = find_byte(text, from, wanted, !case_sensitive_ && is_ascii_lower(folded_[i]));
    if (hit == std::string_view::npos) return false;
    if (i == 0) span.begin = hit;
    from = hit + 1;
  }
  std::size_t before = text.size();
  for (std::size_t i = folded_.size(); i-- > 0;) {
    char wanted = char(folded_[i]);
    before = rfind_byte(text, before, wanted, !case_sensitive_ && is_ascii_lower(folded_[i]));
    if (i + 1 == folded_.size()) span.end = before + 1;
  }
  return true;
}

bool FuzzyMatcher::locate_any(std::string_view text, Span& span) const {
  std::size_t q = 0;
  for (std::size_t i = 0; i < text.size() && q < chars_.size();) {
    kit::Decoded d = kit::decode_utf8(text, i);
    if (equal(d.code_point, q)) {
      if (q == 0) span.begin = i;
      ++q;
    }
    i += d.length;
  }
  span.end = text.size();
  return q == chars_.size();
}

// Decodes the span and gives every character its position bonus; returns the number of characters.
std::size_t FuzzyMatcher::load(std::string_view text, Span span, FuzzyScratch& scratch) const {
  std::size_t bytes = span.end - span.begin;
  char32_t* chars = at_least(scratch.chars, bytes);
  std::int16_t* bonus = at_least(scratch.bonus, bytes);
  CharClass prev = span.begin == 0 ? CharClass::White : classify(char_before(text, span.begin));
  std::size_t n = 0;
  for (std::size_t i = span.begin; i < span.end; ++n) {
    char32_t c;
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      c = b;
      ++i;
    } else {
      kit::Decoded d = kit::decode_utf8(text, i);
      c = d.code_point;
      i += d.length;
    }
    CharClass cur = classify(c);
    chars[n] = c;
    bonus[n] = position_bonus(prev, cur, scoring_);
    prev = cur;
  }
  return n;
}

// Column by column over the text, each query row from the last to the first, so that the previous column's values
// of row i - 1 are still in place when row i reads them.
std::int32_t FuzzyMatcher::align(std::size_t n, FuzzyScratch& scratch) const {
  const std::size_t m = chars_.size();
  std::int32_t* match = at_least(scratch.match, m);
  std::int32_t* gap = at_least(scratch.gap, m);
  std::int16_t* run = at_least(scratch.run, m);
  std::fill(match, match + m, unreachable);
  std::fill(gap, gap + m, unreachable);
  std::fill(run, run + m, std::int16_t(0));
  const FuzzyScoring& s = scoring_;
  std::int32_t best = unreachable;
  for (std::size_t j = 0; j < n; ++j) {
    const char32_t c = scratch.chars[j];
    const char32_t key = case_sensitive_ ? c : fold(c);
    const std::int32_t b = scratch.bonus[j];
    for (std::size_t i = std::min(m - 1, j) + 1; i-- > 0;) {
      std::int32_t next_gap = std::max({unreachable, match[i] + s.gap_start, gap[i] + s.gap_extension});
      std::int32_t next_match = unreachable;
      std::int16_t next_run = 0;
      if (key == folded_[i]) {
        std::int32_t base = s.score_match + (c != chars_[i] ? s.penalty_case_mismatch : 0);
        if (i == 0) {
          next_match = base + b * s.bonus_first_char_multiplier;
          next_run = std::int16_t(b);
        } else {
          std::int32_t after_gap = gap[i - 1] > unreachable ? gap[i - 1] + base + b : unreachable;
          std::int32_t carried = std::max({b, std::int32_t(run[i - 1]), s.bonus_consecutive});
          std::int32_t consecutive = match[i - 1] > unreachable ? match[i - 1] + base + carried : unreachable;
          if (consecutive >= after_gap && consecutive > unreachable) {
            next_match = consecutive;
            next_run = std::int16_t(std::max(std::int32_t(run[i - 1]), b));
          } else if (after_gap > unreachable) {
            next_match = after_gap;
            next_run = std::int16_t(b);
          }
        }
      }
      match[i] = next_match;
      gap[i] = next_gap;
      run[i] = next_run;
    }
    best = std::max(best, match[m - 1]);
  }
  return best;
}

std::optional<std::int64_t> FuzzyMatcher::score(std::string_view text, FuzzyScratch& scratch) const {
  if (chars_.empty()) return 0;
  Span span;
  if (!locate(text, span)) return std::nullopt;
  std::int32_t best = align(load(text, span, scratch), scratch);
  if (best <= unreachable) return std::nullopt;
  return best;
}

std::optional<std::int64_t> FuzzyMatcher::score(std::string_view text) const {
  thread_local FuzzyScratch scratch;
  return score(text, scratch);
}

}  // namespace velmor::search
