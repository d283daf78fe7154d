#include "tui/search/search_scoring.hpp"

#include <tbb/parallel_sort.h>

#include <algorithm>

namespace velmor::search {

// Cells are short: a search for the first byte and a comparison (what find does) beats memmem's set-up.
std::optional<std::int64_t> PlainMatcher::score(std::string_view text) const {
  if (text.size() == query_.size())
    return text == query_ ? std::optional<std::int64_t>(exact_match_score) : std::nullopt;
  return text.find(query_) != std::string_view::npos ? std::optional<std::int64_t>(1) : std::nullopt;
}

std::optional<std::int64_t> fuzzy_search_score(std::string_view text, const FuzzyMatcher& matcher,
                                               FuzzyScratch& scratch) {
  if (text == matcher.query()) return exact_match_score;
  return matcher.score(text, scratch);
}

namespace {
// Below every score a matcher gives (fuzzy scores are small, plain ones positive).
constexpr std::int64_t NO_SCORE = std::numeric_limits<std::int64_t>::min();
}  // namespace

SearchRanking::SearchRanking(std::size_t rows) : best_(rows, NO_SCORE) {}

bool SearchRanking::add(SearchHit hit) {
  if (hit.row >= best_.size()) best_.resize(std::max<std::size_t>(hit.row + 1, best_.size() * 2), NO_SCORE);
  std::int64_t& best = best_[hit.row];
  if (best == NO_SCORE) {
    ++count_;
  } else if (hit.score <= best) {
    return false;
  }
  best = hit.score;
  pending_.push_back(hit);
  return true;
}

const std::vector<SearchHit>& SearchRanking::ordered() {
  if (pending_.empty()) return ordered_;
  auto stale = [&](const SearchHit& h) { return !current(h); };
  // A row improved twice since the last call is pending twice; only its best entry is current.
  std::erase_if(pending_, stale);
  tbb::parallel_sort(pending_.begin(), pending_.end(), ranks_before);
  std::vector<SearchHit> merged;
  merged.reserve(count_);
  // std::merge in one pass that skips the outdated entries of the kept order (ties: kept entries first).
  auto kept = ordered_.cbegin();
  auto keep_until = [&](const SearchHit* bound) {
    for (; kept != ordered_.cend() && !(bound && ranks_before(*bound, *kept)); ++kept)
      if (!stale(*kept)) merged.push_back(*kept);
  };
  for (const SearchHit& hit : pending_) {
    keep_until(&hit);
    merged.push_back(hit);
  }
  keep_until(nullptr);
  ordered_ = std::move(merged);
  pending_.clear();
  return ordered_;
}

}  // namespace velmor::search
