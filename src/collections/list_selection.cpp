/*
 * Computes a list's new selected row from the old one and the row count, holding no state; moves
 * may yield an index past the end, which clamp_selection later brings back.
 */
#include "collections/list_selection.hpp"

namespace velmor::collections {

std::optional<std::size_t> select_previous(std::optional<std::size_t> selected, std::size_t count) {
  if (!selected) return beyond_end;
  if (*selected == 0) return count == 0 ? 0 : count - 1;
  return *selected - 1;
}

std::optional<std::size_t> select_next(std::optional<std::size_t> selected, std::size_t count) {
  if (!selected) return 0;
  if (*selected == (count == 0 ? 0 : count - 1)) return 0;
  // beyond_end stays as it is, since adding 1 would overflow to 0.
  return *selected == beyond_end ? beyond_end : *selected + 1;
}

std::optional<std::size_t> clamp_selection(std::optional<std::size_t> selected, std::size_t count) {
  if (count == 0 || !selected) return std::nullopt;
  return *selected >= count ? count - 1 : *selected;
}

}  // namespace velmor::collections
