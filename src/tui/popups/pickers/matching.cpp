/*
 * Tests whether a label contains a query by walking both once, ranks the labels that do, and keeps
 * the last result so that an unchanged query costs no new scan.
 */
#include "tui/popups/pickers/matching.hpp"

#include <algorithm>

#include "tui/kit/utf8.hpp"

namespace velmor::pickers {
namespace {

char32_t fold_ascii(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

std::optional<std::vector<std::size_t>> subsequence_match(std::string_view label, std::string_view query) {
  std::vector<std::size_t> positions;
  std::size_t at = 0;
  std::size_t char_index = 0;
  for (std::size_t q = 0; q < query.size();) {
    kit::Decoded wanted = kit::decode_utf8(query, q);
    q += wanted.length;
    char32_t folded = fold_ascii(wanted.code_point);
    // The label is never rewound between query characters, so "ll" needs two of them: "Null" gives
    // 2 and 3, "Nul" gives none.
    for (;;) {
      if (at >= label.size()) return std::nullopt;
      kit::Decoded d = kit::decode_utf8(label, at);
      at += d.length;
      if (fold_ascii(d.code_point) == folded) break;
      ++char_index;
    }
    // The break skipped the loop's own increment, so the matched character is counted here.
    positions.push_back(char_index++);
  }
  return positions;
}

std::vector<PickerMatch> match_items(std::span<const std::string> items, std::string_view query) {
  std::vector<PickerMatch> out;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (auto positions = subsequence_match(items[i], query)) out.push_back({i, std::move(*positions)});
  std::stable_sort(out.begin(), out.end(), [&](const PickerMatch& a, const PickerMatch& b) {
    return items[a.index].size() < items[b.index].size();
  });
  return out;
}

const std::vector<PickerMatch>& PickerMatchCache::filter(std::span<const std::string> items, std::string_view query) {
  // Only the query is compared: other items with the same query would get the old matches.
  if (query_ && *query_ == query) return matches_;
  matches_ = match_items(items, query);
  query_.emplace(query);
  return matches_;
}

}  // namespace velmor::pickers
