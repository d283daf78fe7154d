#pragma once
// Fuzzy matching of the skim kind: a text matches when it contains the query's characters in order, and the score
// of the best such alignment (a Smith-Waterman-style dynamic programme) rewards matches at word starts, after
// separators, at camel-case humps and in consecutive runs, and charges for the gaps between them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  std::vector<char32_t> chars;
  std::vector<std::int16_t> bonus;
  std::vector<std::int32_t> match;  // per query character: best score with it matched at the current position
  std::vector<std::int32_t> gap;    // per query character: best score with it matched earlier, then a gap
  std::vector<std::int16_t> run;    // per query character: the bonus carried by the run of matches ending there
};

// A query compiled once and shared by every thread that scores texts against it.
class FuzzyMatcher {
 public:
  // Smart case: letter case is ignored unless the query holds an ASCII upper-case letter (A to Z).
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
  bool locate(std::string_view text, Span& span) const;
  bool locate_ascii(std::string_view text, Span& span) const;
  bool locate_any(std::string_view text, Span& span) const;
  std::size_t load(std::string_view text, Span span, FuzzyScratch& scratch) const;
  std::int32_t align(std::size_t n, FuzzyScratch& scratch) const;
  bool equal(char32_t text_char, std::size_t query_index) const;

  std::string query_;
  std::vector<char32_t> chars_;   // the query's characters
  std::vector<char32_t> folded_;  // the same, case folded when case is ignored
  bool case_sensitive_ = false;
  bool ascii_ = true;  // every query character is ASCII
  FuzzyScoring scoring_;
};

}  // namespace velmor::search
