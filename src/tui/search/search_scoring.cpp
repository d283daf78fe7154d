#include "tui/search/search_scoring.hpp"

#include <algorithm>
#include <iterator>
#include <ranges>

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

bool SearchRanking::add(SearchHit hit) {
  auto [it, inserted] = best_.try_emplace(hit.row, hit.score);
  if (!inserted) {
    if (hit.score <= it->second) return false;
    it->second = hit.score;
  }
  pending_.push_back(hit);
  return true;
}

const std::vector<SearchHit>& SearchRanking::ordered() {
  if (pending_.empty()) return ordered_;
  auto current = [&](const SearchHit& h) { return best_.at(h.row) == h.score; };
  // A row improved twice since the last call is pending twice; only its best entry is current.
  std::erase_if(pending_, [&](const SearchHit& h) { return !current(h); });
  std::sort(pending_.begin(), pending_.end(), ranks_before);
  std::vector<SearchHit> merged;
  merged.reserve(best_.size());
  auto kept = ordered_ | std::views::filter(current);
  std::merge(kept.begin(), kept.end(), pending_.begin(), pending_.end(), std::back_inserter(merged), ranks_before);
  ordered_ = std::move(merged);
  pending_.clear();
  return ordered_;
}

}  // namespace velmor::search
