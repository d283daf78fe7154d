#pragma once
// Groups of elements stored flat: all elements group after group in one vector, and the index of each group's
// first element. Handing out a group is handing out a slice; nothing is copied.

#include <cstddef>
#include <span>
#include <vector>

namespace velmor::collections {

template <typename T>
class RaggedVec {
public:
  RaggedVec() = default;
  // Groups already laid out: `starts` ascending, each at most the number of values.
  RaggedVec(std::vector<T> values, std::vector<std::size_t> starts)
      : values_(std::move(values)), starts_(std::move(starts)) {}

  // Starts a new, empty group at the end.
  void start_group() { starts_.push_back(values_.size()); }
  // Appends to the last group (there must be one).
  void push(const T& value) { values_.push_back(value); }
  template <typename It>
  void append(It first, It last) {
    values_.insert(values_.end(), first, last);
  }

  std::size_t group_count() const { return starts_.size(); }
  std::span<const T> group(std::size_t i) const {
    std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : values_.size();
    return std::span<const T>(values_).subspan(starts_[i], end - starts_[i]);
  }

  const std::vector<T>& values() const { return values_; }
  const std::vector<std::size_t>& starts() const { return starts_; }
  void reserve(std::size_t elements) { values_.reserve(elements); }

  bool operator==(const RaggedVec&) const = default;

private:
  std::vector<T> values_;
  std::vector<std::size_t> starts_;
};

}  // namespace velmor::collections
