#include "tui/search/fuzzy_matcher.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "tui/kit/utf8.hpp"

namespace velmor::search {
namespace {

// Far enough below any real score that adding penalties to it can never wrap.
constexpr std::int32_t unreachable = INT32_MIN / 4;

enum class CharClass : std::uint8_t { White, NonWord, Lower, Upper, Number };

constexpr std::array<CharClass, 128> ascii_classes = [] {
  std::array<CharClass, 128> t{};
  for (int c = 0; c < 128; ++c) {
    if (c >= 'a' && c <= 'z')
      t[c] = CharClass::Lower;
    else if (c >= 'A' && c <= 'Z')
      t[c] = CharClass::Upper;
    else if (c >= '0' && c <= '9')
      t[c] = CharClass::Number;
    else if (c == ' ' || (c >= 0x09 && c <= 0x0D))
      t[c] = CharClass::White;
    else
      t[c] = CharClass::NonWord;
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

// Case folding for comparisons without case: a letter and its upper case only. ASCII folds among itself, and a
// character whose lower case does not lead back to it (the Kelvin sign, the Angstrom sign) stays as it is, so that
// the texts a query character matches are exactly two encodings, searchable byte by byte.
char32_t fold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  auto lower = char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
  if (lower == c || lower < 0x80) return c;
  return char32_t(utf8proc_toupper(utf8proc_int32_t(lower))) == c ? lower : c;
}

std::string utf8_of(char32_t c) {
  std::string out;
  kit::append_utf8(out, c);
  return out;
}

bool is_ascii_lower(char32_t c) { return c >= 'a' && c <= 'z'; }

// The bytes of an eight-byte word that equal the lower-case letter `lower` in either case, as their top bits. A
// letter's two cases differ only in bit 0x20, and no other byte becomes a lower-case letter when that bit is set.
std::uint64_t either_case_bytes(std::uint64_t word, std::uint64_t lower_in_every_byte) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
  std::uint64_t v = (word | 0x2020202020202020ULL) ^ lower_in_every_byte;
  return ~(((v & low7) + low7) | v | low7);  // exact: the top bit of every zero byte, nothing else
}

static_assert(std::endian::native == std::endian::little, "the word searches count bytes from the low end");

std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

constexpr std::uint64_t repeated(char c) { return 0x0101010101010101ULL * static_cast<unsigned char>(c); }

// Position of the first byte at or after `from` equal to `wanted`, or, for a lower-case letter when case is
// ignored, equal to it in either case.
std::size_t find_byte(std::string_view text, std::size_t from, char wanted, bool either_case) {
  const char* p = text.data();
  const std::size_t n = text.size();
  if (n - from < 16) {  // most cells: a library call costs more than the loop
    const char mask = either_case ? 0x20 : 0;
    for (std::size_t i = from; i < n; ++i)
      if ((p[i] | mask) == wanted) return i;
    return std::string_view::npos;
  }
  if (!either_case) {
    const void* hit = std::memchr(p + from, wanted, n - from);
    return hit ? std::size_t(static_cast<const char*>(hit) - p) : std::string_view::npos;
  }
  const std::uint64_t pattern = repeated(wanted);
  std::size_t i = from;
  for (; i + 8 <= n; i += 8)
    if (std::uint64_t hits = either_case_bytes(load_word(p + i), pattern)) return i + (std::countr_zero(hits) >> 3);
  for (; i < n; ++i)
    if ((p[i] | 0x20) == wanted) return i;
  return std::string_view::npos;
}

// The same, searching text[0, before) from its end.
std::size_t rfind_byte(std::string_view text, std::size_t before, char wanted, bool either_case) {
  const char* p = text.data();
  if (before < 16) {
    const char mask = either_case ? 0x20 : 0;
    for (std::size_t i = before; i-- > 0;)
      if ((p[i] | mask) == wanted) return i;
    return std::string_view::npos;
  }
  if (!either_case) {
    const void* hit = ::memrchr(p, wanted, before);
    return hit ? std::size_t(static_cast<const char*>(hit) - p) : std::string_view::npos;
  }
  const std::uint64_t pattern = repeated(wanted);
  std::size_t i = before;
  for (; i >= 8; i -= 8)
    if (std::uint64_t hits = either_case_bytes(load_word(p + i - 8), pattern))
      return i - 1 - (std::countl_zero(hits) >> 3);
  while (i-- > 0)
    if ((p[i] | 0x20) == wanted) return i;
  return std::string_view::npos;
}

// The character that ends just before byte `end`; an invalid byte counts as a character of its own.
char32_t char_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  kit::Decoded d = kit::decode_utf8(text, start);
  return start + d.length == end ? d.code_point : kit::REPLACEMENT_CHARACTER;
}

// The bonus of a character by its class and the class of the character before it (white space at the start).
std::int16_t position_bonus(CharClass prev, CharClass cur, const FuzzyScoring& s) {
  if (cur == CharClass::White || cur == CharClass::NonWord) return 0;
  if (prev == CharClass::White) return std::int16_t(s.bonus_head);
  if (prev == CharClass::NonWord) return std::int16_t(s.bonus_break);
  if (cur == CharClass::Upper && prev == CharClass::Lower) return std::int16_t(s.bonus_camel);
  if (cur == CharClass::Number && prev != CharClass::Number) return std::int16_t(s.bonus_camel);
  return 0;
}

constexpr std::size_t class_count = 5;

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
    if (!d.valid) valid_ = false;
    if (d.code_point >= 'A' && d.code_point <= 'Z') case_sensitive_ = true;
  }
  for (char32_t c : chars_) {
    folded_.push_back(case_sensitive_ ? c : fold(c));
    needles_.emplace_back(c, case_sensitive_);
  }
  for (char32_t k : folded_)
    if (k < 0x80) ascii_keys_[k >> 6] |= std::uint64_t(1) << (k & 63);
  for (std::size_t prev = 0; prev < class_count; ++prev)
    for (std::size_t cur = 0; cur < class_count; ++cur)
      bonus_[prev][cur] = position_bonus(CharClass(prev), CharClass(cur), scoring_);
}

