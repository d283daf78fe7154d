#pragma once
// Which entries of a pick list a typed query selects, in which order, and which characters to highlight.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pickers {

// An entry that contains the query's characters in order.
struct PickerMatch {
  std::size_t index = 0;               // the entry's position in the item list
  std::vector<std::size_t> positions;  // the matched characters of its label, one per query character, ascending
  bool operator==(const PickerMatch&) const = default;
};

// The leftmost positions (in characters, that is Unicode scalar values) at which the query's characters appear in
// the label in order, ASCII letters compared without case and every other character exactly; none when the label
// ends first. An empty query matches with no positions.
std::optional<std::vector<std::size_t>> subsequence_match(std::string_view label, std::string_view query);

// The matching entries, shortest label (in bytes) first, entries of equal length in list order.
std::vector<PickerMatch> match_items(std::span<const std::string> items, std::string_view query);

// The matches of the last query, kept while the query stays the same; a picker's items never change.
class PickerMatchCache {
public:
  // The matches for `query`, computed again only when it differs from the query of the last call.
  const std::vector<PickerMatch>& filter(std::span<const std::string> items, std::string_view query);
  // The matches of the last call (none before the first).
  const std::vector<PickerMatch>& matches() const { return matches_; }

private:
  std::optional<std::string> query_;
  std::vector<PickerMatch> matches_;
};

}  // namespace velmor::pickers
