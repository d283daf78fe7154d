#pragma once
// The scores of the two row-search modes and the order of the rows they hit.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tui/search/fuzzy_matcher.hpp"

namespace velmor::search {

// A cell whose text is the query itself, byte for byte, comes before every other hit.
inline constexpr std::int64_t exact_match_score = std::numeric_limits<std::int64_t>::max();

// Plain mode: case-sensitive, the text equals the query (exact_match_score) or contains it (score 1).
class PlainMatcher {
public:
  explicit PlainMatcher(std::string_view query) : query_(query) {}
  std::optional<std::int64_t> score(std::string_view text) const;
  const std::string& query() const { return query_; }

private:
  std::string query_;
};

// Fuzzy mode: exact_match_score for the query itself, otherwise the fuzzy matcher's score.
std::optional<std::int64_t> fuzzy_search_score(std::string_view text, const FuzzyMatcher& matcher,
                                               FuzzyScratch& scratch);

// One matching cell: the row it is in and its score.
struct SearchHit {
  std::uint64_t row = 0;
  std::int64_t score = 0;
  bool operator==(const SearchHit&) const = default;
};

// Result order: score descending, then row ascending.
constexpr bool ranks_before(const SearchHit& a, const SearchHit& b) {
  return a.score != b.score ? a.score > b.score : a.row < b.row;
}

// The best score of every row hit so far, and those rows in result order. A row hit in several columns is ranked
// once, by its best score. Hits arrive in batches; each call of ordered() merges the new ones into the
// order kept from the last call, so publishing often costs one pass over the ranked rows plus the new ones.
// Best scores are kept in a table indexed by row (sized for `rows` up front, grown on demand), so that a search hitting
// most of a large frame costs no hashing.
class SearchRanking {
public:
  explicit SearchRanking(std::size_t rows = 0);
  // Returns whether the hit changed the ranking (a new row, or a better score for a known one).
  bool add(SearchHit hit);
  // The ranked rows, best first.
  const std::vector<SearchHit>& ordered();
  std::size_t size() const { return count_; }

private:
  bool current(const SearchHit& h) const { return best_[h.row] == h.score; }

  std::vector<std::int64_t> best_;  // by row; NO_SCORE for rows not hit
  std::size_t count_ = 0;
  std::vector<SearchHit> ordered_;  // as of the last call of ordered(), may hold outdated scores of later rows
  std::vector<SearchHit> pending_;  // hits that changed the ranking since
};

}  // namespace velmor::search