bool FuzzyMatcher::may_match(char32_t key) const {
  if (key < 0x80) return (ascii_keys_[key >> 6] >> (key & 63)) & 1;
  return std::find(folded_.begin(), folded_.end(), key) != folded_.end();
}

bool FuzzyMatcher::equal(char32_t text_char, std::size_t query_index) const {
  return case_sensitive_ ? text_char == chars_[query_index] : fold(text_char) == folded_[query_index];
}

// The alignment lies between the leftmost match of the query's first character and the rightmost match of its
// last one; texts without the query's characters in order are turned away here, before any real work.
bool FuzzyMatcher::locate(std::string_view text, Span& span) const {
  if (!valid_) return locate_by_decoding(text, span);
  std::size_t from = 0;
  for (std::size_t i = 0; i < needles_.size(); ++i) {
    std::size_t hit = needles_[i].find(text, from).first;
    if (hit == std::string_view::npos) return false;
    if (i == 0) span.begin = hit;
    from = hit + 1;
  }
  // A short tail costs the alignment less than searching it backwards; one character needs no end at all.
  span.end = text.size();
  if (needles_.size() == 1 || text.size() - from <= 16) return true;
  std::size_t before = text.size();
  for (std::size_t i = needles_.size(); i-- > 0;) {
    auto [hit, length] = needles_[i].rfind(text, before);
    if (i + 1 == needles_.size()) span.end = hit + length;
    before = hit;
  }
  return true;
}

