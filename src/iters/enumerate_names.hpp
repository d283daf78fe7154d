#pragma once
// Unique column names: the candidates of a base name are the base, then base_2, base_3, ... without end; a
// unique name is the first candidate that differs, byte for byte, from every name already chosen.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace velmor::iters {

// The endless candidate sequence of one base name.
class NameCandidates {
public:
  explicit NameCandidates(std::string base, std::size_t suffix = 1) : base_(std::move(base)), suffix_(suffix) {}
  // The next candidate: the base first, then the suffixes _2, _3, ...
  std::string next();

private:
  std::string base_;
  std::size_t suffix_ = 1;
};

inline NameCandidates enumerate_names(std::string base) { return NameCandidates(std::move(base)); }

// The names chosen so far for one table.
class UniqueNames {
public:
  // The first candidate of `base` not chosen yet; it counts as chosen from now on.
  std::string take(std::string_view base);
  bool contains(std::string_view name) const { return chosen_.contains(std::string(name)); }

private:
  std::unordered_set<std::string> chosen_;
  // Per base, where its candidates were last exhausted: chosen names are never released, so a later search
  // for the same base can resume there (many empty headers stay linear).
  std::unordered_map<std::string, std::size_t> resume_;
};

}  // namespace velmor::iters
