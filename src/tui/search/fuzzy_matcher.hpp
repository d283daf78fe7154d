#pragma once
// Fuzzy matching of the skim kind: a text matches when it contains the query's characters in order, and the score
// of the best such alignment (a Smith-Waterman-style dynamic programme) rewards matches at word starts, after
// separators, at camel-case humps and in consecutive runs, and charges for the gaps between them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::search {

struct FuzzyScoring {
  int score_match = 16;                 // every matched character
  int gap_start = -3;                   // the first skipped character between two matches
  int gap_extension = -1;               // every further skipped character
  int bonus_first_char_multiplier = 2;  // the position bonus of the first query character counts this often
  int bonus_head = 8;                   // a character at the start of the text or after white space
  int bonus_break = 7;                  // a character after a separator such as _ - . / :
  int bonus_camel = 6;                  // an upper-case letter after a lower-case one, a digit after a letter
  int bonus_consecutive = 4;            // at least this for a character right after the previous match
  int penalty_case_mismatch = -2;       // a letter matched in the other case (when case is ignored)
};

// Buffers reused from call to call; one per thread. They only grow, so a warmed-up scratch allocates nothing.
struct FuzzyScratch {
  std::vector<std::int32_t> match;  // per query character: best score with it matched at the current position
  std::vector<std::int32_t> gap;    // per query character: best score with it matched earlier, then a gap
  std::vector<std::int16_t> run;    // per query character: the bonus carried by the run of matches ending there
};

// A query compiled once and shared by every thread that scores texts against it.
class FuzzyMatcher {
public:
  // Smart case: letter case is ignored unless the query holds an ASCII upper-case letter (A to Z); then every
  // character matches only itself. Ignoring case, a letter matches itself and its upper case.
  explicit FuzzyMatcher(std::string_view query, FuzzyScoring scoring = {});

  // The score of the best alignment of the query in `text`, or none when the text does not contain the query's
  // characters in order. An empty query matches every text with score 0.
  std::optional<std::int64_t> score(std::string_view text, FuzzyScratch& scratch) const;
  // The same with a scratch of the calling thread.
  std::optional<std::int64_t> score(std::string_view text) const;

  bool case_sensitive() const { return case_sensitive_; }
  const std::string& query() const { return query_; }

private:
  struct Span {
    std::size_t begin = 0;  // byte offset of the leftmost possible match of the first query character
    std::size_t end = 0;    // byte offset after the rightmost possible match of the last query character
  };
  // One query character as the bytes that match it: one ASCII byte (in either case when case is ignored), or the
  // UTF-8 of the character and, when case is ignored, of its upper case.
  struct Needle {
    Needle(char32_t c, bool case_sensitive);
    // Where the first match at or after `from` starts, and its length; npos when there is none.
    std::pair<std::size_t, std::size_t> find(std::string_view text, std::size_t from) const;
    // Where the last match that ends at or before `before` starts, and its length.
    std::pair<std::size_t, std::size_t> rfind(std::string_view text, std::size_t before) const;

    std::string forms[2];
    char byte = 0;
    bool single_byte = false;
    bool either_case = false;
  };

  bool locate(std::string_view text, Span& span) const;
  bool locate_by_decoding(std::string_view text, Span& span) const;
  std::int32_t align(std::string_view text, Span span, FuzzyScratch& scratch) const;
  std::int32_t best_single(std::string_view text, Span span) const;
  bool equal(char32_t text_char, std::size_t query_index) const;
  bool may_match(char32_t key) const;  // whether some query character has this (folded) key

  std::string query_;
  std::vector<char32_t> chars_;   // the query's characters
  std::vector<char32_t> folded_;  // the same, case folded when case is ignored
  bool case_sensitive_ = false;
  std::vector<Needle> needles_;  // the same, for the search that turns texts away
  bool valid_ = true;            // the query is well-formed UTF-8
  FuzzyScoring scoring_;
  std::uint64_t ascii_keys_[2] = {};  // the folded ASCII query characters, as a set
  std::int16_t bonus_[5][5] = {};     // position bonus by the classes of the previous and the current character
};

}  // namespace velmor::search