// A query with bytes that are not UTF-8 (never typed, but possible) matches invalid bytes of texts, which no byte
// search finds; it is located character by character.
bool FuzzyMatcher::locate_by_decoding(std::string_view text, Span& span) const {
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

FuzzyMatcher::Needle::Needle(char32_t c, bool sensitive) {
  if (c < 0x80) {
    byte = char(sensitive ? c : fold(c));
    single_byte = true;
    either_case = !sensitive && is_ascii_lower(char32_t(byte));
    return;
  }
  char32_t key = sensitive ? c : fold(c);
  forms[0] = utf8_of(key);
  auto upper = char32_t(utf8proc_toupper(utf8proc_int32_t(key)));
  if (!sensitive && upper != key && fold(upper) == key) forms[1] = utf8_of(upper);
}

std::pair<std::size_t, std::size_t> FuzzyMatcher::Needle::find(std::string_view text, std::size_t from) const {
  if (single_byte) return {find_byte(text, from, byte, either_case), 1};
  std::size_t first = text.find(forms[0], from);
  if (!forms[1].empty()) {
    std::size_t second = text.find(forms[1], from);
    if (second < first) return {second, forms[1].size()};
  }
  return {first, forms[0].size()};
}

std::pair<std::size_t, std::size_t> FuzzyMatcher::Needle::rfind(std::string_view text, std::size_t before) const {
  if (single_byte) return {rfind_byte(text, before, byte, either_case), 1};
  std::string_view head = text.substr(0, before);
  std::size_t first = head.rfind(forms[0]);
  if (!forms[1].empty()) {
    std::size_t second = head.rfind(forms[1]);
    if (second != std::string_view::npos && (first == std::string_view::npos || second > first))
      return {second, forms[1].size()};
  }
  return {first, forms[0].size()};
}

// Column by column over the span's characters, each query row from the last to the first, so that the previous
// column's values of row i - 1 are still in place when row i reads them. Characters are decoded and classified
// on the way: nothing but the three rows is stored. The weights are copied into locals because the rows are
// integers too, and the compiler would otherwise reload every weight after every store.
std::int32_t FuzzyMatcher::align(std::string_view text, Span span, FuzzyScratch& scratch) const {
  const std::size_t m = chars_.size();
  std::int32_t* match = at_least(scratch.match, m);
  std::int32_t* gap = at_least(scratch.gap, m);
  std::int16_t* run = at_least(scratch.run, m);
  std::fill(match, match + m, unreachable);
  std::fill(gap, gap + m, unreachable);
  std::fill(run, run + m, std::int16_t(0));
  const char32_t* query = chars_.data();
  const char32_t* keys = folded_.data();
  const std::int32_t score_match = scoring_.score_match, gap_start = scoring_.gap_start;
  const std::int32_t gap_extension = scoring_.gap_extension, first_multiplier = scoring_.bonus_first_char_multiplier;
  const std::int32_t consecutive_bonus = scoring_.bonus_consecutive, mismatch = scoring_.penalty_case_mismatch;
  const bool sensitive = case_sensitive_;

  CharClass prev = span.begin == 0 ? CharClass::White : classify(char_before(text, span.begin));
  std::int32_t best = unreachable;
  std::size_t rows = 1;  // rows that can hold a match so far: row i needs i characters before it
  for (std::size_t at = span.begin; at < span.end;) {
    char32_t c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      ++at;
    } else {
      kit::Decoded d = kit::decode_utf8(text, at);
      c = d.code_point;
      at += d.length;
    }
    const CharClass cur = classify(c);
    const std::int32_t b = bonus_[std::size_t(prev)][std::size_t(cur)];
    prev = cur;
    const char32_t key = sensitive ? c : fold(c);
    if (!may_match(key)) {
      // A character no query character matches only widens the gaps.
      for (std::size_t i = 0; i < rows; ++i) {
        gap[i] = std::max(unreachable, std::max(match[i] + gap_start, gap[i] + gap_extension));
        match[i] = unreachable;
      }
    } else {
      for (std::size_t i = rows; i-- > 0;) {
        std::int32_t next_gap = std::max(unreachable, std::max(match[i] + gap_start, gap[i] + gap_extension));
        std::int32_t next_match = unreachable;
        std::int16_t next_run = 0;
        if (key == keys[i]) {
          std::int32_t base = score_match + (c != query[i] ? mismatch : 0);
          if (i == 0) {
            next_match = base + b * first_multiplier;
            next_run = std::int16_t(b);
          } else {
            std::int32_t after_gap = gap[i - 1] > unreachable ? gap[i - 1] + base + b : unreachable;
            std::int32_t carried = std::max(std::max(b, std::int32_t(run[i - 1])), consecutive_bonus);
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
    if (rows < m) ++rows;
  }
  return best;
}

// A query of one character (the first key typed, when nearly every cell matches) needs no alignment: the best
// occurrence is the one with the highest bonus, and the search jumps from occurrence to occurrence.
std::int32_t FuzzyMatcher::best_single(std::string_view text, Span span) const {
  const Needle& needle = needles_[0];
  std::int32_t best = unreachable;
  for (std::size_t at = span.begin; at < text.size(); at = needle.find(text, at + 1).first) {
    kit::Decoded d = kit::decode_utf8(text, at);
    CharClass prev = at == 0 ? CharClass::White : classify(char_before(text, at));
    std::int32_t b = bonus_[std::size_t(prev)][std::size_t(classify(d.code_point))];
    std::int32_t mismatch = d.code_point != chars_[0] ? scoring_.penalty_case_mismatch : 0;
    best = std::max(best, scoring_.score_match + mismatch + b * scoring_.bonus_first_char_multiplier);
  }
  return best;
}

std::optional<std::int64_t> FuzzyMatcher::score(std::string_view text, FuzzyScratch& scratch) const {
  if (chars_.empty()) return 0;
  Span span;
  if (!locate(text, span)) return std::nullopt;
  std::int32_t best = chars_.size() == 1 && valid_ ? best_single(text, span) : align(text, span, scratch);
  if (best <= unreachable) return std::nullopt;
  return best;
}

std::optional<std::int64_t> FuzzyMatcher::score(std::string_view text) const {
  thread_local FuzzyScratch scratch;
  return score(text, scratch);
}

}  // namespace velmor::search
