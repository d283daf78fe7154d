/*
 * Finds a free name by trying a base's candidates in turn until one goes into the chosen set as
 * new.
 */
#include "iters/enumerate_names.hpp"

namespace velmor::iters {

std::string NameCandidates::next() {
  if (suffix_++ == 1) return base_;
  return base_ + "_" + std::to_string(suffix_ - 1);
}

std::string UniqueNames::take(std::string_view base) {
  auto at = resume_.try_emplace(std::string(base), 1).first;
  NameCandidates candidates(at->first, at->second);
  for (std::size_t suffix = at->second;; ++suffix) {
    std::string name = candidates.next();
    if (chosen_.insert(name).second) {
      // With "a" and "a_2" taken, the next search for "a" starts at 3.
      at->second = suffix + 1;
      return name;
    }
  }
}

}  // namespace velmor::iters
